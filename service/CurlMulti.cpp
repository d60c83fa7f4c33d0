/*
 * Runs every shared transfer on one network thread around a libcurl multi handle. Callers on any
 * thread reach it only through start, cancel and resume, which queue the transfer in inbox_ under
 * lock_ and wake curl_multi_poll. The thread swaps the inbox out, opens, closes and resumes
 * transfers, drives curl_multi_perform, and finishes those libcurl reports as done. active_ maps
 * each easy handle to its transfer and is used only on that thread. The destructor sets stopping_,
 * then wakes and joins the thread, which closes whatever is still active.
 */
#include "service/CurlMulti.h"

#include <pthread.h>

#include <algorithm>

#include "app/RunLoop.h"
#include "service/CurlEasy.h"
#include "service/CurlTransfer.h"

namespace kelvo {

namespace {

// While transfers run the thread turns at least this often, so that the progress callback
// sees head deadlines and idle time-outs in time; idle, it sleeps until woken.
constexpr int kBusyWaitMs = 100;
// curl_multi_wakeup ends a wait early, so this only bounds how long the thread sleeps when there
// is nothing to do.
constexpr int kIdleWaitMs = 60 * 1000;

}  // namespace

CurlMulti::CurlMulti() : multi_(curl_multi_init()) {
    // multi_ is created in the initializer list, so it already exists when the thread first uses
    // it.
    thread_ = std::thread([this] { run(); });
}

CurlMulti::~CurlMulti() {
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    if (thread_.joinable()) {
        // The thread still uses multi_, so it is joined before curl_multi_cleanup runs.
        thread_.join();
    }
    curl_multi_cleanup(multi_);
}

std::shared_ptr<HttpTask> CurlMulti::start(HttpRequest request, HttpHandlers handlers) {
    // The transfer holds weak_from_this, so a CurlMulti must be owned by a shared_ptr. The task is
    // returned at once, and is opened later on the network thread.
    auto transfer = std::make_shared<CurlTransfer>(nextId_++, std::move(request),
                                                   std::move(handlers), weak_from_this());
    send(&Inbox::starts, transfer);
    return transfer;
}

void CurlMulti::cancel(std::shared_ptr<CurlTransfer> transfer) {
    send(&Inbox::cancels, std::move(transfer));
}

void CurlMulti::resume(std::shared_ptr<CurlTransfer> transfer) {
    send(&Inbox::resumes, std::move(transfer));
}

void CurlMulti::send(std::vector<std::shared_ptr<CurlTransfer>> Inbox::*queue,
                     std::shared_ptr<CurlTransfer> transfer) {
    {
        std::lock_guard lock(lock_);
        (inbox_.*queue).push_back(std::move(transfer));
    }
    // The wakeup comes after the lock is released, so the thread that wakes up can take the lock
    // straight away.
    curl_multi_wakeup(multi_);
}

void CurlMulti::run() {
    // named for profiles and debuggers
    pthread_setname_np(pthread_self(), "kelvo-network");
    for (;;) {
        Inbox inbox;
        {
            std::lock_guard lock(lock_);
            if (stopping_) {
                break;
            }
            // The whole inbox is taken in one step and served outside the lock, so callers are not
            // blocked while transfers open.
            std::swap(inbox, inbox_);
        }
        // Starts are served before cancels, so a transfer started and cancelled in the same batch
        // is opened and then closed at once.
        serve(inbox);
        int running = 0;
        curl_multi_perform(multi_, &running);
        collectDone();
        curl_multi_poll(multi_, nullptr, 0, active_.empty() ? kIdleWaitMs : kBusyWaitMs, nullptr);
    }
    closeAll();
}

void CurlMulti::serve(Inbox& inbox) {
    for (auto& transfer : inbox.starts) {
        open(transfer);
    }
    for (auto& transfer : inbox.cancels) {
        close(transfer);
    }
    for (auto& transfer : inbox.resumes) {
        if (!transfer->cancelled()) {
            transfer->resume();
        }
    }
}

void CurlMulti::open(const std::shared_ptr<CurlTransfer>& transfer) {
    if (transfer->cancelled()) {
        return;
    }
    CURL* easy = transfer->open();
    if (!easy) {
        return;
    }
    CURLMcode code = curl_multi_add_handle(multi_, easy);
    if (code != CURLM_OK) {
        // A handle the multi refuses is reported as a failed set-up and closed without ever
        // entering active_.
        transfer->finished(CURLE_FAILED_INIT);
        transfer->close();
        return;
    }
    active_.emplace(easy, transfer);
}

void CurlMulti::close(const std::shared_ptr<CurlTransfer>& transfer) {
    // The map is keyed by handle, so the transfer is found by a linear search.
    auto found = std::find_if(active_.begin(), active_.end(),
                              [&](const auto& entry) { return entry.second == transfer; });
    if (found == active_.end()) {
        return;  // finished already, or never opened
    }
    curl_multi_remove_handle(multi_, found->first);
    active_.erase(found);
    transfer->close();
}

void CurlMulti::collectDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* easy = message->easy_handle;
        // The result is copied out first, because the message is no longer valid once the handle
        // is removed.
        CURLcode result = message->data.result;  // the message dies with the handle's removal
        auto found = active_.find(easy);
        // The handle is removed even when no transfer in active_ owns it.
        curl_multi_remove_handle(multi_, easy);
        if (found == active_.end()) {
            continue;
        }
        auto transfer = std::move(found->second);
        active_.erase(found);
        // The transfer hears its result before it is closed.
        transfer->finished(result);
        transfer->close();
    }
}

void CurlMulti::closeAll() {
    for (auto& [easy, transfer] : active_) {
        curl_multi_remove_handle(multi_, easy);
        // Transfers still running at shutdown are closed without a finished call.
        transfer->close();
    }
    active_.clear();
}

// Made on first use and destroyed with the process's other statics, which stops and joins
// the network thread before the run loop it posts to goes away (the loop was made first).
HttpClient& HttpClient::shared() {
    // A shared_ptr is used because each transfer keeps a weak reference to its CurlMulti.
    static std::shared_ptr<CurlMulti> client = [] {
        CurlEasy::initGlobal();
        RunLoop::main();
        return std::make_shared<CurlMulti>();
    }();
    return *client;
}

}  // namespace kelvo
