#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/RunLoop.h"
#include "app/SerialThread.h"
#include "app/Value.h"

namespace kelvo {

// The one background thread that turns answer bodies into JSON, so that a listing of a
// hundred thousand entries is parsed, and made into records, away from the run loop. Jobs run
// one at a time in the order they came and each hands its result back as a task posted to
// the run loop, so the answers reach their handlers in the order the network finished them.
//
// A job runs on the reader's thread and touches only what it holds itself.
class AnswerReader {
  public:
    // Run on the reader's thread on the parsed answer, before it goes back to the loop.
    using Prepare = std::function<Json(Json answer)>;
    // On the loop: the answer (prepared), or nothing when the body is not JSON.
    using Done = std::function<void(std::optional<Json> answer)>;

    AnswerReader() = default;

    // The process's reader, made on first use after the run loop, so that at exit it is
    // destroyed, and its thread joined, before the loop it posts to.
    static AnswerReader& shared();

    // Parses `body` as ServiceRequest::parseAnswer does, prepares it and posts `done`.
    void read(std::string body, Prepare prepare, Done done);
    // Posts `task` to the loop after every job queued before it has posted its own.
    void after(RunLoop::Task task);
    // Lets go of a large value on the reader's thread, not the loop's.
    void discard(Json value);

  private:
    using Job = std::function<RunLoop::Task()>;

    void submit(Job job);

    // ending, it drops the jobs not started and joins the thread: nothing is posted after
    SerialThread thread_{"kelvo-answers"};
};

}  // namespace kelvo
