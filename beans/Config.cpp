/*
 * Keeps one Config per process and keeps the password out of its record. The instance comes from
 * record 1 of the base folder's store, or from defaults. willWrite sends the password to
 * PasswordStore before each save or update. Loading takes the password from an old record field or
 * from the password file.
 */
#include "beans/Config.h"

#include <mutex>

#include "app/Log.h"
#include "app/PasswordStore.h"
#include "app/Paths.h"

namespace kelvo {

namespace {

// Guards g_config so that config() builds and publishes the instance once; resetForTesting takes
// the same lock.
std::mutex g_configLock;
std::shared_ptr<Config> g_config;

}  // namespace

Config::Config() : BaseBean(Paths::baseFolder() + "/data") {}

const std::vector<BeanField>& Config::fields() const {
    static const std::vector<BeanField> table = {
        BeanField::int32("isAutoLogin", &Config::isAutoLogin),
        BeanField::text("userName", &Config::userName),
        BeanField::text("passWord", &Config::storedPassWord_),
        BeanField::text("secret", &Config::secret),
        BeanField::text("client", &Config::client),
        BeanField::text("session", &Config::session),
        BeanField::int32("showLeftWindow", &Config::showLeftWindow),
        BeanField::int32("showFileList", &Config::showFileList),
        BeanField::int32("showFileSort", &Config::showFileSort),
        BeanField::int32("onlyWifi", &Config::onlyWifi),
    };
    return table;
}

std::shared_ptr<Config> Config::config() {
    std::lock_guard lock(g_configLock);
    if (g_config) {
        return g_config;
    }
    auto config = std::make_shared<Config>();
    config->id = 1;
    // get() loads the record numbered by the bean's id, so id must be 1 before this call.
    if (auto stored = std::dynamic_pointer_cast<Config>(config->get())) {
        config->copyFields(*stored);
        // copyFields skips the password: a non-empty one still in the record becomes passWord, and
        // update() writes it to the password file and stores the record with an empty field.
        if (!stored->storedPassWord_.value_or("").empty()) {
            config->passWord = stored->storedPassWord_;
            config->update();  // moves it out of the record
        } else {
            config->passWord = PasswordStore::read();
        }
    } else {
        // an unwritable store leaves the settings in memory for the process (logged by save)
        config->setDefaults();
        // With id 1, save() writes record 1, and its willWrite call puts the default empty
        // password in the password file.
        config->save();
    }
    g_config = config;
    return g_config;
}

void Config::resetForTesting() {
    std::lock_guard lock(g_configLock);
    g_config.reset();
}

void Config::willWrite() {
    if (!PasswordStore::write(passWord.value_or(""))) {
        Log::line("记住的密码未能保存: " + PasswordStore::path());
    }
    // Cleared after every write attempt, so the record's "passWord" is always stored as "".
    storedPassWord_ = "";
}

void Config::setDefaults() {
    isAutoLogin = 1;
    userName = "";
    passWord = "";
    secret = "";
    client = "";
    session = "";
    showLeftWindow = 0;
    showFileList = 0;
    showFileSort = 0;
    onlyWifi = 1;
}

void Config::copyFields(const Config& stored) {
    isAutoLogin = stored.isAutoLogin;
    userName = stored.userName;
    secret = stored.secret;
    client = stored.client;
    session = stored.session;
    showLeftWindow = stored.showLeftWindow;
    showFileList = stored.showFileList;
    showFileSort = stored.showFileSort;
    onlyWifi = stored.onlyWifi;
}

}  // namespace kelvo
