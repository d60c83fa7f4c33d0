#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Value.h"
#include "beans/BeanField.h"

namespace kelvo {

// A record class whose fields map to a JSON object of texts and whose instances are kept
// as numbered records in a per-class store: "<ClassName>.plist" in `dataBasePath`, one
// dictionary of texts with "count" and "<number>" -> record text. Every store operation
// reads the file afresh and writes it whole and atomically; nothing is cached. An absent,
// unreadable or corrupt store reads as empty. Used on the main thread only.
class BaseBean {
  public:
    using Store = Json;  // an object of texts
    using List = std::vector<std::shared_ptr<BaseBean>>;

    // The store folder is "<document folder>/data" as the document folder is now.
    BaseBean();
    virtual ~BaseBean() = default;
    BaseBean(const BaseBean&) = default;
    BaseBean& operator=(const BaseBean&) = default;

    virtual std::string className() const = 0;
    // The class's own fields in declaration order ("id" is not among them).
    virtual const std::vector<BeanField>& fields() const = 0;
    // A new bean of the receiver's class.
    virtual std::shared_ptr<BaseBean> make() const = 0;

    // Creates the store folder with its missing parents; a failure is logged and reported.
    bool init();
    // The field of that name ("id" included), or null.
    const BeanField* field(const std::string& name) const;

    std::string toJson() const;
    std::shared_ptr<BaseBean> toBean(const std::string& json) const;
    List toArray(const std::string& json) const;

    std::string storePath() const;
    // None when the store is absent, unreadable or not one dictionary.
    std::optional<Store> loadfromfile() const;
    // Replaces the store atomically; false (old file kept, failure logged) when it fails.
    bool writetofile(const Store& store) const;

    // Stores the bean as a new record (id 0) or as record `id`, and sets `id`.
    bool save();
    // Replaces the bean's record when the store has one; otherwise leaves the store alone.
    bool update();
    bool update2() { return update(); }
    // The stored record with the bean's id, as a new bean.
    std::shared_ptr<BaseBean> get() const;
    bool del();
    bool delAll();
    // Every record as a new bean, in ascending record number.
    List list() const;
    Store listWithDictionary() const;
    // Adds or replaces several records; the beans' own ids are not changed.
    bool saveAll(const List& beans);
    // Replaces the whole store by the given beans.
    bool saveAllReplace(const List& beans);

    // A query is "name:value" conditions joined by ";". None when a condition is malformed.
    std::optional<std::vector<std::string>> getJsonWithJson(const std::string& query) const;
    std::optional<List> getBeanWithJson(const std::string& query) const;
    // Removes the records matching one "name:value" condition.
    bool delAllWithJson(const std::string& condition);

    int32_t id = 0;
    std::string dataBasePath;

  protected:
    // For beans kept in a fixed folder whatever the document folder is.
    explicit BaseBean(std::string storeFolder);
    // Runs before save() and update() write the bean's record: a bean that keeps a field
    // elsewhere (a password) stores it here.
    virtual void willWrite() {}

  private:
    Store readStore() const;
    std::string recordText(int32_t number) const;
};

}  // namespace kelvo
