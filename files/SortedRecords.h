#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "app/Value.h"
#include "files/SortKeys.h"

namespace kelvo {

// A folder's records in the order they are shown. The records themselves are kept once, in
// the service's order, and shared by every copy; a copy, a new order and a sort only make
// the list of positions. The keys a sort code reads are read from the records the first time
// the code is used and kept with them, so sorting the same folder again (another code, a turn
// of the device) takes time in proportion to its size and reads no record again. Not
// thread-safe: the screens use it on the main thread.
class SortedRecords {
  public:
    class Iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Json;
        using difference_type = std::ptrdiff_t;
        using pointer = const Json*;
        using reference = const Json&;

        Iterator() = default;
        Iterator(const SortedRecords* list, std::size_t at) : list_(list), at_(at) {}
        reference operator*() const { return (*list_)[at_]; }
        pointer operator->() const { return &(*list_)[at_]; }
        reference operator[](difference_type n) const { return (*list_)[at_ + n]; }
        Iterator& operator++() { return ++at_, *this; }
        Iterator operator++(int) { return Iterator(list_, at_++); }
        Iterator& operator--() { return --at_, *this; }
        Iterator operator--(int) { return Iterator(list_, at_--); }
        Iterator& operator+=(difference_type n) { return at_ += n, *this; }
        Iterator& operator-=(difference_type n) { return at_ -= n, *this; }
        Iterator operator+(difference_type n) const { return Iterator(list_, at_ + n); }
        friend Iterator operator+(difference_type n, Iterator it) { return it + n; }
        Iterator operator-(difference_type n) const { return Iterator(list_, at_ - n); }
        difference_type operator-(const Iterator& other) const {
            return static_cast<difference_type>(at_) - static_cast<difference_type>(other.at_);
        }
        auto operator<=>(const Iterator& other) const { return at_ <=> other.at_; }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

      private:
        const SortedRecords* list_ = nullptr;
        std::size_t at_ = 0;
    };

    SortedRecords();
    // The records in the service's order. A list of any other value than records is kept as
    // it is: SortOrder reads a missing field as "" or 0.
    SortedRecords(std::vector<Json> records);
    SortedRecords(std::initializer_list<Json> records);
    // The elements of a JSON array; anything else gives no records.
    static SortedRecords fromJson(const Json& list);

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    // The record shown at `index`.
    const Json& operator[](std::size_t index) const { return (*shared_->records)[order_[index]]; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, order_.size()); }

    // The records in the service's order.
    const std::vector<Json>& records() const { return *shared_->records; }
    // The records in the order shown, as a JSON array.
    Json toJson() const;
    // Whether both hold the same records (one listing), whatever their orders.
    bool sameRecords(const SortedRecords& other) const { return shared_ == other.shared_; }

    // Puts the records in the order of the sort code (SortOrder::reSort's order).
    void sortBy(int code);
    // A copy in that order.
    SortedRecords sorted(int code) const;
    // A copy showing only the records `keep` takes, in this order (a later sort shows them
    // all again).
    SortedRecords keeping(const std::function<bool(const Json&)>& keep) const;

  private:
    struct Shared {
        std::shared_ptr<const std::vector<Json>> records;
        // what the sorts so far read
        std::unique_ptr<SortKeys> keys;
    };

    std::shared_ptr<Shared> shared_;
    std::vector<std::size_t> order_;
};

}  // namespace kelvo
