#include "transfer/SignOut.h"

#include "app/AccountSession.h"
#include "app/ConfigFile.h"
#include "app/IZENTCommon.h"
#include "files/FileManager.h"
#include "files/LocalStore.h"
#include "files/ThumbnailFetch.h"
#include "service/CallIndex.h"
#include "service/HttpClient.h"
#include "transfer/FileDownload.h"
#include "transfer/FileDownloadPool.h"

namespace kelvo {

namespace {
constexpr double kNoticeTimeoutSeconds = 5;
}  // namespace

void SignOut::run(bool waitForNotice) {
    // first, so that nothing of the account's work in flight files, writes or draws after
    // the folder and the cache were cleared
    AccountSession::endCurrent();
    for (const auto& download : FileDownloadPool::pool()->pools()) {
        download->cancleDownload();
    }
    // a thumbnail arriving late must not write into the folder about to be cleared
    ThumbnailFetch::shared().endSession();
    auto manager = FileManager::manager(nullptr);
    manager->clearChahe();
    manager->saveChahe();
    LocalStore::current().clearForSignOut();

    HttpRequest notice;
    notice.url = CallIndex::logout(ConfigFile::current().appSecret(),
                                   IZENTCommon::session().value("session"), Signer::timestamp())
                     .url();
    notice.timeoutSeconds = kNoticeTimeoutSeconds;
    if (waitForNotice) {
        HttpClient::perform(notice);
    } else {
        HttpClient::shared().start(std::move(notice), {});
    }
}

}  // namespace kelvo
