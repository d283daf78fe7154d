#include "tui/kit/cell.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmor::kit::detail {
namespace {

// Append-only: an id, once handed out, names the same text for the rest of the process. The size is capped so
// that a flood of distinct clusters cannot grow memory without bound.
constexpr std::size_t CHUNK = 256;
constexpr std::size_t CHUNKS = 256;

struct InternTable {
  std::mutex mutex;
  std::unordered_map<std::string_view, std::uint32_t> ids;
  std::array<std::atomic<std::string*>, CHUNKS> chunks{};
  std::uint32_t count = 0;
};

InternTable& table() {
  static InternTable* t = new InternTable;  // never destroyed: cells may be read during static destruction
  return *t;
}

}  // namespace

bool intern_symbol(std::string_view symbol, std::uint32_t& id) {
  InternTable& t = table();
  std::lock_guard lock(t.mutex);
  if (auto it = t.ids.find(symbol); it != t.ids.end()) {
    id = it->second;
    return true;
  }
  if (t.count == CHUNK * CHUNKS) return false;
  std::size_t chunk = t.count / CHUNK;
  std::string* slots = t.chunks[chunk].load(std::memory_order_relaxed);
  if (!slots) {
    slots = new std::string[CHUNK];
    t.chunks[chunk].store(slots, std::memory_order_release);
  }
  std::string& slot = slots[t.count % CHUNK];
  slot.assign(symbol);
  id = t.count++;
  t.ids.emplace(std::string_view(slot), id);
  return true;
}

std::string_view interned_symbol(std::uint32_t id) {
  if (id >= CHUNK * CHUNKS) return {};
  std::string* slots = table().chunks[id / CHUNK].load(std::memory_order_acquire);
  return slots ? std::string_view(slots[id % CHUNK]) : std::string_view();
}

}  // namespace velmor::kit::detail
