#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/SessionStore.h"
#include "app/Value.h"

namespace kelvo {

class Target;

// The application object: the session store, the document folder, the callback
// convention, the overlay and alert operations, and the small shared utilities.
// One per process, made on first use and never destroyed.
class IZENTCommon {
  public:
    static IZENTCommon& application();
    static SessionStore& session();

    // Given a text: stores it under "userPath" and returns it. Given none: the stored one.
    static std::optional<std::string> userPath(
        const std::optional<std::string>& path = std::nullopt);
    // "Library/Caches/ZENT/<account>" under the home directory once an account name is
    // stored, "Library/Caches/ZENT" before. The account's folder is Paths::accountFolder:
    // one entry of the base folder, never one of its own files, and never another
    // account's. Never creates the folder.
    static std::string documentFolder();

    // The callback convention: resolves `method` on the target at once (appending ":"
    // when an argument is given and the name has none), logs "调用 %@ 方法 %@ 失败" when the
    // target lacks it, else posts the call to the run loop. The handler always runs after
    // this returns; target and argument stay alive until it ran. A call posted under an
    // account session that has ended before it runs is dropped.
    static void doDelegate(const std::shared_ptr<Target>& target, const std::string& method,
                           const Value& argument = Value());

    // The overlay and the alert, through the installed presenter.
    static void sampleLoading(const std::shared_ptr<Target>& view,
                              const std::optional<std::string>& text);
    static void unLoading(const std::optional<std::string>& text, int delay);
    // A failure's text, seen whether or not an overlay is open (Presenter::showMessage).
    static void message(const std::string& text);
    void hudWasHidden();
    static void alert(const std::string& text);

    // MD5 of the UTF-8 text up to its first NUL, 32 lowercase hexadecimal digits.
    static std::string md5(std::string_view text);
    static std::string dataMD5(std::string_view bytes);
    static std::optional<std::string> fileMD5(const std::string& path);

    // /etc/machine-id without "-", else a stable random id kept in the home directory.
    static std::string deviceID();
    static std::string version();
    // A fresh UUID, uppercase 8-4-4-4-12.
    static std::string uuid();
    // The device's model name: configuration, else the DMI product name, else the host name.
    static std::string deviceModel();

    // Finding a file by name in the document folder.
    static std::optional<std::string> listFileName(const std::string& folder,
                                                   const std::string& name);
    static std::string get_filename(const std::string& name);
    static bool is_file_exist(const std::string& name);

    static bool isWifi();

    // The address from an IP-echo page, none without the marker.
    static std::optional<std::string> addressFromEchoPage(const std::string& page);

  private:
    IZENTCommon() = default;

    SessionStore session_;
};

}  // namespace kelvo
