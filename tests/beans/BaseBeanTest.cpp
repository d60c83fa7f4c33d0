/*
 * Tests the BaseBean record store through the Sample, Config and Update beans. Each bean class
 * keeps one plist in dataBasePath, holding a "count" entry plus one entry per record, keyed by
 * record number. Each record's value is the bean's JSON text, with id written first and again
 * last. save gives a bean with id 0 the number one past both count and the highest stored number;
 * update and del act only on an existing record; saveAll and saveAllReplace number whole lists.
 * Queries are "member:value" pairs that match members exactly. Each test gets a fresh TempHome.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/IZENTCommon.h"
#include "app/Paths.h"
#include "beans/BeanTestSupport.h"
#include "beans/Config.h"
#include "beans/Data2Json.h"
#include "beans/PlistFile.h"
#include "beans/Update.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::readFile;
using test::sample;
using test::Sample;
using test::writeFile;

// The helpers read and write Sample's store directly, bypassing the bean methods under test.
class BeanStore : public ::testing::Test {
  protected:
    Json stored() const { return PlistFile::read(Sample().storePath()).value_or(Json()); }
    void writeStored(const Json& store) const { ASSERT_TRUE(Sample().writetofile(store)); }
    std::string nameOf(const std::shared_ptr<BaseBean>& bean) const {
        auto s = std::dynamic_pointer_cast<Sample>(bean);
        return s && s->name ? *s->name : "<none>";
    }

    test::TempHome home_;
};

TEST_F(BeanStore, InitCreatesTheStoreFolderInTheDocumentFolder) {
    Sample bean;
    // The store lives in the document folder's data subfolder, made on construction, with one
    // plist named after the class.
    EXPECT_EQ(bean.dataBasePath, IZENTCommon::documentFolder() + "/data");
    EXPECT_TRUE(Paths::isFolder(bean.dataBasePath));
    EXPECT_EQ(bean.storePath(), bean.dataBasePath + "/Sample.plist");
}

TEST_F(BeanStore, StoreFolderFollowsTheDocumentFolderAtCreation) {
    // Setting the user path before construction moves the document folder into that user's
    // subfolder, and the bean's store follows it.
    IZENTCommon::userPath(std::string("alice"));
    Update bean;
    EXPECT_EQ(bean.dataBasePath, Paths::baseFolder() + "/alice/data");
    EXPECT_TRUE(Paths::isFolder(bean.dataBasePath));
}

TEST_F(BeanStore, FolderThatCannotBeMadeIsLogged) {
    Paths::ensureFolder(Paths::baseFolder());
    // A plain file named data blocks the folder, so construction logs the failure and a later save
    // fails.
    writeFile(Paths::baseFolder() + "/data", "a file where the folder should be");
    test::LogCapture log;
    Sample bean;
    EXPECT_FALSE(log.lines.empty());
    bean.name = "x";
    EXPECT_FALSE(bean.save());
}

TEST_F(BeanStore, FirstSaveOfConfigWritesRecordOneWithIdTwice) {
    Config config;
    config.id = 1;
    config.userName = "alice";
    ASSERT_TRUE(config.save());
    Json store = PlistFile::read(config.storePath()).value_or(Json());
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store["count"], "1");
    std::string record = store["1"];
    // The record text starts with id 1, and a second id entry appears after position 0, so the id
    // is written at both ends.
    EXPECT_EQ(record.rfind("{\"id\":\"1\",", 0), 0u) << record;
    EXPECT_NE(record.find("\"id\":\"1\"", 1), std::string::npos) << record;
    EXPECT_EQ(config.id, 1);
}

TEST_F(BeanStore, RecordTextIsTheJsonFormWithTheNumberInFront) {
    auto bean = sample("a", 0, 4);
    ASSERT_TRUE(bean->save());
    // Between the two id entries, the members appear in the order name, pid, size.
    EXPECT_EQ(stored()["1"],
              "{\"id\":\"1\",\"name\":\"a\",\"pid\":\"4\",\"size\":\"0\",\"id\":\"1\"}");
}

TEST_F(BeanStore, SaveOfNewBeanTakesTheNumberAfterCount) {
    // Only count is stored, so the new bean takes number 5 and count follows it.
    writeStored(Json{{"count", "4"}});
    auto bean = sample("fifth");
    ASSERT_TRUE(bean->save());
    EXPECT_EQ(bean->id, 5);
    EXPECT_EQ(stored()["count"], "5");
    EXPECT_TRUE(stored().contains("5"));
}

TEST_F(BeanStore, CountIsNeverLoweredBelowAStoredNumber) {
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(sample("r" + std::to_string(i + 1))->save());
    }
    // Saving a bean that already has number 2 rewrites that record and leaves count at 4; record 3
    // keeps its name.
    auto second = sample("second again", 2);
    ASSERT_TRUE(second->save());
    EXPECT_EQ(stored()["count"], "4");
    auto fresh = sample("fresh");
    ASSERT_TRUE(fresh->save());
    EXPECT_EQ(fresh->id, 5);
    Sample probe;
    probe.id = 3;
    EXPECT_EQ(nameOf(probe.get()), "r3");
}

TEST_F(BeanStore, LostCountDoesNotHandOutANumberInUse) {
    // The store holds record 3 but no count, so the next number is 4, not 1, and record 3
    // survives.
    writeStored(Json{{"3", "{\"id\":\"3\",\"name\":\"kept\",\"id\":\"3\"}"}});
    auto fresh = sample("fresh");
    ASSERT_TRUE(fresh->save());
    EXPECT_EQ(fresh->id, 4);
    Sample probe;
    probe.id = 3;
    EXPECT_EQ(nameOf(probe.get()), "kept");
}

TEST_F(BeanStore, FullStoreRefusesNewRecords) {
    // count already holds the largest 32-bit int, so no next number exists: save fails and the
    // store is left as it was.
    writeStored(Json{{"count", "2147483647"}});
    auto bean = sample("one too many");
    EXPECT_FALSE(bean->save());
    EXPECT_EQ(stored(), (Json{{"count", "2147483647"}}));
}

TEST_F(BeanStore, UpdateOfAMissingRecordLeavesTheStoreUnchanged) {
    auto bean = sample("absent", 7);
    // Without a store file, update fails and makes none. With a store that lacks record 7, update2
    // fails and leaves the bytes unchanged.
    EXPECT_FALSE(bean->update());
    EXPECT_FALSE(Paths::exists(bean->storePath()));
    ASSERT_TRUE(sample("one")->save());
    std::string before = readFile(bean->storePath());
    EXPECT_FALSE(bean->update2());
    EXPECT_EQ(readFile(bean->storePath()), before);
}

TEST_F(BeanStore, UpdateReplacesTheRecord) {
    auto bean = sample("before");
    ASSERT_TRUE(bean->save());
    bean->name = "after";
    ASSERT_TRUE(bean->update());
    EXPECT_EQ(nameOf(bean->get()), "after");
    // Replacing in place leaves count at 1.
    EXPECT_EQ(stored()["count"], "1");
}

TEST_F(BeanStore, GetReturnsAnEqualBean) {
    // The name mixes non-ASCII text, quotes and a backslash, pid is negative and size exceeds 32
    // bits, all to show that the JSON text round-trips them.
    auto bean = sample("/Netdisk/照片/家 \"人\" \\ 2024", 0, -12);
    bean->size = 123456789012L;
    ASSERT_TRUE(bean->save());
    auto back = std::dynamic_pointer_cast<Sample>(bean->get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, bean->id);
    EXPECT_EQ(back->name, bean->name);
    EXPECT_EQ(back->pid, -12);
    EXPECT_EQ(back->size, 123456789012L);
    EXPECT_EQ(back->dataBasePath, bean->dataBasePath);
}

TEST_F(BeanStore, TextWithNoValueComesBackAsNullText) {
    auto bean = std::make_shared<Sample>();
    ASSERT_TRUE(bean->save());
    auto back = std::dynamic_pointer_cast<Sample>(bean->get());
    ASSERT_TRUE(back);
    // A name that was never set is stored and read back as the text "(null)".
    EXPECT_EQ(back->name, "(null)");
}

TEST_F(BeanStore, GetOfAMissingRecordIsNone) {
    Sample probe;
    probe.id = 1;
    EXPECT_EQ(probe.get(), nullptr);
    ASSERT_TRUE(sample("one")->save());
    probe.id = 2;
    EXPECT_EQ(probe.get(), nullptr);
}

TEST_F(BeanStore, DelRemovesOnlyThatRecord) {
    ASSERT_TRUE(sample("one")->save());
    ASSERT_TRUE(sample("two")->save());
    Sample probe;
    probe.id = 1;
    EXPECT_TRUE(probe.del());
    // A second del of the same number fails; count stays at 2 after record 1 goes.
    EXPECT_FALSE(probe.del());
    EXPECT_EQ(stored(), (Json{{"count", "2"}, {"2", stored()["2"]}}));
}

TEST_F(BeanStore, DelAllEmptiesTheStoreCountIncluded) {
    ASSERT_TRUE(sample("one")->save());
    ASSERT_TRUE(Sample().delAll());
    // delAll removes count as well, so numbering restarts at 1.
    EXPECT_EQ(stored(), Json::object());
    auto fresh = sample("fresh");
    ASSERT_TRUE(fresh->save());
    EXPECT_EQ(fresh->id, 1);
}

TEST_F(BeanStore, ListGivesEveryRecordAndNotTheCount) {
    for (const char* name : {"a", "b", "c"}) {
        ASSERT_TRUE(sample(name)->save());
    }
    std::vector<std::string> names;
    for (const auto& bean : Sample().list()) {
        names.push_back(nameOf(bean) + std::to_string(bean->id));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a1", "b2", "c3"}));
    // listWithDictionary keys records by number and leaves count out.
    Json records = Sample().listWithDictionary();
    EXPECT_EQ(records.size(), 3u);
    EXPECT_FALSE(records.contains("count"));
}

TEST_F(BeanStore, SaveAllNumbersNewBeansAfterCountAndKeepsGivenNumbers) {
    // Starting from count 5 with record 2 present, the new beans take 6 and 7, b keeps 2 and
    // replaces the old record, and count ends at 7. saveAll records also carry pid right after the
    // leading id.
    writeStored(Json{{"count", "5"}, {"2", "{\"id\":\"2\",\"name\":\"old\",\"id\":\"2\"}"}});
    auto a = sample("a");
    auto b = sample("b", 2, 77);
    auto c = sample("c");
    ASSERT_TRUE(Sample().saveAll({a, b, c}));
    Json store = stored();
    EXPECT_EQ(store["count"], "7");
    EXPECT_EQ(
        store["6"],
        "{\"id\":\"6\",\"pid\":\"0\",\"name\":\"a\",\"pid\":\"0\",\"size\":\"0\",\"id\":\"6\"}");
    EXPECT_EQ(
        store["2"],
        "{\"id\":\"2\",\"pid\":\"77\",\"name\":\"b\",\"pid\":\"77\",\"size\":\"0\",\"id\":\"2\"}");
    EXPECT_TRUE(store.contains("7"));
    // saveAll numbers the stored record, but a new bean's in-memory id stays 0.
    EXPECT_EQ(a->id, 0);
    Sample probe;
    probe.id = 6;
    auto back = probe.get();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 6);
    EXPECT_EQ(nameOf(back), "a");
}

TEST_F(BeanStore, SaveAllNeverLowersCountNorReusesGivenNumbers) {
    struct Case {
        std::vector<int> ids;
        std::vector<int> numbers;  // the record number each bean lands on
        std::string count;
    };
    // Each case starts from count 3 and lists the given ids, the numbers they land on and the
    // final count. Ids given in the list are reserved before new numbers are handed out: for ids
    // {0, 4}, the new bean skips 4 and lands on 5. For ids {9, 0}, count rises to 10. For ids {1},
    // or an empty list, count stays 3.
    const std::vector<Case> cases = {
        {{0, 0}, {4, 5}, "5"}, {{9, 0}, {9, 10}, "10"}, {{0, 2, 0}, {4, 2, 5}, "5"},
        {{0, 4}, {5, 4}, "5"}, {{1}, {1}, "3"},         {{}, {}, "3"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Sample().delAll());
        writeStored(Json{{"count", "3"}});
        BaseBean::List beans;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            beans.push_back(sample("n" + std::to_string(i), c.ids[i]));
        }
        ASSERT_TRUE(Sample().saveAll(beans));
        Json store = stored();
        EXPECT_EQ(store["count"], c.count);
        for (std::size_t i = 0; i < c.numbers.size(); ++i) {
            Sample probe;
            probe.id = c.numbers[i];
            EXPECT_EQ(nameOf(probe.get()), "n" + std::to_string(i)) << "case " << c.count;
        }
    }
}

TEST_F(BeanStore, SaveAllReplaceNumbersByPositionOrGivenId) {
    struct Case {
        std::vector<int> ids;
        std::vector<int> numbers;
        std::string count;
    };
    // Each case starts from count 9 with record 9, which never survives: the list replaces the
    // store. A new bean takes its 1-based position unless a given id holds that number; for ids
    // {2, 0}, the second bean lands on 3. Count ends at the highest number used, or 0 for an empty
    // list.
    const std::vector<Case> cases = {
        {{0, 0, 0}, {1, 2, 3}, "3"}, {{5, 0}, {5, 2}, "5"}, {{0, 0, 1}, {4, 2, 1}, "4"},
        {{2, 0}, {2, 3}, "3"},       {{}, {}, "0"},
    };
    for (const auto& c : cases) {
        writeStored(Json{{"count", "9"}, {"9", "{\"id\":\"9\",\"name\":\"gone\",\"id\":\"9\"}"}});
        BaseBean::List beans;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            beans.push_back(sample("n" + std::to_string(i), c.ids[i]));
        }
        ASSERT_TRUE(Sample().saveAllReplace(beans));
        Json store = stored();
        EXPECT_EQ(store["count"], c.count);
        // One entry per bean plus count, so nothing else, such as record 9, remains.
        EXPECT_EQ(store.size(), c.numbers.size() + 1);
        for (std::size_t i = 0; i < c.numbers.size(); ++i) {
            Sample probe;
            probe.id = c.numbers[i];
            EXPECT_EQ(nameOf(probe.get()), "n" + std::to_string(i)) << "case " << c.count;
        }
    }
}

TEST_F(BeanStore, QueriesMatchMembersWrittenExactlySo) {
    auto update = [](const char* path, const char* source) {
        auto bean = std::make_shared<Update>();
        bean->path = path;
        bean->source = source;
        bean->utime = "1";
        bean->ip = "127.0.0.1";
        return bean;
    };
    // The sources differ only by quotes or a prefix, showing that matching is exact.
    for (auto& bean : {update("/a", "iPad"), update("/b", "iPhone"), update("/c", "iPad"),
                       update("/d", "\"iPad\""), update("/e", "xiPad")}) {
        ASSERT_TRUE(bean->save());
    }
    Update probe;
    struct Case {
        const char* query;
        std::optional<std::vector<std::string>> paths;
    };
    // A valid query gives a possibly empty list of records, while getBeanWithJson gives no value
    // when nothing matches. A pair without a colon, a trailing semicolon, a value with a second
    // colon and an empty query are all invalid. "id:2" matches the second record saved.
    const std::vector<Case> cases = {
        {"source:iPad", std::vector<std::string>{"/a", "/c"}},
        {"source:iPad;path:/c", std::vector<std::string>{"/c"}},
        {"source:iPad;path:/b", std::vector<std::string>{}},
        {"source:\"iPad\"", std::vector<std::string>{"/d"}},
        {"id:2", std::vector<std::string>{"/b"}},
        {"source", std::nullopt},
        {"source:iPad;", std::nullopt},
        {"ip:127.0.0.1:80", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto records = probe.getJsonWithJson(c.query);
        auto beans = probe.getBeanWithJson(c.query);
        ASSERT_EQ(records.has_value(), c.paths.has_value()) << c.query;
        if (!c.paths) {
            EXPECT_FALSE(beans.has_value()) << c.query;
            continue;
        }
        std::vector<std::string> paths;
        for (const auto& record : *records) {
            paths.push_back(Data2Json::json2Dict(record)["path"]);
        }
        EXPECT_EQ(paths, *c.paths) << c.query;
        EXPECT_EQ(beans.has_value(), !c.paths->empty()) << c.query;
        if (beans) {
            EXPECT_EQ(beans->size(), c.paths->size()) << c.query;
        }
    }
}

TEST_F(BeanStore, DelAllWithJsonRemovesMatchingRecords) {
    for (const char* name : {"x", "y", "x"}) {
        ASSERT_TRUE(sample(name)->save());
    }
    std::string before = readFile(Sample().storePath());
    // A query without a colon, a two-pair query and a query with no match all return false and
    // leave the file's bytes unchanged.
    EXPECT_FALSE(Sample().delAllWithJson("name"));
    EXPECT_FALSE(Sample().delAllWithJson("name:x;pid:0"));
    EXPECT_FALSE(Sample().delAllWithJson("name:z"));
    EXPECT_EQ(readFile(Sample().storePath()), before);
    // Both x records go, record 2 stays and count stays at 3.
    EXPECT_TRUE(Sample().delAllWithJson("name:x"));
    Json store = stored();
    EXPECT_EQ(store.size(), 2u);
    EXPECT_TRUE(store.contains("2"));
    EXPECT_EQ(store["count"], "3");
}

TEST_F(BeanStore, CorruptStoreReadsAsEmptyWithoutCrashing) {
    // Empty text, non-plist bytes, truncated XML, a top-level array, and a record whose value is
    // not text.
    const std::vector<std::string> contents = {
        "",
        "garbage \x01\x02",
        "<?xml version=\"1.0\"?><plist><dict><key>count</key>",
        "<plist><array><string>1</string></array></plist>",
        "<plist><dict><key>count</key><integer>2</integer><key>2</key><true/></dict></plist>",
    };
    for (const auto& content : contents) {
        Sample probe;
        writeFile(probe.storePath(), content);
        probe.id = 2;
        EXPECT_EQ(probe.get(), nullptr);
        // Damaged content yields at most one bean. A query still gives a list, and a save
        // afterwards succeeds and reads back.
        EXPECT_TRUE(probe.list().size() <= 1u);
        EXPECT_TRUE(probe.getJsonWithJson("name:x").has_value());
        auto fresh = sample("fresh");
        ASSERT_TRUE(fresh->save());
        EXPECT_GE(fresh->id, 1);
        EXPECT_EQ(nameOf(fresh->get()), "fresh");
    }
}

TEST_F(BeanStore, FailedWriteKeepsTheOldStore) {
    // a class name so long that the temporary file beside its store cannot be made
    class LongNamed : public Sample {
      public:
        // With ".plist" added, the store name has 252 characters, so the test can still write it
        // directly, while the longer temporary name beside it cannot be made.
        std::string className() const override { return std::string(246, 'L'); }
        // make is overridden so that get builds a LongNamed, which reads the same store.
        std::shared_ptr<BaseBean> make() const override { return std::make_shared<LongNamed>(); }
    };
    LongNamed bean;
    bean.name = "old";
    // The test writes the store itself, since the bean cannot.
    writeFile(bean.storePath(),
              PlistFile::toXml(
                  Json{{"count", "1"}, {"1", "{\"id\":\"1\",\"name\":\"old\",\"id\":\"1\"}"}}));
    std::string before = readFile(bean.storePath());
    ASSERT_FALSE(before.empty());
    bean.name = "new";
    bean.id = 1;
    EXPECT_FALSE(bean.update());
    EXPECT_FALSE(bean.save());
    EXPECT_FALSE(bean.delAll());
    // update, save and delAll all failed without touching the existing file, and the old record
    // still reads back.
    EXPECT_EQ(readFile(bean.storePath()), before);
    EXPECT_EQ(nameOf(bean.get()), "old");
}

TEST_F(BeanStore, PythonPlistlibReadsTheStore) {
    const std::vector<std::string> names = {
        "中文名字",   "say \"hi\"", "C:\\dir\\file", "/Netdisk/照片/a.jpg",
        "plain text", "",           "<b>&amp;</b>"};
    for (const auto& name : names) {
        ASSERT_TRUE(sample(name)->save());
    }
    // Python's plistlib parses the file. Its result must equal what the store reads back, with
    // names containing non-ASCII text, quotes, backslashes, an empty string and XML markup, and
    // with records numbered from 1 in save order.
    Json python = test::readWithPlistlib(Sample().storePath());
    ASSERT_TRUE(python.is_object()) << readFile(Sample().storePath());
    EXPECT_TRUE(test::sameJson(python, stored()));
    EXPECT_EQ(python["count"], std::to_string(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        std::string record = python[std::to_string(i + 1)];
        Json dict = Data2Json::json2Dict(record);
        EXPECT_EQ(dict["name"], names[i]) << record;
        EXPECT_EQ(dict["id"], std::to_string(i + 1)) << record;
    }
}

}  // namespace
}  // namespace kelvo
