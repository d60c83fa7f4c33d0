/*
 * Keeps the process's one presenter behind a mutex and makes a LogPresenter on first use if none
 * was installed. LogPresenter only writes texts and titles to the log, and answers each question
 * later through the main run loop.
 */
#include "app/Presenter.h"

#include <mutex>

#include "app/Log.h"
#include "app/RunLoop.h"

namespace kelvo {

namespace {
std::mutex g_lock;
std::shared_ptr<Presenter> g_presenter;
}  // namespace

Presenter& Presenter::current() {
    std::lock_guard lock(g_lock);
    // Without an installed presenter a LogPresenter is made here, so current() always has an
    // object to return.
    if (!g_presenter) {
        g_presenter = std::make_shared<LogPresenter>();
    }
    return *g_presenter;
}

void Presenter::install(std::shared_ptr<Presenter> presenter) {
    std::lock_guard lock(g_lock);
    g_presenter = std::move(presenter);
}

void LogPresenter::sampleLoading(const std::shared_ptr<Target>&,
                                 const std::optional<std::string>& text) {
    if (text && !text->empty()) {
        Log::line(*text);
    }
}

void LogPresenter::unLoading(const std::optional<std::string>& text, int) {
    if (text && !text->empty()) {
        Log::line(*text);
    }
}

void LogPresenter::alert(const std::string& text) {
    Log::line(text);
}

void LogPresenter::ask(const std::string& title, const std::string&,
                       const std::vector<std::string>&, std::function<void(bool)> answered) {
    Log::line(title);
    // The answer is posted, not called here, so the caller's continuation runs only after ask()
    // has returned; true means the cancel button.
    RunLoop::main().post([answered = std::move(answered)] { answered(true); });
}

void LogPresenter::askText(const std::string& title, const std::string&,
                           std::function<void(std::optional<std::string>)> answered) {
    Log::line(title);
    // nullopt is the same answer as pressing "取消".
    RunLoop::main().post([answered = std::move(answered)] { answered(std::nullopt); });
}

}  // namespace kelvo
