/*
 * Wraps one libcurl easy handle around an HttpRequest and turns libcurl's callbacks into calls to
 * the owner's head and data sinks. The constructor fixes the head deadline, creates the handle and
 * runs configure, which sets the method, headers and time-outs; a bad header or a missing handle
 * lands in setupFailure_ instead. During the transfer, onHeader feeds headerLine, which gathers
 * each header block and lets headEnded decide whether it is interim, a followed redirection or the
 * final head. onProgress enforces the head deadline and the idle time-out and records in abort_
 * why it stopped, so that failure can turn libcurl's code into the matching HttpFailure.
 */
#include "service/CurlEasy.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "service/HttpFailures.h"

namespace kelvo {

namespace {

// Used both for CURLOPT_MAXREDIRS and for headEnded's count, so a 3xx block beyond this many
// followed redirections is delivered as the final head.
constexpr long kMaxRedirects = 16;
constexpr long kReadBufferBytes = 128 * 1024;
constexpr long kUploadBufferBytes = 512 * 1024;

// Either a carriage return or a line feed on its own counts.
bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// All-blank text gives an empty view; for example, the bare "\r\n" that ends a header block comes
// out empty, which is how headerLine spots that end.
std::string_view trimmed(std::string_view text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The sizes are compared first, so std::equal never reads past the end of b; the comparison
// ignores ASCII case, as HTTP header names do.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "HTTP/1.1 200 OK" and "HTTP/2 200" give 200; anything else 0.
long statusOf(std::string_view line) {
    // For example, in "HTTP/1.1 200 OK" the first space is at index 8, and the digits at 9, 10 and
    // 11 give 2, 20 and then 200; any non-digit among those three characters gives 0.
    auto space = line.find(' ');
    if (space == std::string_view::npos) {
        return 0;
    }
    long status = 0;
    for (auto i = space + 1; i < line.size() && i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return 0;
        }
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

}  // namespace

CurlEasy::CurlEasy(const HttpRequest& request, HeadSink onHead, DataSink onData)
    : request_(request),
      onHead_(std::move(onHead)),
      onData_(std::move(onData)),
      lastMove_(Clock::now()) {
    // The deadline is counted from construction, not from the start of the transfer; 2.5 seconds
    // becomes lastMove_ plus 2.5 s in the clock's own ticks.
    if (request_.headTimeoutSeconds > 0) {
        headDeadline_ = lastMove_ + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(request_.headTimeoutSeconds));
    }
    easy_ = curl_easy_init();
    // configure is skipped, and easy_ stays null, so the destructor does not clean up a handle.
    if (!easy_) {
        setupFailure_ = HttpFailures::fromCurl(CURLE_FAILED_INIT, 0, "");
        return;
    }
    configure();
}

CurlEasy::~CurlEasy() {
    if (easy_) {
        // The handle is cleaned up before the header list it points to; curl_slist_free_all does
        // nothing with a null list.
        curl_easy_cleanup(easy_);
    }
    curl_slist_free_all(headers_);
}

void CurlEasy::configure() {
    curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    // Keeps libcurl from using signals, which a handle run off the main thread needs.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // only the web's own schemes, also after a redirection (no file:, no ftp:)
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // the loopback interface is never reached through a proxy from the environment
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    // Without this, a proxy's answer to CONNECT would reach headerLine as an extra "HTTP/" block.
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_USERAGENT, "kelvo/" KELVO_VERSION);
    curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReadBufferBytes);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, request_.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlEasy::onHeader);
    // The callbacks get `this`, so the object must stay where it is while the handle lives;
    // copying is deleted for this reason.
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlEasy::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &CurlEasy::onProgress);
    curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
    // libcurl calls the progress function only when this is 0, and both time-outs depend on that
    // function.
    curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
    configureMethod();
    configureHeaders();
    configureTimeouts();
}

