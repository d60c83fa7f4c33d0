#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "beans/BaseBean.h"

namespace kelvo {

class Target;

// The signed-in account: capacity, usage, upload limit, names. One per process, filled by
// hand from the service's answers (never mapped from JSON wholesale nor stored). Its
// timestamp `currentTime` is taken once, when the instance is made, and carried by every
// account call of the process.
class UserInfo : public BaseBean, public std::enable_shared_from_this<UserInfo> {
  public:
    UserInfo();

    // The one instance, made on the first call; every call sets the target (null clears it).
    static std::shared_ptr<UserInfo> userInfo(const std::shared_ptr<Target>& target);

    std::string className() const override { return "UserInfo"; }
    const std::vector<BeanField>& fields() const override;
    std::shared_ptr<BaseBean> make() const override { return std::make_shared<UserInfo>(); }

    static constexpr const char* kAttrs =
        R"(["product.spacecapacity", "profile.usedspacecapacity","profile.spaceextcapacity","product.fileuploadsize","user.username","user.uid","product.productname"])";

    // The log line's start for a failed request, which reports nothing (the failure's
    // description follows it).
    static constexpr const char* kFailedLog = "UserInfo 请求失败: ";

    // Reads the account; reports this record, or "密码错误." when the service refuses. A
    // failed request reports its failure message to `failBack` when one is named.
    void getInfo(const std::string& callBack, const std::string& failBack = "");
    // Reports "修改成功." or "密码错误.".
    void changePassword(const std::string& account, const std::string& oldPassword,
                        const std::string& newPassword, const std::string& callBack);
    // Asks the service to start a password recovery; reports nothing.
    void getCode(const std::string& account);
    // The "key" of a password change: md5 of the account's Digest HA1 for "MOX Passport"
    // followed by the timestamp.
    static std::string passwordKey(const std::string& account, const std::string& oldPassword,
                                   const std::string& currentTime);

    // Where results are reported; not owned. A call in flight reports to the target of
    // the moment its answer arrives.
    std::shared_ptr<Target> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<Target>& target) { target_ = target; }

    std::optional<std::string> currentTime;
    std::optional<std::string> fileuploadsize;
    std::optional<std::string> spacecapacity;
    std::optional<std::string> spaceextcapacity;
    std::optional<std::string> usedspacecapacity;
    std::optional<std::string> uid;
    std::optional<std::string> username;
    std::optional<std::string> productname;

  private:
    void send(const std::string& url, const std::string& callBack,
              const std::string& failBack = "");
    void requestDidFinishLoad(const std::string& callBack, const Json& answer);

    std::weak_ptr<Target> target_;
};

}  // namespace kelvo
