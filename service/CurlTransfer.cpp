#include "service/CurlTransfer.h"

#include "app/RunLoop.h"

namespace kelvo {

namespace {

// Flow control: a transfer whose chunks wait in the run loop's queue (or in its sink) above
// this many bytes is paused until all but kResumeBelowBytes of them have been dealt with, so
// a fast download into a slow loop or a slow disk keeps memory flat.
constexpr std::size_t kPauseAboveBytes = 4 * 1024 * 1024;
constexpr std::size_t kResumeBelowBytes = 1024 * 1024;

}  // namespace

CurlTransfer::CurlTransfer(std::uint64_t id, HttpRequest request, HttpHandlers handlers,
                           std::weak_ptr<Runner> multi)
    : id_(id),
      request_(std::move(request)),
      multi_(std::move(multi)),
      handlers_(std::move(handlers)),
      sink_(handlers_.sink) {}

void CurlTransfer::cancel() {
    if (cancelled_.exchange(true)) {
        return;
    }
    if (!done_) {
        if (auto multi = multi_.lock()) {
            multi->cancel(shared_from_this());
        }
    }
    // dropped later, not here: cancel() may be running inside one of these handlers
    RunLoop::main().post([self = shared_from_this()] { self->handlers_ = HttpHandlers{}; });
}

CURL* CurlTransfer::open() {
    easy_ = std::make_unique<CurlEasy>(
        request_, [this](HttpResponseHead head) { postHead(std::move(head)); },
        [this](const char* data, std::size_t size) { return chunk(data, size); });
    if (easy_->setupFailure()) {
        postFailure(*easy_->setupFailure());
        easy_.reset();
        return nullptr;
    }
    return easy_->handle();
}

void CurlTransfer::finished(CURLcode code) {
    if (!easy_ || cancelled_) {
        return;
    }
    if (code == CURLE_OK) {
        easy_->completeHead();
        RunLoop::main().post([self = shared_from_this()] { self->deliverFinish(); });
    } else {
        postFailure(easy_->failure(code));
    }
}

void CurlTransfer::resume() {
    if (easy_) {
        easy_->setPaused(false);
        curl_easy_pause(easy_->handle(), CURLPAUSE_CONT);
    }
}

std::size_t CurlTransfer::chunk(const char* data, std::size_t size) {
    if (queuedBytes_ >= kPauseAboveBytes) {
        // flag first, then look again: the loop reads the flag after lowering the count,
        // so one of the two sides always sees the other's change
        paused_ = true;
        if (queuedBytes_ >= kPauseAboveBytes) {
            easy_->setPaused(true);
            return CURL_WRITEFUNC_PAUSE;
        }
        paused_ = false;
    }
    queuedBytes_ += size;
    if (sink_) {
        sink_->take(std::string(data, size), [weak = weak_from_this()](std::size_t bytes) {
            if (auto self = weak.lock()) {
                self->released(bytes);
            }
        });
        return size;
    }
    RunLoop::main().post([self = shared_from_this(), bytes = std::string(data, size)]() mutable {
        self->deliverData(std::move(bytes));
    });
    return size;
}

void CurlTransfer::postHead(HttpResponseHead head) {
    RunLoop::main().post(
        [self = shared_from_this(), head = std::move(head)] { self->deliverHead(head); });
}

void CurlTransfer::postFailure(HttpFailure failure) {
    RunLoop::main().post([self = shared_from_this(), failure = std::move(failure)] {
        self->deliverFailure(failure);
    });
}

void CurlTransfer::deliverHead(const HttpResponseHead& head) {
    if (!cancelled_ && handlers_.onHead) {
        handlers_.onHead(head);
    }
}

void CurlTransfer::released(std::size_t bytes) {
    std::size_t left = queuedBytes_.fetch_sub(bytes) - bytes;
    if (left <= kResumeBelowBytes && paused_.exchange(false)) {
        if (auto multi = multi_.lock()) {
            multi->resume(shared_from_this());
        }
    }
}

void CurlTransfer::deliverData(std::string chunk) {
    released(chunk.size());
    if (!cancelled_ && handlers_.onData) {
        handlers_.onData(std::move(chunk));
    }
}

// The last event drops every handler, so that a handler holding its own task does not keep
// the pair alive for ever.
void CurlTransfer::deliverFinish() {
    if (cancelled_) {
        return;
    }
    done_ = true;
    auto onFinish = std::move(handlers_.onFinish);
    handlers_ = HttpHandlers{};
    if (onFinish) {
        onFinish();
    }
}

void CurlTransfer::deliverFailure(const HttpFailure& failure) {
    if (cancelled_) {
        return;
    }
    done_ = true;
    auto onFailure = std::move(handlers_.onFailure);
    handlers_ = HttpHandlers{};
    if (onFailure) {
        onFailure(failure);
    }
}

}  // namespace kelvo