// Redirections follow what a browser does: libcurl turns a POST into a GET on 301, 302 and
// 303 and keeps method and body on 307 and 308, as long as the method is not forced with
// CURLOPT_CUSTOMREQUEST; so GET, POST and HEAD use libcurl's own switches, and only other
// methods are forced (and then kept on every redirection).
void CurlEasy::configureMethod() {
    const std::string& method = request_.method;
    if (method == "GET") {
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        return;
    }
    if (method == "HEAD") {
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        return;
    }
    // A body source is streamed through onRead. Its size is given up front so that Content-Length
    // is known, and onSeek lets libcurl rewind it.
    if (request_.bodySource) {
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request_.bodySource->size));
        curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &CurlEasy::onRead);
        // a block is megabytes: read and sent in large pieces, not curl's 64 KiB
        curl_easy_setopt(easy_, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
        curl_easy_setopt(easy_, CURLOPT_READDATA, this);
        curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, &CurlEasy::onSeek);
        curl_easy_setopt(easy_, CURLOPT_SEEKDATA, this);
    } else if (method == "POST" || !request_.body.empty()) {
        // an empty body still goes out with "Content-Length: 0"
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request_.body.size()));
        // libcurl sends from request_.body's own storage, which is why the request must outlive
        // the object.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body.data());
    }
    // For example, "PUT" with a body first gets the POST settings above and is then renamed here;
    // "DELETE" without a body only gets this line.
    if (method != "POST") {
        curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

void CurlEasy::configureHeaders() {
    for (const auto& [name, value] : request_.headers) {
        // A colon inside a name would split the line at a different place than intended.
        if (name.empty() || hasLineBreak(name) || hasLineBreak(value) ||
            name.find(':') != std::string::npos) {
            // a line break would let a value smuggle in headers of its own
            setupFailure_ =
                HttpFailure{CURLE_BAD_FUNCTION_ARGUMENT, "Invalid request header \"" + name + "\".",
                            "header name or value with a line break or colon"};
            // The remaining headers, "Expect:" and CURLOPT_HTTPHEADER are all skipped; the set
            // setupFailure_ keeps the handle from being run.
            return;
        }
        // "Name;" is libcurl's way of sending a header with an empty value
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        // curl_slist_append keeps its own copy of the text, so the temporary line may go out of
        // scope.
        headers_ = curl_slist_append(headers_, line.c_str());
    }
    // no "Expect: 100-continue" round trip before a body
    headers_ = curl_slist_append(headers_, "Expect:");
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
}

// The time-out is an idle one: the progress callback ends a transfer in which no byte
// moved for that long, and LOW_SPEED_LIMIT/TIME stands behind it. CURLOPT_TIMEOUT is never
// set, since it would cap a whole streamed download.
void CurlEasy::configureTimeouts() {
    double connect = request_.timeoutSeconds;
    // The connect time-out is the smaller of the two positive limits; with timeout 30 and head
    // timeout 10 it is 10 s, set as 10000 ms.
    if (request_.headTimeoutSeconds > 0 &&
        (connect <= 0 || request_.headTimeoutSeconds < connect)) {
        connect = request_.headTimeoutSeconds;
    }
    if (connect > 0) {
        // The value is clamped to at least 1 ms, because 0.0004 s would round to 0, which libcurl
        // reads as its default.
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS,
                         std::max(1L, static_cast<long>(connect * 1000)));
    }
    if (request_.timeoutSeconds > 0) {
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // The value is rounded up to whole seconds: 2.5 becomes 3. Together with a limit of 1 byte
        // per second, this means a transfer that stays below that rate for those seconds ends.
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(std::ceil(request_.timeoutSeconds))));
    }
}

void CurlEasy::setPaused(bool paused) {
    paused_ = paused;
    // Touching the clock on both pause and resume keeps the time spent paused from counting toward
    // the idle limit.
    touched();
}

bool CurlEasy::headerLine(std::string_view line) {
    touched();
    if (headDelivered_) {
        // Once the final head has gone out, any further header lines are trailers and are ignored.
        return true;  // trailers after a chunked body
    }
    // Each status line starts a fresh block, so an interim or redirected block's headers and
    // Location do not carry over.
    if (line.rfind("HTTP/", 0) == 0) {
        head_ = HttpResponseHead{};
        head_.status = statusOf(line);
        sawLocation_ = false;
        location_.clear();
        return true;
    }
    if (trimmed(line).empty()) {
        return headEnded();
    }
    // A line that starts with a space or tab continues the previous header, so it is joined onto
    // that header's value.
    if ((line.front() == ' ' || line.front() == '\t') && !head_.headers.empty()) {
        head_.headers.back().second += " " + std::string(trimmed(line));  // folded line
        return true;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) {
        // A line with neither a colon nor a status is dropped.
        return true;
    }
    std::string name(trimmed(line.substr(0, colon)));
    std::string value(trimmed(line.substr(colon + 1)));
    // Only a non-empty Location makes headEnded treat a 3xx as one that libcurl follows.
    if (sameName(name, "Location") && !value.empty()) {
        sawLocation_ = true;
        location_ = value;
    }
    head_.headers.emplace_back(std::move(name), std::move(value));
    return true;
}

