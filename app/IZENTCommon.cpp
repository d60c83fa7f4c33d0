/*
 * Implements the process-wide application object, a never-freed singleton holding the session
 * store; the stored account name selects the document folder. doDelegate checks a target's handler
 * at once but posts the call to the main run loop, tagged with the current account session so it
 * is skipped if that session has ended. The overlay and message calls forward to the current
 * presenter. The rest are standalone helpers for hashes, device identity, ids, the echo page and a
 * recursive file search that skips links.
 */
#include "app/IZENTCommon.h"

#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include <openssl/rand.h>

#include "app/AccountSession.h"
#include "app/AtomicFile.h"
#include "app/ConfigFile.h"
#include "app/Log.h"
#include "app/Md5.h"
#include "app/NetworkInterfaces.h"
#include "app/Paths.h"
#include "app/Presenter.h"
#include "app/RunLoop.h"
#include "app/Target.h"

namespace kelvo {

namespace {

// how long a failure's message stays
constexpr int kMessageSeconds = 2;

std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // Trailing carriage returns and spaces are trimmed; a missing or unreadable file yields an
    // empty line, which callers treat as absent.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes));
    static const char* kHex = "0123456789abcdef";
    std::string text;
    for (unsigned char c : raw) {
        // Each byte becomes two lowercase digits, high nibble first, so 16 bytes give 32
        // characters.
        text.push_back(kHex[c >> 4]);
        text.push_back(kHex[c & 0x0f]);
    }
    return text;
}

}  // namespace

IZENTCommon& IZENTCommon::application() {
    // a function-local static is made once, under the compiler's lock
    static IZENTCommon* instance = new IZENTCommon();
    return *instance;
}

SessionStore& IZENTCommon::session() {
    return application().session_;
}

std::optional<std::string> IZENTCommon::userPath(const std::optional<std::string>& path) {
    if (path) {
        session().set("userPath", *path);
        return path;
    }
    return session().get("userPath");
}

std::string IZENTCommon::documentFolder() {
    auto user = session().get("userPath");
    if (user) {
        return Paths::baseFolder() + "/" + Paths::accountFolder(*user);
    }
    return Paths::baseFolder();
}

void IZENTCommon::doDelegate(const std::shared_ptr<Target>& target, const std::string& method,
                             const Value& argument) {
    if (!target) {
        return;
    }
    std::string name = method;
    // The colon is added only when an argument is given and the name has none, so "open" with an
    // argument becomes "open:" while "open:x" stays as it is.
    if (!argument.isNone() && name.find(':') == std::string::npos) {
        name += ":";
    }
    if (!target->hasHandler(name)) {
        Log::line("调用 " + target->targetName() + " 方法 " + name + " 失败");
        return;
    }
    // a call posted under an account session that has ended by the time it runs finds a
    // screen of the next account, or none: it is dropped
    std::shared_ptr<const AccountSession> session = AccountSession::current();
    RunLoop::main().post([target, name, argument, session] {
        if (!session->ended()) {
            target->call(name, argument);
        }
    });
}

void IZENTCommon::sampleLoading(const std::shared_ptr<Target>& view,
                                const std::optional<std::string>& text) {
    Presenter::current().sampleLoading(view, text);
}

void IZENTCommon::unLoading(const std::optional<std::string>& text, int delay) {
    Presenter::current().unLoading(text, delay);
}

void IZENTCommon::message(const std::string& text) {
    Presenter::current().showMessage(text, kMessageSeconds);
}

void IZENTCommon::hudWasHidden() {
    Presenter::current().hudWasHidden();
}

void IZENTCommon::alert(const std::string& text) {
    Presenter::current().alert(text);
}

std::string IZENTCommon::md5(std::string_view text) {
    auto nul = text.find('\0');
    // Bytes after the first NUL are dropped, so "ab\0cd" hashes like "ab"; dataMD5 hashes every
    // byte.
    return Md5::of(nul == std::string_view::npos ? text : text.substr(0, nul));
}

std::string IZENTCommon::dataMD5(std::string_view bytes) {
    return Md5::of(bytes);
}

