#include "transfer/UploadForm.h"

#include "app/IZENTCommon.h"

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
    return "7b" + uuid.substr(uuid.size() - 10);
}

std::string UploadForm::contentType(const std::string& id) {
    return "multipart/form-data; boundary=----------" + id;
}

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

std::string UploadForm::body(const std::string& id, const CallParams& fields,
                             const std::string& fileName, std::string_view bytes) {
    const std::string line = kDashes + id;
    std::string body;
    body.reserve(bytes.size() + 256 * (fields.size() + 2));
    for (const auto& [name, value] : fields) {
        body += line + kCrlf;
        body += "Content-Disposition: form-data; name=\"" + name + "\"" + kCrlf;
        body += kCrlf;
        body += value + kCrlf;
    }
    body += line + kCrlf;
    body += "Content-Disposition: form-data; name=\"file\";filename=\"" + quotedName(fileName) +
            "\"" + kCrlf;
    body += std::string("Content-Type: application/octet-stream") + kCrlf + kCrlf;
    body.append(bytes.data(), bytes.size());
    body += kCrlf;
    body += line + "--" + kCrlf;
    return body;
}

}  // namespace kelvo
