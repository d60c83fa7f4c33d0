#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "beans/BaseBean.h"

namespace kelvo {

// The settings record: one per process, record 1 of the "Config" store. It lives in the
// base folder's store ("<base folder>/data"), whatever the document folder is, because the
// first load comes before sign-in; the settings are shared by every account on the device.
// Writers set a field on the one instance and store it with update().
class Config : public BaseBean {
  public:
    Config();

    // The one instance: on the first call loaded from record 1, or given the defaults and
    // stored as record 1. Created under a lock, so a first use from two threads makes one.
    static std::shared_ptr<Config> config();
    // Drops the cached instance so that the next config() loads afresh (tests only).
    static void resetForTesting();

    std::string className() const override { return "Config"; }
    const std::vector<BeanField>& fields() const override;
    std::shared_ptr<BaseBean> make() const override { return std::make_shared<Config>(); }

    int32_t isAutoLogin = 0;
    std::optional<std::string> userName;
    std::optional<std::string> passWord;
    std::optional<std::string> secret;
    std::optional<std::string> client;
    std::optional<std::string> session;
    int32_t showLeftWindow = 0;
    int32_t showFileList = 0;
    int32_t showFileSort = 0;
    int32_t onlyWifi = 0;

  private:
    // The record's "passWord": empty once written; a store of an earlier version may still
    // hold the password here, and it moves to the password file at the first load.
    std::optional<std::string> storedPassWord_;

  protected:
    // The password goes to its own file (PasswordStore); the record keeps "passWord" empty.
    void willWrite() override;

  private:
    void setDefaults();
    void copyFields(const Config& stored);
};

}  // namespace kelvo
