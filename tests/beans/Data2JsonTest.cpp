/*
 * Tests Data2Json, the mapping between beans and JSON, using the helper beans Sample and Odd and
 * several app beans. Each bean lists its fields in a BeanField table. Data2Json walks that table
 * to read a dictionary into a fresh bean (dict2Bean, json2Bean, json2Array) or to write a bean out
 * (bean2Dict, bean2Json, list2Json), with values written as JSON strings. BeanField::readInt32 and
 * readLong read numbers from text, and the first test pins down their rule case by case.
 * LogCapture checks which fields are reported as skipped.
 */
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "beans/BeanTestSupport.h"
#include "beans/Config.h"
#include "beans/Data2Json.h"
#include "beans/ResponseHearders.h"
#include "beans/Update.h"
#include "service/UserInfo.h"
#include "support/TempHome.h"

namespace kelvo {
namespace {

using test::LogCapture;
using test::Sample;

// The rule the cases show: skip leading whitespace, take one optional sign, then read digits up to
// the first non-digit. No digits gives 0, and overflow clamps to the type's limit. For example,
// "2147483648" gives INT32_MAX as int32 but 2147483648 as long, and "+-3" gives 0 because the
// second sign ends the scan.
TEST(Data2Json, NumberReadingRule) {
    struct Case {
        const char* text;
        int32_t int32;
        long longValue;
    };
    const std::vector<Case> cases = {
        {"12", 12, 12},
        {"12abc", 12, 12},
        {"", 0, 0},
        {"abc", 0, 0},
        {"  42", 42, 42},
        {"\t7", 7, 7},
        {"-15", -15, -15},
        {"+8", 8, 8},
        {"-", 0, 0},
        {"+-3", 0, 0},
        {" - 3", 0, 0},
        {"007", 7, 7},
        {"3.9", 3, 3},
        {"1e5", 1, 1},
        {"2147483647", INT32_MAX, 2147483647L},
        {"2147483648", INT32_MAX, 2147483648L},
        {"-2147483648", INT32_MIN, -2147483648L},
        {"-2147483649", INT32_MIN, -2147483649L},
        {"9223372036854775807", INT32_MAX, LONG_MAX},
        {"9223372036854775808", INT32_MAX, LONG_MAX},
        {"-9223372036854775808", INT32_MIN, LONG_MIN},
        {"99999999999999999999999999", INT32_MAX, LONG_MAX},
        {"-99999999999999999999999999", INT32_MIN, LONG_MIN},
        {"12 34", 12, 12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BeanField::readInt32(c.text), c.int32) << '"' << c.text << '"';
        EXPECT_EQ(BeanField::readLong(c.text), c.longValue) << '"' << c.text << '"';
    }
}

// getType names int32 fields "int", long fields "longLong" and text fields "string". Object,
// unsupported, absent and empty names give an empty string. The inherited id reports "int" even
// though it is not in Sample's table.
TEST(Data2Json, GetTypeNamesTheFieldKinds) {
    test::TempHome home;
    Sample sample;
    test::Odd odd;
    Config config;
    UserInfo userInfo;
    struct Case {
        const BaseBean& bean;
        const char* field;
        const char* type;
    };
    const std::vector<Case> cases = {
        {sample, "name", "string"},   {sample, "pid", "int"},
        {sample, "size", "longLong"}, {odd, "ratio", ""},
        {sample, "owner", ""},        {sample, "id", "int"},
        {sample, "missing", ""},      {sample, "", ""},
        {config, "onlyWifi", "int"},  {config, "userName", "string"},
        {userInfo, "target", ""},     {userInfo, "spacecapacity", "string"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Data2Json::getType(c.bean, c.field), c.type) << c.field;
    }
}

// A member with no matching field is logged as "<class> set<Member> no found", with the member's
// first letter capitalised, and the other fields still fill. Fields missing from the dictionary
// keep their defaults.
TEST(Data2Json, UnknownMembersAreLoggedAndSkipped) {
    test::TempHome home;
    LogCapture log;
    auto bean = Data2Json::dict2Bean<ResponseHearders>(
        Json{{"realm", "MOX Passport"}, {"qop", "auth"}, {"extra", "x"}});
    EXPECT_EQ(bean->realm, "MOX Passport");
    EXPECT_EQ(bean->qop, "auth");
    EXPECT_FALSE(bean->nonce.has_value());
    EXPECT_EQ(bean->id, 0);
    EXPECT_TRUE(log.contains("ResponseHearders setExtra no found"));
}

// Each value goes into a text, an int32 and a long field at once. Non-text values are first made
// text: null gives "", true gives "1" and an array gives its compact JSON. Every "<null>" marker
// is removed, and the numbers then follow the reading rule, so -3.75 gives -3 and "4294967296"
// clamps only the int32.
TEST(Data2Json, MemberValuesBecomeFieldValues) {
    test::TempHome home;
    struct Case {
        Json value;
        std::string name;
        int32_t pid;
        long size;
    };
    const std::vector<Case> cases = {
        {nullptr, "", 0, 0},
        {12, "12", 12, 12},
        {"12abc", "12abc", 12, 12},
        {"", "", 0, 0},
        {-3.75, "-3.75", -3, -3},
        {true, "1", 1, 1},
        {"a<null>b<null>", "ab", 0, 0},
        {"<null>42", "42", 42, 42},
        {"4294967296", "4294967296", INT32_MAX, 4294967296L},
        {Json::array({1, 2}), "[1,2]", 0, 0},
    };
    for (const auto& c : cases) {
        Json dict = {{"name", c.value}, {"pid", c.value}, {"size", c.value}};
        auto bean = Data2Json::dict2Bean<Sample>(dict);
        EXPECT_EQ(bean->name, c.name) << c.value.dump();
        EXPECT_EQ(bean->pid, c.pid) << c.value.dump();
        EXPECT_EQ(bean->size, c.size) << c.value.dump();
    }
}

// id is read like any int32 field, from text or from a number. With no id member, or a null one,
// it stays 0.
TEST(Data2Json, IdComesFromTheIdMemberOrIsZero) {
    test::TempHome home;
    EXPECT_EQ(Data2Json::dict2Bean<Update>(Json{{"id", "7"}, {"path", "/a"}})->id, 7);
    EXPECT_EQ(Data2Json::dict2Bean<Update>(Json{{"id", 8}})->id, 8);
    EXPECT_EQ(Data2Json::dict2Bean<Update>(Json{{"path", "/a"}})->id, 0);
    EXPECT_EQ(Data2Json::dict2Bean<Update>(Json{{"id", nullptr}})->id, 0);
}

// toJson writes compact JSON with every value as a string, including the 64-bit size and the
// inherited id, which comes last. Quotes, backslash and newline are escaped, while slashes and
// non-ASCII letters are kept as they are.
TEST(Data2Json, BeanJsonIsCompactWithTextsOnly) {
    test::TempHome home;
    auto bean = test::sample("照片/2024 \"引号\" back\\slash\n", 3, 9);
    bean->size = 5000000000L;
    EXPECT_EQ(bean->toJson(),
              "{\"name\":\"照片/2024 \\\"引号\\\" back\\\\slash\\n\",\"pid\":\"9\","
              "\"size\":\"5000000000\",\"id\":\"3\"}");
}

// An unset optional text is written as the string "(null)", not as JSON null or an empty string.
TEST(Data2Json, TextWithNoValueIsWrittenAsNull) {
    test::TempHome home;
    Update update;
    update.path = "/Netdisk/a.jpg";
    EXPECT_EQ(Data2Json::bean2Json(update),
              "{\"path\":\"/Netdisk/a.jpg\",\"utime\":\"(null)\",\"source\":\"(null)\","
              "\"ip\":\"(null)\",\"id\":\"0\"}");
}

// Object fields take no part in either direction. bean2Dict leaves them out and dict2Bean ignores
// a matching member, and unlike an unknown member neither case logs anything.
TEST(Data2Json, ObjectFieldsAreSkippedSilently) {
    test::TempHome home;
    LogCapture log;
    Sample sample;
    EXPECT_FALSE(Data2Json::bean2Dict(sample).contains("owner"));
    auto bean = Data2Json::dict2Bean<Sample>(Json{{"owner", "x"}, {"name", "n"}});
    EXPECT_EQ(bean->name, "n");
    EXPECT_TRUE(log.lines.empty());
}

// An unsupported field kind is left out of the dictionary, and a log line carrying its type name
// is written. The other fields are still mapped.
TEST(Data2Json, UnsupportedFieldKindIsLogged) {
    test::TempHome home;
    LogCapture log;
    test::Odd odd;
    odd.label = "l";
    Json dict = Data2Json::bean2Dict(odd);
    EXPECT_EQ(dict, (Json{{"label", "l"}, {"id", "0"}}));
    EXPECT_TRUE(log.contains("不支持的字段类型!float"));
}

// A round trip through dict2Json and json2Dict must return the same dictionary. So quotes,
// backslashes and control characters in both names and values are escaped, and a crafted value
// cannot add members.
TEST(Data2Json, Dict2JsonEscapesValuesAndNames) {
    const std::vector<Json> cases = {
        Json{{"path", "a\"b"}},
        Json{{"path", "c:\\dir\\"}},
        Json{{"x\",\"y", "\",\"injected\":\""}},
        Json{{"tab", "\t\x01"}, {"中文", "/斜线/"}},
    };
    for (const auto& dict : cases) {
        std::string json = Data2Json::dict2Json(dict);
        EXPECT_EQ(Data2Json::json2Dict(json), dict) << json;
    }
    // Non-text values are written as strings: 5 becomes "5" and null becomes "". A slash stays
    // unescaped, and an array input gives an empty object.
    EXPECT_EQ(Data2Json::dict2Json(Json{{"n", 5}, {"none", nullptr}, {"t", "/"}}),
              "{\"n\":\"5\",\"none\":\"\",\"t\":\"/\"}");
    EXPECT_EQ(Data2Json::dict2Json(Json::array()), "{}");
}

// Empty, malformed and non-object texts all give a bean holding defaults rather than no bean.
TEST(Data2Json, TextsThatAreNotObjectsGiveEmptyBeans) {
    test::TempHome home;
    for (const char* text : {"", "[]", "\"text\"", "{broken", "12", "null"}) {
        auto bean = Data2Json::json2Bean<ResponseHearders>(text);
        EXPECT_EQ(bean->id, 0) << text;
        EXPECT_FALSE(bean->realm.has_value()) << text;
    }
}

// Each array element is read into a new bean made from the prototype, in array order. An
// apostrophe is kept whether written plain or as \'. A top-level object or invalid text gives an
// empty list.
TEST(Data2Json, ArraysBecomeListsInOrder) {
    test::TempHome home;
    Update prototype;
    auto beans = Data2Json::json2Array(
        R"([{"path":"/a","source":"iPad"},{"path":"/b's"},{"path":"/c\'d"}])", prototype);
    ASSERT_EQ(beans.size(), 3u);
    EXPECT_EQ(std::dynamic_pointer_cast<Update>(beans[0])->path, "/a");
    EXPECT_EQ(std::dynamic_pointer_cast<Update>(beans[0])->source, "iPad");
    EXPECT_EQ(std::dynamic_pointer_cast<Update>(beans[1])->path, "/b's");
    EXPECT_EQ(std::dynamic_pointer_cast<Update>(beans[2])->path, "/c'd");
    EXPECT_TRUE(Data2Json::json2Array("{\"path\":\"/a\"}", prototype).empty());
    EXPECT_TRUE(Data2Json::json2Array("not json", prototype).empty());
}

// list2Json joins each bean's own JSON with commas inside brackets, so fields keep their order
// with id last. An empty list gives "[]".
TEST(Data2Json, ListJsonJoinsBeanForms) {
    test::TempHome home;
    auto a = std::make_shared<Update>();
    a->path = "/Netdisk/照片/a.jpg";
    a->utime = "1700000000000";
    a->source = "iPad";
    a->ip = "10.0.0.1";
    auto b = std::make_shared<Update>();
    b->path = "/b";
    b->utime = b->source = b->ip = "";
    std::string json = Data2Json::list2Json({a, b});
    EXPECT_EQ(json,
              "[{\"path\":\"/Netdisk/照片/a.jpg\",\"utime\":\"1700000000000\",\"source\":\"iPad\","
              "\"ip\":\"10.0.0.1\",\"id\":\"0\"},{\"path\":\"/b\",\"utime\":\"\",\"source\":\"\","
              "\"ip\":\"\",\"id\":\"0\"}]");
    EXPECT_EQ(Data2Json::list2Json({}), "[]");
}

// toBean parses toJson's output into a new Sample. The numbers stored as strings come back as
// numbers, including a negative size beyond 32 bits.
TEST(Data2Json, ChineseTextRoundTrips) {
    test::TempHome home;
    auto bean = test::sample("我的文件/我收到的文件 ✓ \"", 2, -4);
    bean->size = -9000000000L;
    auto back = std::dynamic_pointer_cast<Sample>(bean->toBean(bean->toJson()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, bean->name);
    EXPECT_EQ(back->pid, -4);
    EXPECT_EQ(back->size, -9000000000L);
    EXPECT_EQ(back->id, 2);
}

}  // namespace
}  // namespace kelvo