std::optional<std::string> IZENTCommon::fileMD5(const std::string& path) {
    return Md5::ofFile(path);
}

std::string IZENTCommon::deviceID() {
    static std::mutex lock;
    // The lock keeps two concurrent first calls from each generating and storing a different
    // random id.
    std::lock_guard guard(lock);
    std::string id = firstLine("/etc/machine-id");
    if (id.empty()) {
        std::string stored = Paths::home() + "/device-id";
        id = firstLine(stored);
        if (id.empty()) {
            // 16 random bytes give a 32-digit lowercase id, stored with a trailing newline that
            // firstLine trims on the next call.
            id = randomHex(16);
            Paths::ensureFolder(Paths::home());
            AtomicFile::write(stored, id + "\n");
        }
    }
    std::string withoutDashes;
    // Dashes are removed whichever source supplied the id.
    for (char c : id) {
        if (c != '-') {
            withoutDashes.push_back(c);
        }
    }
    return withoutDashes;
}

std::string IZENTCommon::version() {
    return KELVO_VERSION;
}

std::string IZENTCommon::uuid() {
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    // These two masks set the version and variant bits, leaving 122 random bits.
    bytes[6] = (bytes[6] & 0x0f) | 0x40;  // version 4
    bytes[8] = (bytes[8] & 0x3f) | 0x80;  // RFC 4122 variant
    static const char* kHex = "0123456789ABCDEF";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of the 32 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(kHex[bytes[i] >> 4]);
        text.push_back(kHex[bytes[i] & 0x0f]);
    }
    return text;
}

std::optional<std::string> IZENTCommon::addressFromEchoPage(const std::string& page) {
    static const std::string kMarker = "\"cip\": \"";
    auto at = page.find(kMarker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    auto begin = at + kMarker.size();
    auto end = page.find('"', begin);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return page.substr(begin, end - begin);
}

std::string IZENTCommon::deviceModel() {
    std::string model = ConfigFile::current().model();
    if (model.empty()) {
        model = firstLine("/sys/class/dmi/id/product_name");
    }
    if (model.empty()) {
        char host[256] = {};
        // One byte less than the buffer is passed and the buffer starts zeroed, so the name stays
        // NUL-terminated even when truncated.
        if (::gethostname(host, sizeof host - 1) == 0) {
            model = host;
        }
    }
    return model.empty() ? "Linux" : model;
}

std::optional<std::string> IZENTCommon::listFileName(const std::string& folder,
                                                     const std::string& name) {
    // A folder equal to the name returns the name unchanged, without searching.
    if (folder == name) {
        return name;
    }
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == ".." || entryName == ".DS_Store") {
            continue;
        }
        std::string path = folder + "/" + entryName;
        // a link may point anywhere: it is neither found nor walked into
        if (Paths::isLinkEntry(entry->d_type, path)) {
            continue;
        }
        if (entryName == name) {
            found = path;
            // The search is depth-first in readdir order and stops at the first match, whether a
            // file or a folder.
            break;
        }
        // symbolic links are not followed, so a search never leaves the folder nor loops
        if (Paths::isFolderEntry(entry->d_type, path)) {
            if ((found = listFileName(path, name))) {
                break;
            }
        }
    }
    ::closedir(dir);
    return found;
}

std::string IZENTCommon::get_filename(const std::string& name) {
    // Names failing Paths::isSafeName give an empty path before any file system access.
    if (!Paths::isSafeName(name)) {
        return "";
    }
    std::string folder = documentFolder();
    std::string direct = folder + "/" + name;
    // A folder directly under the document folder is returned at once; anything else, a direct
    // file included, goes through the recursive search.
    if (Paths::isRealFolder(direct)) {
        return direct;
    }
    return listFileName(folder, name).value_or("");
}

bool IZENTCommon::is_file_exist(const std::string& name) {
    std::string path = get_filename(name);
    // An empty path means nothing was found; otherwise existence is checked once more with
    // Paths::exists.
    return !path.empty() && Paths::exists(path);
}

bool IZENTCommon::isWifi() {
    return NetworkInterfaces::isWifi(NetworkInterfaces::list());
}

}  // namespace kelvo
