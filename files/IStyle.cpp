/*
 * Picks icon names for listing rows and fetches image thumbnails. icon and iconOfRecord map a name
 * or record to a picture name by ordered rules, falling back to file(). getResize serves the kept
 * thumbnail file when it has bytes. Otherwise it asks the service for a resize answer, takes the
 * picture address out of it, fetches that address with thumbnailGet, checks it with succeeded and
 * isPicture, and hands the bytes to the Keep callback before returning them.
 */
#include "files/IStyle.h"

#include <unistd.h>

#include <cctype>
#include <initializer_list>

#include "app/AtomicFile.h"
#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "files/FileInfo.h"
#include "files/FileType.h"
#include "files/LocalStore.h"
#include "service/CallIndex.h"
#include "service/HttpClient.h"
#include "service/ServiceRequest.h"
#include "service/UrlEscape.h"

namespace kelvo {

namespace {

// Yields "" when the record is not a map or the key is missing or not a text, so callers need no
// checks of their own.
std::string textOf(const Json& record, const char* key) {
    if (!record.is_object() || !record.contains(key) || !record[key].is_string()) {
        return "";
    }
    return record[key].get<std::string>();
}

HttpClient::Result thumbnailGet(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = IStyle::kThumbnailTimeoutSeconds;
    request.headTimeoutSeconds = IStyle::kThumbnailTimeoutSeconds;
    request.maxBodyBytes = IStyle::kMaxThumbnailBytes;
    return HttpClient::perform(request);
}

bool succeeded(const HttpClient::Result& result) {
    // Success needs no transport failure, a received head and a 2xx status, so a 304 or a 404 both
    // count as failure.
    return !result.failure && result.head && result.head->status >= 200 &&
           result.head->status <= 299;
}

// An expired picture address leads to the service's "redirect.html" page, which arrives with
// status 200 like a picture would; a page, or anything else that says it is no picture, is
// neither kept nor shown.
bool isPicture(const HttpClient::Result& result) {
    if (result.head->finalUrl.find("redirect.html") != std::string::npos) {
        return false;
    }
    const auto type = result.head->header("Content-Type");
    // Called only after succeeded, so the head is present. An answer without any Content-Type
    // header is taken as a picture.
    if (!type) {
        return true;
    }
    std::string lower;
    for (char c : *type) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // rfind at position 0 is a prefix test on the lower-cased type, so "Image/PNG" passes and
    // "text/html" does not.
    return lower.rfind("image/", 0) == 0 || lower.rfind("application/octet-stream", 0) == 0;
}

}  // namespace

namespace {

// ends-with tests on the lower-cased name; no dot is needed before the text
bool endsWithAny(std::string_view lower, std::initializer_list<std::string_view> endings) {
    for (std::string_view ending : endings) {
        if (lower.ends_with(ending)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string IStyle::icon(std::string_view name) {
    if (name == myFile()) {
        return myFile();
    }
    if (name == myReceive()) {
        return myReceive();
    }
    std::string lower = FileType::lowercased(name);
    // Rules are tested in order on plain endings with no dot. So "song.MP3" lower-cases to
    // "song.mp3" and gets the mp3 icon before the movies rule, which also lists mp3, is reached.
    if (endsWithAny(lower, {"xlsx", "xls"})) {
        return "excl";
    }
    if (endsWithAny(lower, {"docx", "doc"})) {
        return "word文档";
    }
    if (endsWithAny(lower, {"ppt", "pptx", "pps", "ppsx", "html", "htm"})) {
        return "ppt图标";
    }
    if (endsWithAny(lower, {"mp3"})) {
        return "mp3";
    }
    if (endsWithAny(lower, {"swf"})) {
        return "swf";
    }
    if (endsWithAny(lower, {"txt", "rtf"})) {
        return "txt";
    }
    if (endsWithAny(lower, {"rar", "zip"})) {
        return "rar";
    }
    // The movies and image rules go through FileType, which needs a dot before the extension,
    // unlike the endsWithAny rules.
    if (FileType::isMoviesFile(name)) {
        return "视频";
    }
    if (endsWithAny(lower, {"ttc", "ttf", "otf", "fon", "dfont"})) {
        return "font图标";
    }
    if (FileType::isImageFile(name)) {
        return "JPG";
    }
    if (endsWithAny(lower, {"pdf"})) {
        return "pdf";
    }
    if (endsWithAny(lower, {"exe"})) {
        return "EXE";
    }
    return file();
}

std::string IStyle::iconOfRecord(const Json& record) {
    if (!record.is_object()) {
        return file();
    }
    auto name = record.find("name");
    if (name == record.end() || !name->is_string()) {
        return file();
    }
    const std::string& text = name->get_ref<const std::string&>();
    // The two service folders keep their own icons even when the record's type is Directory,
    // because this test comes first.
    if (text == myFile() || text == myReceive()) {
        return text;
    }
    auto type = record.find("type");
    if (type != record.end() && type->is_string() && type->get<std::string>() == "Directory") {
        return forlder();
    }
    return icon(text);
}

}  // namespace kelvo

namespace kelvo {

std::optional<std::string> IStyle::thumbnailAddress(const std::string& answer) {
    auto at = answer.find("http:");
    if (at == std::string::npos || answer.size() - at < 2) {
        return std::nullopt;
    }
    return answer.substr(at, answer.size() - at - 2);
}

std::optional<std::string> IStyle::getResize(const Json& record) {
    auto kept = LocalStore::current().thumbnailFile(textOf(record, "name"));
    if (!kept) {
        return std::nullopt;
    }
    return getResize(record, *kept, &IStyle::keepPicture);
}

void IStyle::keepPicture(const std::string& path, const std::string& picture) {
    // the document folder may not exist yet when the first picture arrives
    Paths::ensureFolder(Paths::deletingLastComponent(path));
    AtomicFile::write(path, picture);
}

std::optional<std::string> IStyle::getResize(const Json& record, const std::string& kept,
                                             const Keep& keep) {
    // A non-empty kept file is served as it is. An empty one is unlinked so it gets fetched again.
    // A failed read, or any other size, falls through to the fetch.
    long long size = Paths::fileSize(kept);
    if (size > 0) {
        std::string bytes;
        if (AtomicFile::read(kept, bytes)) {
            return bytes;
        }
    } else if (size == 0) {
        ::unlink(kept.c_str());
    }

    const SessionStore& session = IZENTCommon::session();
    const std::string path = FileInfo::fullPath(textOf(record, "parent"), textOf(record, "name"));
    ServiceCall call = CallIndex::imageResize(session.value("secret"), session.value("session"),
                                              Signer::timestamp(), CallIndex::filesText(path));
    HttpRequest request = ServiceRequest::settings(call.url());
    request.timeoutSeconds = kThumbnailTimeoutSeconds;
    request.headTimeoutSeconds = kThumbnailTimeoutSeconds;
    request.maxBodyBytes = kMaxThumbnailBytes;
    HttpClient::Result answer = HttpClient::perform(request);
    if (!succeeded(answer)) {
        return std::nullopt;
    }
    auto address = thumbnailAddress(answer.body);
    if (!address) {
        return std::nullopt;
    }
    HttpClient::Result picture = thumbnailGet(UrlEscape::escapeUrl(*address));
    // The picture is neither kept nor returned unless it has a 2xx status and passes isPicture.
    if (!succeeded(picture) || !isPicture(picture)) {
        return std::nullopt;
    }
    // keep decides whether anything is written; the bytes are returned either way.
    keep(kept, picture.body);
    return picture.body;
}

}  // namespace kelvo
