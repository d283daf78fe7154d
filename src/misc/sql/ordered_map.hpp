#pragma once
// A map that keeps insertion order: inserting an existing key keeps its position and replaces its value;
// erasing keeps the order of the rest. Lookups are linear: catalogues and schemas are small.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace velmor::sql {

template <typename K, typename V>
class OrderedMap {
public:
  using Entry = std::pair<K, V>;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const Entry& at_position(std::size_t i) const { return entries_[i]; }

  template <typename Key>
  const V* find(const Key& key) const {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    return it == entries_.end() ? nullptr : &it->second;
  }
  template <typename Key>
  bool contains(const Key& key) const {
    return find(key) != nullptr;
  }

  void insert(K key, V value) {
    for (auto& e : entries_)
      if (e.first == key) {
        e.second = std::move(value);
        return;
      }
    entries_.emplace_back(std::move(key), std::move(value));
  }

  // Appends without looking for the key: for callers that know it is new (a large map built in one pass).
  void append_new(K key, V value) { entries_.emplace_back(std::move(key), std::move(value)); }

  template <typename Key>
  bool erase(const Key& key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
  }

  bool operator==(const OrderedMap&) const = default;

private:
  std::vector<Entry> entries_;
};

}  // namespace velmor::sql