bool CurlEasy::carriesSecrets() const {
    for (const auto& [name, value] : request_.headers) {
        if (sameName(name, "token") || sameName(name, "Authorization")) {
            return true;
        }
    }
    // Matched anywhere in the address, query included.
    return request_.url.find("mox_key=") != std::string::npos ||
           request_.url.find("mox_sid=") != std::string::npos;
}

bool CurlEasy::mayFollow(const std::string& location) const {
    CURLU* from = curl_url();
    CURLU* to = curl_url();
    bool same = false;
    // `to` is given the request's address before the location, so a relative location such as
    // "/next" resolves against the request; if any part fails to parse, the redirection is
    // refused.
    if (curl_url_set(from, CURLUPART_URL, request_.url.c_str(), 0) == CURLUE_OK &&
        curl_url_set(to, CURLUPART_URL, request_.url.c_str(), 0) == CURLUE_OK &&
        curl_url_set(to, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK) {
        auto part = [](CURLU* url, CURLUPart which) {
            char* text = nullptr;
            std::string value;
            if (curl_url_get(url, which, &text, CURLU_DEFAULT_PORT) == CURLUE_OK && text) {
                value = text;
            }
            curl_free(text);
            std::transform(value.begin(), value.end(), value.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return value;
        };
        same = part(from, CURLUPART_HOST) == part(to, CURLUPART_HOST) &&
               part(from, CURLUPART_PORT) == part(to, CURLUPART_PORT) &&
               (part(from, CURLUPART_SCHEME) == part(to, CURLUPART_SCHEME) ||
                part(to, CURLUPART_SCHEME) == "https");
    }
    curl_url_cleanup(from);
    curl_url_cleanup(to);
    return same;
}

// A header block ends; it is the final response's unless libcurl goes on past it
// (an interim 1xx, or a redirection it follows).
bool CurlEasy::headEnded() {
    long status = head_.status;
    bool interim = status >= 100 && status < 200;
    // This mirrors libcurl's own choice of whether to follow, so a block it will go past is not
    // delivered.
    bool followed = request_.followRedirects && status >= 300 && status < 400 && sawLocation_ &&
                    redirects_ < kMaxRedirects;
    // the session, a signature or a password never goes to another server, nor in clear
    // text where it went encrypted
    if (followed && carriesSecrets() && !mayFollow(location_)) {
        // onHeader then returns 0, which libcurl treats as a write error and ends the transfer;
        // abort_ lets failure report the refusal instead of that error.
        abort_ = Abort::redirect;
        return false;
    }
    if (followed) {
        ++redirects_;
    }
    if (interim || followed) {
        // The interim or redirected block is discarded; the next status line begins the next
        // block.
        head_ = HttpResponseHead{};
        return true;
    }
    deliverHead();
    return true;
}

void CurlEasy::deliverHead() {
    headDelivered_ = true;
    const char* url = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
    // After redirections, the effective address is the last one followed.
    head_.finalUrl = url ? url : request_.url;
    if (head_.status == 0) {
        // A status of 0 means no status line was parsed (as on the completeHead path), so
        // libcurl's own record is used instead.
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &head_.status);
    }
    if (onHead_) {
        onHead_(std::move(head_));
    }
    // The head was moved out, so it is reset to a known empty state.
    head_ = HttpResponseHead{};
}

void CurlEasy::completeHead() {
    if (!headDelivered_) {
        // Headers left from a half-read block are dropped, so only libcurl's status and address go
        // out.
        head_.headers.clear();
        head_.status = 0;
        deliverHead();
    }
}

int CurlEasy::progress(curl_off_t moved) {
    auto now = Clock::now();
    // Checked before the byte count, so a transfer whose head is late ends even while bytes are
    // still moving.
    if (!headDelivered_ && headDeadline_ && now >= *headDeadline_) {
        abort_ = Abort::headDeadline;
        return 1;
    }
    // moved is the sum of download and upload bytes; any change to it, or a pause, restarts the
    // idle clock.
    if (moved != moved_ || paused_) {
        moved_ = moved;
        lastMove_ = now;
        return 0;
    }
    // For example, with a 30 s limit, a transfer whose byte count has not changed and that has not
    // been touched for 30 s is ended.
    if (request_.timeoutSeconds > 0 &&
        now - lastMove_ >= std::chrono::duration<double>(request_.timeoutSeconds)) {
        abort_ = Abort::idle;
        return 1;
    }
    return 0;
}

HttpFailure CurlEasy::failure(CURLcode code) const {
    if (code == CURLE_ABORTED_BY_CALLBACK && abort_ == Abort::headDeadline) {
        return HttpFailures::headTimedOut(request_.headTimeoutSeconds);
    }
    if (code == CURLE_ABORTED_BY_CALLBACK && abort_ == Abort::idle) {
        return HttpFailures::idleTimedOut(request_.timeoutSeconds);
    }
    // A refused redirection reaches libcurl as a header-callback error, not as an abort, so the
    // code is not checked here.
    if (abort_ == Abort::redirect) {
        return HttpFailures::redirectRefused(location_);
    }
    long osErrno = 0;
    if (easy_) {
        // The operating system's error number goes into the failure, and is 0 when there is none.
        curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
    }
    return HttpFailures::fromCurl(code, osErrno, error_);
}

std::size_t CurlEasy::onHeader(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<CurlEasy*>(self)->headerLine(std::string_view(data, size * count))
               ? size * count
               : 0;
}

std::size_t CurlEasy::onBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* easy = static_cast<CurlEasy*>(self);
    easy->touched();
    if (!easy->headDelivered_) {
        easy->completeHead();  // a body without a header block (never expected from HTTP/1.x)
    }
    // The sink's count goes straight to libcurl: fewer bytes than given ends the transfer, and
    // CURL_WRITEFUNC_PAUSE pauses it. With no sink, the bytes are accepted and dropped.
    return easy->onData_ ? easy->onData_(data, size * count) : size * count;
}

