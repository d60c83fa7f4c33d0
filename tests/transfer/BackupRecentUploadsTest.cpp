/*
 * Checks BackupRecentUploads::merge, which joins a root list of recent-upload entries in JSON with
 * the uploader's own Update records. Root entries come first, then the uploads, trimmed from the
 * front to twenty. A record already in the root list with the same path and utime is not repeated.
 * The helpers build records and entry lists, and paths flattens a merged result so it can be
 * compared.
 */
#include <gtest/gtest.h>

#include "beans/Update.h"
#include "transfer/BackupRecentUploads.h"

namespace kelvo {
namespace {

// Only path and utime vary between records; source and ip are fixed.
std::shared_ptr<Update> record(const std::string& path, const std::string& utime = "1") {
    auto update = std::make_shared<Update>();
    update->path = path;
    update->utime = utime;
    update->source = "iPad";
    update->ip = "127.0.0.1";
    return update;
}

// The entries are named prefix1 to prefixN, counting from 1.
Json entries(int count, const std::string& prefix) {
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        list.push_back({{"path", prefix + std::to_string(i)},
                        {"utime", "1"},
                        {"source", "iPad"},
                        {"ip", "10.0.0.1"}});
    }
    return list;
}

std::vector<std::string> paths(const std::vector<std::shared_ptr<Update>>& list) {
    std::vector<std::string> found;
    for (const auto& update : list) {
        // A record without a path shows as an empty string, so the list still lines up with the
        // expected one.
        found.push_back(update->path.value_or(""));
    }
    return found;
}

TEST(BackupRecentUploadsTest, RootEntriesThenTheUploadersOldestDroppedToTwenty) {
    std::vector<std::shared_ptr<Update>> uploads;
    for (int i = 1; i <= 3; ++i) {
        uploads.push_back(record("/new/" + std::to_string(i)));
    }
    struct Case {
        const char* name;
        Json update;
        std::vector<std::string> expected;
    };
    // Nineteen root entries plus three uploads make 22, so the two oldest, /old/1 and /old/2, drop
    // and /old/3 through /old/19 stay ahead of the uploads.
    std::vector<std::string> twenty;
    for (int i = 3; i <= 19; ++i) {
        twenty.push_back("/old/" + std::to_string(i));
    }
    twenty.insert(twenty.end(), {"/new/1", "/new/2", "/new/3"});
    // A null value, the text "(null)" and the empty string all count as no root list, so the
    // uploads come back alone.
    const Case cases[] = {
        {"empty root list", Json::array(), {"/new/1", "/new/2", "/new/3"}},
        {"two root entries",
         entries(2, "/old/"),
         {"/old/1", "/old/2", "/new/1", "/new/2", "/new/3"}},
        {"nineteen root entries", entries(19, "/old/"), twenty},
        {"no update value", Json(), {"/new/1", "/new/2", "/new/3"}},
        {"(null)", Json("(null)"), {"/new/1", "/new/2", "/new/3"}},
        {"empty text", Json(""), {"/new/1", "/new/2", "/new/3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paths(BackupRecentUploads::merge(c.update, uploads)), c.expected);
    }
}

TEST(BackupRecentUploadsTest, WithoutARootListTheUploadersRecordsStayAsTheyAre) {
    std::vector<std::shared_ptr<Update>> uploads;
    for (int i = 1; i <= 21; ++i) {
        uploads.push_back(record("/new/" + std::to_string(i)));
    }
    // With no root list the cap of twenty is not applied, so 21 uploads stay 21.
    EXPECT_EQ(BackupRecentUploads::merge(Json(), uploads).size(), 21u);
}

TEST(BackupRecentUploadsTest, RecordsWrittenByAnEarlierRunAreNotAddedTwice) {
    const std::vector<std::shared_ptr<Update>> uploads = {record("/a.jpg", "100"),
                                                          record("/b.jpg", "200")};
    // This entry has the same path and utime as the first upload, so /a.jpg appears once.
    const Json root = Json::array({{{"path", "/a.jpg"}, {"utime", "100"}}});
    EXPECT_EQ(paths(BackupRecentUploads::merge(root, uploads)),
              (std::vector<std::string>{"/a.jpg", "/b.jpg"}));
    // the same path uploaded again later is a new record
    const Json older = Json::array({{{"path", "/a.jpg"}, {"utime", "50"}}});
    EXPECT_EQ(paths(BackupRecentUploads::merge(older, uploads)),
              (std::vector<std::string>{"/a.jpg", "/a.jpg", "/b.jpg"}));
}

}  // namespace
}  // namespace kelvo
