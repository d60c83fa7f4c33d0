/*
 * Persists beans of one class as a plist dictionary in the store folder. Each record is a JSON
 * text keyed by its record number written as a string, and a "count" entry holds the highest
 * number handed out. Every operation reads the whole store through readStore, changes the
 * dictionary and writes it back whole through writetofile; nothing is cached between calls. New
 * numbers come from highestNumber. recordFor builds the record text, toBean turns it back into a
 * bean, and queries match quoted "name":"value" patterns as substrings of the record text.
 */
#include "beans/BaseBean.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "app/IZENTCommon.h"
#include "app/Log.h"
#include "app/Paths.h"
#include "beans/Data2Json.h"
#include "beans/PlistFile.h"

namespace kelvo {

namespace {

// Record numbers must fit the int32 id, so a save that would need 2147483648 is refused.
constexpr long long kLargestNumber = std::numeric_limits<int32_t>::max();

// Keeps empty parts, e.g. "a:b:" gives "a", "b" and "", and "" gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The text a record must contain to match "name:value": the member exactly as the
// writer writes it, so a value cannot match across member boundaries. None when the
// condition is not exactly two parts.
std::optional<std::string> conditionPattern(const std::string& condition) {
    // A value that itself contains ':' splits into three parts and so cannot be queried.
    auto parts = split(condition, ':');
    if (parts.size() != 2) {
        return std::nullopt;
    }
    return Data2Json::quote(parts[0]) + ":" + Data2Json::quote(parts[1]);
}

// The highest record number handed out: "count", or a stored record number above it
// (a store whose "count" was lowered or lost must not hand out a number in use).
long long highestNumber(const Json& store) {
    // For example, a store with "count" "3" and a record keyed "7" gives 7, so the next new number
    // is 8.
    long long highest = 0;
    for (const auto& [key, value] : store.items()) {
        const std::string& text = key == "count" ? value.get_ref<const std::string&>() : key;
        highest = std::max<long long>(highest, BeanField::readInt32(text));
    }
    return highest;
}

bool isRecord(const std::string& text) {
    // Parsing with exceptions off marks bad text as discarded instead of throwing; a JSON array or
    // number is not a record.
    Json parsed = Json::parse(text, nullptr, false);
    return !parsed.is_discarded() && parsed.is_object();
}

// The records that are JSON objects, in ascending record number.
std::vector<std::pair<int32_t, std::string>> recordsInOrder(const Json& store) {
    // The store is an insertion-ordered dictionary, so keys can come in any order, e.g. "10"
    // before "2". The numeric sort fixes this, and being stable keeps store order among equal
    // numbers.
    std::vector<std::pair<int32_t, std::string>> records;
    for (const auto& [key, value] : store.items()) {
        if (key != "count" && isRecord(value.get_ref<const std::string&>())) {
            records.emplace_back(BeanField::readInt32(key), value.get<std::string>());
        }
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return records;
}

// "{"id":"n",[pid]..." with the bean's JSON form, whose own "id" is the record number too.
std::string recordFor(const BaseBean& bean, long long number, bool withPid) {
    Json dict = Data2Json::bean2Dict(bean);
    dict["id"] = std::to_string(number);
    std::string form = Data2Json::dict2Json(dict);
    // For number 5 and pid 2 the record starts {"id":"5","pid":"2", and then takes the bean's form
    // without its opening brace. That form always holds at least "id", so a member always follows
    // the comma.
    std::string record = "{\"id\":\"" + std::to_string(number) + "\",";
    const BeanField* pid = bean.field("pid");
    if (withPid && pid &&
        (pid->kind() == BeanField::Kind::Int || pid->kind() == BeanField::Kind::Long)) {
        record += "\"pid\":\"" + pid->format(bean) + "\",";
    }
    return record + form.substr(1);
}

}  // namespace

// The default store folder is "data" inside the document folder.
BaseBean::BaseBean() : BaseBean(IZENTCommon::documentFolder() + "/data") {}

BaseBean::BaseBean(std::string storeFolder) : dataBasePath(std::move(storeFolder)) {
    // A folder that cannot be made is only logged; the bean is still constructed.
    init();
}

bool BaseBean::init() {
    std::string error;
    if (!Paths::ensureFolder(dataBasePath, &error)) {
        Log::line(error);
        return false;
    }
    return true;
}

const BeanField* BaseBean::field(const std::string& name) const {
    // "id" is not among fields(), so one static descriptor answers for it and wins over any field
    // of that name.
    static const BeanField idField = BeanField::int32("id", &BaseBean::id);
    if (name == "id") {
        return &idField;
    }
    for (const auto& field : fields()) {
        if (field.name() == name) {
            return &field;
        }
    }
    return nullptr;
}

std::string BaseBean::toJson() const {
    return Data2Json::bean2Json(*this);
}

std::shared_ptr<BaseBean> BaseBean::toBean(const std::string& json) const {
    return Data2Json::json2Bean(json, *this);
}

BaseBean::List BaseBean::toArray(const std::string& json) const {
    return Data2Json::json2Array(json, *this);
}

std::string BaseBean::storePath() const {
    return dataBasePath + "/" + className() + ".plist";
}

std::optional<BaseBean::Store> BaseBean::loadfromfile() const {
    // A missing file and an unreadable one both give no store; only the unreadable one is logged.
    auto content = PlistFile::read(storePath());
    if (!content) {
        if (Paths::exists(storePath())) {
            Log::line("bean store unreadable, taken as empty: " + storePath());
        }
        return std::nullopt;
    }
    if (!content->is_object()) {
        Log::line("bean store is not one dictionary, taken as empty: " + storePath());
        return std::nullopt;
    }
    // Non-text values are turned into text, so every value of a returned store is a string, which
    // later get_ref<const std::string&> calls rely on.
    for (auto& [key, value] : content->items()) {
        if (!value.is_string()) {
            value = Data2Json::valueText(value);
        }
    }
    return content;
}

bool BaseBean::writetofile(const Store& store) const {
    if (!PlistFile::write(storePath(), store)) {
        Log::line("bean store not written, old file kept: " + storePath());
        return false;
    }
    return true;
}

BaseBean::Store BaseBean::readStore() const {
    // An absent or damaged store counts as empty, so the next write replaces a damaged file.
    return loadfromfile().value_or(Json::object());
}

bool BaseBean::save() {
    willWrite();
    Store store = readStore();
    long long highest = highestNumber(store);
    // For example, with "count" "3" a new bean (id 0) gets 4. A bean with id 7 keeps 7 and its old
    // record is replaced, and "count" becomes max(3, 7) = 7.
    long long number = highest + 1;
    if (id > 0) {
        store.erase(std::to_string(id));
        number = id;
    }
    // The check comes before id is assigned, so a refused save leaves the bean's id unchanged.
    if (number > kLargestNumber) {
        Log::line("bean store full, record not saved: " + storePath());
        return false;
    }
    id = static_cast<int32_t>(number);
    store["count"] = std::to_string(std::max(highest, number));
    store[std::to_string(number)] = recordFor(*this, number, false);
    return writetofile(store);
}

bool BaseBean::update() {
    willWrite();
    Store store = readStore();
    std::string key = std::to_string(id);
    // Only an existing record is overwritten; a bean whose number is not in the store is not
    // added, and the file is left untouched.
    if (!store.contains(key)) {
        return false;
    }
    store[key] = recordFor(*this, id, false);
    return writetofile(store);
}

std::shared_ptr<BaseBean> BaseBean::get() const {
    Store store = readStore();
    auto found = store.find(std::to_string(id));
    if (found == store.end()) {
        return nullptr;
    }
    // the record number is put in front in place of the record's opening brace; a record
    // that is not a JSON object is not a record
    const std::string& record = found->get_ref<const std::string&>();
    if (!isRecord(record)) {
        return nullptr;
    }
    // The text after the first brace is joined to a new "id" member. For "{}" and id 5 this gives
    // {"id":"5"}; otherwise it gives {"id":"5", followed by the rest.
    std::string rest = record.substr(record.find('{') + 1);
    auto first = rest.find_first_not_of(" \t\r\n");
    bool noMembers = first != std::string::npos && rest[first] == '}';
    return toBean("{\"id\":\"" + std::to_string(id) + "\"" + (noMembers ? "" : ",") + rest);
}

bool BaseBean::del() {
    Store store = readStore();
    // "count" is not lowered, so a deleted number is not handed out again by save().
    if (store.erase(std::to_string(id)) == 0) {
        return false;
    }
    return writetofile(store);
}

bool BaseBean::delAll() {
    // "count" goes too, so numbering starts again at 1.
    return writetofile(Json::object());
}

BaseBean::List BaseBean::list() const {
    List beans;
    // Only records that parse as JSON objects are listed, in ascending number.
    for (const auto& [number, record] : recordsInOrder(readStore())) {
        beans.push_back(toBean(record));
    }
    return beans;
}

BaseBean::Store BaseBean::listWithDictionary() const {
    Store store = readStore();
    // Unlike list(), this keeps records that are not JSON objects, as their raw texts.
    store.erase("count");
    return store;
}

bool BaseBean::saveAll(const List& beans) {
    Store store = readStore();
    std::set<long long> given;
    for (const auto& bean : beans) {
        if (bean && bean->id >= 1) {
            given.insert(bean->id);
        }
    }
    // new records take numbers above every number in use, never one a bean of the list names
    long long highest = highestNumber(store);
    for (const auto& bean : beans) {
        if (!bean) {
            continue;
        }
        long long number = bean->id;
        if (number < 1) {
            do {
                // Example: highest 3 and beans with ids 0, 4 and 0. The first bean skips 4, which
                // the list names, and takes 5; the second keeps 4; the third takes 6. "count"
                // becomes "6".
                number = ++highest;
            } while (given.count(number) != 0);
        }
        highest = std::max(highest, number);
        if (highest > kLargestNumber) {
            Log::line("bean store full, records not saved: " + storePath());
            return false;
        }
        // Here each record also carries "pid" when the bean has an int or long pid field.
        store[std::to_string(number)] = recordFor(*bean, number, true);
    }
    store["count"] = std::to_string(highest);
    return writetofile(store);
}

bool BaseBean::saveAllReplace(const List& beans) {
    // Starts from an empty store, so every record not in the list is gone once the write succeeds.
    Store store = Json::object();
    std::set<long long> given;
    for (const auto& bean : beans) {
        if (bean && bean->id >= 1) {
            given.insert(bean->id);
        }
    }
    // Spare numbers start above both the list length and the largest id named in the list, so they
    // cannot collide with a position or a named id.
    long long spare = std::max<long long>(static_cast<long long>(beans.size()),
                                          given.empty() ? 0 : *given.rbegin());
    long long highest = 0;
    long long position = 0;
    for (const auto& bean : beans) {
        // A null bean still uses up its position, so later beans keep position-based numbers.
        ++position;
        if (!bean) {
            continue;
        }
        // Example: beans with ids 0, 1 and 0 give spare 3. The first bean's position 1 is named by
        // the second, so it takes 4; the second keeps 1; the third takes position 3. "count"
        // becomes "4".
        long long number = bean->id >= 1 ? bean->id : position;
        // a position named by another bean of the list goes to a spare number instead
        if (bean->id < 1 && given.count(position) != 0) {
            number = ++spare;
        }
        highest = std::max(highest, number);
        if (highest > kLargestNumber) {
            Log::line("bean store full, records not saved: " + storePath());
            return false;
        }
        store[std::to_string(number)] = recordFor(*bean, number, false);
    }
    store["count"] = std::to_string(highest);
    return writetofile(store);
}

std::optional<std::vector<std::string>> BaseBean::getJsonWithJson(const std::string& query) const {
    std::vector<std::string> patterns;
    // Conditions are separated by ';' and all of them must match. A single malformed one,
    // including the empty query, gives no result, which differs from an empty list meaning no
    // record matched.
    for (const auto& condition : split(query, ';')) {
        auto pattern = conditionPattern(condition);
        if (!pattern) {
            return std::nullopt;
        }
        patterns.push_back(*pattern);
    }
    std::vector<std::string> matches;
    for (const auto& entry : recordsInOrder(readStore())) {
        // a named variable, not a structured binding: clang 14 cannot capture those
        const std::string& record = entry.second;
        bool all = std::all_of(patterns.begin(), patterns.end(), [&](const std::string& p) {
            return record.find(p) != std::string::npos;
        });
        if (all) {
            matches.push_back(record);
        }
    }
    return matches;
}

std::optional<BaseBean::List> BaseBean::getBeanWithJson(const std::string& query) const {
    auto records = getJsonWithJson(query);
    // A malformed query and one that matches nothing both give no result.
    if (!records || records->empty()) {
        return std::nullopt;
    }
    List beans;
    for (const auto& record : *records) {
        beans.push_back(toBean(record));
    }
    return beans;
}

bool BaseBean::delAllWithJson(const std::string& condition) {
    // Only one condition is taken here; a ';' stays part of the value rather than splitting it.
    auto pattern = conditionPattern(condition);
    if (!pattern) {
        return false;
    }
    Store store = readStore();
    bool removed = false;
    for (auto it = store.begin(); it != store.end();) {
        if (it.key() != "count" &&
            it->get_ref<const std::string&>().find(*pattern) != std::string::npos) {
            // erase returns the next iterator, so the loop does not advance after removing an
            // entry.
            it = store.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    // Nothing is written when nothing matched, and the result is then false.
    return removed && writetofile(store);
}

}  // namespace kelvo