std::size_t CurlEasy::onRead(char* buffer, std::size_t size, std::size_t count, void* self) {
    auto* easy = static_cast<CurlEasy*>(self);
    const HttpBodySource& source = *easy->request_.bodySource;
    // For example, with size 1,000,000, 600,000 already sent and a 524,288-byte buffer, length is
    // 400,000; returning 0 tells libcurl the body is done.
    const int64_t left = source.size - easy->sent_;
    const std::size_t length =
        static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(size * count)));
    if (length == 0) {
        return 0;
    }
    if (!source.read(easy->sent_, buffer, length)) {
        // The transfer ends with CURLE_ABORTED_BY_CALLBACK, and sent_ stays at the failed offset.
        return CURL_READFUNC_ABORT;
    }
    easy->sent_ += static_cast<int64_t>(length);
    return length;
}

int CurlEasy::onSeek(void* self, curl_off_t offset, int origin) {
    auto* easy = static_cast<CurlEasy*>(self);
    // Only absolute positions within the body are accepted; libcurl uses this to rewind the body
    // when it must send it again.
    if (origin != SEEK_SET || offset < 0 || offset > easy->request_.bodySource->size) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    easy->sent_ = static_cast<int64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

int CurlEasy::onProgress(void* self, curl_off_t, curl_off_t downNow, curl_off_t, curl_off_t upNow) {
    return static_cast<CurlEasy*>(self)->progress(downNow + upNow);
}

void CurlEasy::initGlobal() {
    static std::once_flag once;
    // call_once makes concurrent first calls wait for a single curl_global_init.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A request performed on the caller's thread with a handle of its own: the HTTP client's
// blocking form lives with the handle it drives.
HttpClient::Result HttpClient::perform(const HttpRequest& request) {
    CurlEasy::initGlobal();
    Result result;
    bool tooLarge = false;
    CurlEasy easy(
        request, [&result](HttpResponseHead head) { result.head = std::move(head); },
        [&result, &tooLarge, limit = request.maxBodyBytes](const char* data, std::size_t size) {
            // A limit of 0 means no cap. For example, with a limit of 1000, 900 bytes held and 200
            // more arriving, 1100 is over the limit, so 0 is returned and libcurl stops with a
            // write error.
            if (limit > 0 && result.body.size() + size > limit) {
                tooLarge = true;
                return std::size_t{0};  // ends the transfer
            }
            result.body.append(data, size);
            return size;
        });
    if (easy.setupFailure()) {
        result.failure = *easy.setupFailure();
        return result;
    }
    CURLcode code = curl_easy_perform(easy.handle());
    if (code == CURLE_OK) {
        // completeHead delivers a head even when no header block arrived, so result.head is filled
        // whenever the call succeeds.
        easy.completeHead();
    } else {
        result.failure = easy.failure(code);
        if (tooLarge) {
            // Only the description is replaced; the rest of the failure stays as failure built it.
            result.failure->description = "The answer is too large.";
        }
    }
    return result;
}

}  // namespace kelvo
