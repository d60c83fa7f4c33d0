/*
 * Holds the process-wide account record and issues its account calls. userInfo creates the shared
 * instance under a lock, stamping currentTime once, and sets the target on every call. getInfo,
 * changePassword and getCode build signed addresses through CallIndex with that timestamp and pass
 * them to send. send routes a JSON answer to requestDidFinishLoad and a failure's message to
 * failBack. requestDidFinishLoad copies the fields it finds, then reports only when a live target
 * and a callback name both exist.
 */
#include "service/UserInfo.h"

#include <chrono>
#include <mutex>

#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Target.h"
#include "beans/Data2Json.h"
#include "service/CallIndex.h"
#include "service/ServiceRequest.h"

namespace kelvo {

namespace {

// Held only inside userInfo, around the creation and the target update.
std::mutex g_userInfoLock;
std::shared_ptr<UserInfo> g_userInfo;

// seconds since 1970 as a decimal integer, the form of "mox_ts"
std::string timestamp() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

}  // namespace

UserInfo::UserInfo() = default;

std::shared_ptr<UserInfo> UserInfo::userInfo(const std::shared_ptr<Target>& target) {
    std::lock_guard lock(g_userInfoLock);
    // currentTime is set only here, so each later call signs with the timestamp taken on the first
    // call.
    if (!g_userInfo) {
        g_userInfo = std::make_shared<UserInfo>();
        g_userInfo->currentTime = timestamp();
    }
    g_userInfo->setTarget(target);
    return g_userInfo;
}

// The table is built once and shared by every instance; "target" is listed as an object and has no
// member pointer.
const std::vector<BeanField>& UserInfo::fields() const {
    static const std::vector<BeanField> table = {
        BeanField::text("currentTime", &UserInfo::currentTime),
        BeanField::text("fileuploadsize", &UserInfo::fileuploadsize),
        BeanField::text("spacecapacity", &UserInfo::spacecapacity),
        BeanField::text("spaceextcapacity", &UserInfo::spaceextcapacity),
        BeanField::text("usedspacecapacity", &UserInfo::usedspacecapacity),
        BeanField::text("uid", &UserInfo::uid),
        BeanField::text("username", &UserInfo::username),
        BeanField::text("productname", &UserInfo::productname),
        BeanField::object("target"),
    };
    return table;
}

std::string UserInfo::passwordKey(const std::string& account, const std::string& oldPassword,
                                  const std::string& currentTime) {
    // Example: account "a", password "p" and time "t" give md5(md5("a:MOX Passport:p") + "t").
    return IZENTCommon::md5(IZENTCommon::md5(account + ":MOX Passport:" + oldPassword) +
                            currentTime);
}

void UserInfo::getInfo(const std::string& callBack, const std::string& failBack) {
    const SessionStore& session = IZENTCommon::session();
    send(CallIndex::getInfo(session.value("secret"), session.value("session"),
                            currentTime.value_or(""), kAttrs)
             .url(),
         callBack, failBack);
}

void UserInfo::changePassword(const std::string& account, const std::string& oldPassword,
                              const std::string& newPassword, const std::string& callBack) {
    const ConfigFile& config = ConfigFile::current();
    Log::secret(oldPassword);
    Log::secret(newPassword);
    const std::string ts = currentTime.value_or("");
    const std::string attributes = "{\"password\":" + Data2Json::quote(newPassword) + "}";
    send(CallIndex::authUpdate(config.appSecret(), account, attributes,
                               passwordKey(account, oldPassword, ts), config.moxApp(), ts)
             .url(),
         callBack);
}

void UserInfo::getCode(const std::string& account) {
    send(CallIndex::forgotPassword(ConfigFile::current().appSecret(), account,
                                   currentTime.value_or(""))
             .url(),
         "");
}

void UserInfo::send(const std::string& url, const std::string& callBack,
                    const std::string& failBack) {
    // Both handlers hold self, which keeps the instance alive until the request ends;
    // shared_from_this requires that the instance is owned by a shared_ptr, as userInfo makes it.
    auto self = shared_from_this();
    ServiceRequest::send(
        ServiceRequest::settings(url, callBack),
        [self, callBack](const HttpRequest&, const Json& answer) {
            self->requestDidFinishLoad(callBack, answer);
        },
        [self, failBack](const HttpRequest&, const HttpFailure& failure) {
            // the fields keep their values; only a caller that asked hears of the failure
            Log::line(kFailedLog + failure.description);
            // The target is looked up only when the failure arrives, so a target that was cleared
            // or destroyed meanwhile hears nothing.
            auto target = self->target_.lock();
            if (target && !failBack.empty()) {
                IZENTCommon::doDelegate(target, failBack,
                                        Value(ServiceRequest::failureMessage(failure.description)));
            }
        });
}

void UserInfo::requestDidFinishLoad(const std::string& callBack, const Json& answer) {
    if (!answer.is_object()) {
        return;
    }
    // A key that is absent yields nullopt, so a field missing from this answer is emptied rather
    // than keeping an earlier value.
    auto field = [&answer](const char* key) -> std::optional<std::string> {
        if (!answer.contains(key)) {
            return std::nullopt;
        }
        return Data2Json::valueText(answer[key]);
    };
    fileuploadsize = field("product.fileuploadsize");
    spacecapacity = field("product.spacecapacity");
    spaceextcapacity = field("profile.spaceextcapacity");
    usedspacecapacity = field("profile.usedspacecapacity");
    uid = field("user.uid");
    username = field("user.username");
    productname = field("product.productname");
    auto target = target_.lock();
    // The fields above are filled even when nobody is told.
    if (!target || callBack.empty()) {
        return;
    }
    // An "error" key wins over "result"; an answer with neither, as getInfo receives, reports this
    // record itself.
    if (answer.contains("error")) {
        IZENTCommon::doDelegate(target, callBack, Value("密码错误."));
    } else if (answer.contains("result")) {
        IZENTCommon::doDelegate(target, callBack, Value("修改成功."));
    } else {
        IZENTCommon::doDelegate(target, callBack, Value(shared_from_this()));
    }
}

}  // namespace kelvo
