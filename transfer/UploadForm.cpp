/*
 * Builds the multipart/form-data body of an upload block, either as one string (body) or as an
 * HttpBodySource that reads the file's bytes as they are sent (streamed). Both forms use the same
 * head and tail, so they produce the same bytes. Each delimiter line is twelve dashes and the id,
 * while contentType declares a boundary with ten dashes, because a delimiter is "--" followed by
 * the boundary.
 */
#include "transfer/UploadForm.h"

#include <algorithm>

#include "app/IZENTCommon.h"
#include "transfer/UploadContent.h"

namespace kelvo {

namespace {

constexpr const char* kCrlf = "\r\n";
constexpr const char* kDashes = "------------";  // twelve: the boundary's ten and the two of a line

}  // namespace

std::string UploadForm::newBoundaryId() {
    std::string uuid;
    for (char c : IZENTCommon::uuid()) {
        if (c != '-') {
            uuid.push_back(c);
        }
    }
    // Keeps the last ten characters of the UUID once its dashes are removed, after the fixed "7b".
    return "7b" + uuid.substr(uuid.size() - 10);
}

std::string UploadForm::contentType(const std::string& id) {
    return "multipart/form-data; boundary=----------" + id;
}

// Only the quote, CR and LF are replaced; every other byte, the percent sign included, is kept as
// it is.
std::string UploadForm::quotedName(const std::string& fileName) {
    std::string quoted;
    for (char c : fileName) {
        if (c == '"') {
            quoted += "%22";
        } else if (c == '\r') {
            quoted += "%0D";
        } else if (c == '\n') {
            quoted += "%0A";
        } else {
            quoted.push_back(c);
        }
    }
    return quoted;
}

std::string UploadForm::head(const std::string& id, const CallParams& fields,
                             const std::string& fileName, std::size_t reserve) {
    const std::string line = kDashes + id;
    std::string head;
    // A size estimate only: the caller's bytes plus 256 for each field and for the file part. A
    // longer value simply makes the string grow.
    head.reserve(reserve + 256 * (fields.size() + 2));
    for (const auto& [name, value] : fields) {
        head += line + kCrlf;
        // Field names and values are inserted without any escaping.
        head += "Content-Disposition: form-data; name=\"" + name + "\"" + kCrlf;
        head += kCrlf;
        head += value + kCrlf;
    }
    head += line + kCrlf;
    head += "Content-Disposition: form-data; name=\"file\";filename=\"" + quotedName(fileName) +
            "\"" + kCrlf;
    head += std::string("Content-Type: application/octet-stream") + kCrlf + kCrlf;
    return head;
}

std::string UploadForm::tail(const std::string& id) {
    // The leading CRLF ends the file part; the trailing "--" marks the closing delimiter. With a
    // 12-character id the tail is 30 bytes.
    return kCrlf + (kDashes + id) + "--" + kCrlf;
}

std::string UploadForm::body(const std::string& id, const CallParams& fields,
                             const std::string& fileName, std::string_view bytes) {
    std::string body = head(id, fields, fileName, bytes.size());
    body.append(bytes.data(), bytes.size());
    body += tail(id);
    return body;
}

std::shared_ptr<const HttpBodySource> UploadForm::streamed(
    const std::string& id, const CallParams& fields, const std::string& fileName,
    std::shared_ptr<const UploadContent> content, const UploadRange& range) {
    auto source = std::make_shared<HttpBodySource>();
    // A reserve of 0, because the file's bytes are never appended to this string.
    auto before = std::make_shared<const std::string>(head(id, fields, fileName, 0));
    auto after = std::make_shared<const std::string>(tail(id));
    const auto headSize = static_cast<int64_t>(before->size());
    const int64_t length = range.length();
    // The size must equal what read can produce: a 300-byte head, the range 0-65535 and a 30-byte
    // tail give 65866.
    source->size = headSize + length + static_cast<int64_t>(after->size());
    // The captured shared pointers keep the head, the tail and the content alive for as long as
    // the read function exists.
    source->read = [before, after, content, first = range.first, headSize, length](
                       int64_t offset, char* buffer, std::size_t wanted) {
        // the piece may span the head, the file's bytes and the tail
        while (wanted > 0) {
            std::size_t step = 0;
            if (offset < headSize) {
                step = static_cast<std::size_t>(std::min<int64_t>(headSize - offset, wanted));
                before->copy(buffer, step, static_cast<std::size_t>(offset));
            } else if (offset < headSize + length) {
                step =
                    static_cast<std::size_t>(std::min<int64_t>(headSize + length - offset, wanted));
                // A body offset inside the file part maps to first + offset - headSize: with
                // headSize 300 and first 65536, offset 400 reads content byte 65636.
                if (!content->readInto(first + offset - headSize, buffer, step)) {
                    return false;
                }
            } else {
                const auto at = static_cast<std::size_t>(offset - headSize - length);
                // A request that reaches past the end of the tail gives false.
                if (at >= after->size()) {
                    return false;
                }
                step = std::min(after->size() - at, wanted);
                after->copy(buffer, step, at);
            }
            buffer += step;
            wanted -= step;
            offset += static_cast<int64_t>(step);
        }
        return true;
    };
    return source;
}

}  // namespace kelvo
