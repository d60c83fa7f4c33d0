/*
 * Keeps one shared, unchanging vector of records and, per copy, a vector of positions into it;
 * indexing, iteration and toJson all read records through those positions. A sort builds or
 * refreshes the shared SortKeys and then replaces only the positions, so copies made by sorted or
 * keeping reuse both the records and the keys.
 */
#include "files/SortedRecords.h"

#include <numeric>

#include "files/SortOrder.h"

namespace kelvo {

SortedRecords::SortedRecords() : SortedRecords(std::vector<Json>()) {}

SortedRecords::SortedRecords(std::vector<Json> records)
    : shared_(std::make_shared<Shared>()), order_(records.size()) {
    // Starts in the service's order: for three records the positions are 0, 1, 2.
    std::iota(order_.begin(), order_.end(), std::size_t{0});
    shared_->records = std::make_shared<const std::vector<Json>>(std::move(records));
}

SortedRecords::SortedRecords(std::initializer_list<Json> records)
    : SortedRecords(std::vector<Json>(records)) {}

SortedRecords SortedRecords::fromJson(const Json& list) {
    if (!list.is_array()) {
        return {};
    }
    return SortedRecords(std::vector<Json>(list.begin(), list.end()));
}

Json SortedRecords::toJson() const {
    Json list = Json::array();
    list.get_ref<Json::array_t&>().reserve(size());
    for (const Json& record : *this) {
        list.push_back(record);
    }
    return list;
}

void SortedRecords::sortBy(int code) {
    // The keys live in the shared state, so a sort on one copy also fills them for every copy of
    // the same records.
    if (!shared_->keys) {
        shared_->keys = std::make_unique<SortKeys>(*shared_->records, code);
    } else {
        shared_->keys->readFor(*shared_->records, code);
    }
    order_ = SortOrder::order(*shared_->keys, code);
}

SortedRecords SortedRecords::sorted(int code) const {
    SortedRecords copy = *this;
    copy.sortBy(code);
    return copy;
}

SortedRecords SortedRecords::keeping(const std::function<bool(const Json&)>& keep) const {
    SortedRecords copy = *this;
    copy.order_.clear();
    for (std::size_t at : order_) {
        // Positions are tested in this copy's order, so the kept ones stay in it.
        if (keep((*shared_->records)[at])) {
            copy.order_.push_back(at);
        }
    }
    return copy;
}

}  // namespace kelvo
