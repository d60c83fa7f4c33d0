#include "service/AnswerReader.h"

#include "service/ServiceRequest.h"

namespace kelvo {

AnswerReader& AnswerReader::shared() {
    // the loop is made first, so the statics' destruction joins this thread before it goes
    RunLoop::main();
    static AnswerReader reader;
    return reader;
}

void AnswerReader::read(std::string body, Prepare prepare, Done done) {
    submit([body = std::move(body), prepare = std::move(prepare),
            done = std::move(done)]() mutable -> RunLoop::Task {
        std::optional<Json> answer = ServiceRequest::parseAnswer(body);
        std::string().swap(body);
        if (answer && prepare) {
            answer = prepare(std::move(*answer));
        }
        return [done = std::move(done), answer = std::move(answer)]() mutable {
            done(std::move(answer));
        };
    });
}

void AnswerReader::after(RunLoop::Task task) {
    submit([task = std::move(task)]() mutable { return std::move(task); });
}

void AnswerReader::discard(Json value) {
    if (value.is_null()) {
        return;
    }
    submit([value = std::move(value)]() mutable -> RunLoop::Task {
        Json().swap(value);
        return {};
    });
}

void AnswerReader::submit(Job job) {
    thread_.schedule([job = std::move(job)]() mutable {
        RunLoop::Task then = job();
        // the job's captures go here, before the loop can see the result
        job = nullptr;
        if (then) {
            RunLoop::main().post(std::move(then));
        }
    });
}

}  // namespace kelvo
