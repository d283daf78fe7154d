// Subscribers: taking the oldest unread sample out of shared memory, checking every number on the way.

#include <cstring>
#include <vector>

#include "misc/ipc/futex.hpp"
#include "misc/ipc/service_state.hpp"

namespace velmor::misc::ipc::transport {

using detail::LockGuard;

namespace detail {
namespace {

// A publisher's data segment as we mapped it, with its shape read once and checked against the mapping.
struct MappedSegment {
  // The publisher's place, its generation and the epoch together name a segment; segment_for
  // reuses a mapping only when all three match.
  std::uint32_t publisher = 0;
  std::uint64_t publisher_generation = 0;
  std::uint64_t epoch = 0;
  std::uint64_t chunk_size = 0;
  std::uint32_t chunk_count = 0;
  std::uint32_t header_area = 0;
  shm::Mapping mapping;
};

// Header areas are multiples of 8, so rounding the largest header up adds at most 7 bytes, and the
// extra 8 leaves room for that.
constexpr std::uint32_t kMaxHeaderArea = layout::kMaxHeaderSize + 8;

}  // namespace

// The part of a subscriber that lives in this process. The slot says which place it holds, and the
// generation tells whether that place is still its own after others may have reused it.
struct SubscriberState {
  std::shared_ptr<ServiceState> service;
  std::uint32_t slot = 0;
  std::uint64_t generation = 0;
  std::vector<MappedSegment> mapped;
  bool removed = false;

  ~SubscriberState();
  std::optional<std::uint32_t> oldest_queue();
  // The pointer refers into `mapped`, so it holds only until that vector next grows or shrinks.
  MappedSegment* segment_for(std::uint32_t publisher, std::uint64_t epoch);
  std::optional<ReceivedSample> copy_out(std::uint32_t publisher, const layout::Entry& entry);
  void forget_stale_segments();
};

// The publisher whose queue holds the sample that was sent first; queues that make no sense are emptied.
std::optional<std::uint32_t> SubscriberState::oldest_queue() {
  // The caller holds the service lock. Each queue has its oldest entry in front, so comparing the
  // first entries is enough: fronts numbered 7, 4 and 9 give the publisher with 4. On equal
  // numbers the lower place wins.
  auto& shared = *service->shared;
  std::optional<std::uint32_t> best;
  std::uint64_t best_seq = 0;
  for (std::uint32_t p = 0; p < layout::kCapacity; ++p) {
    auto& queue = shared.queues[p][slot];
    if (queue.count == 0) continue;
    auto state = shared.publishers[p].port.state;
    // The count is shared data, so it is bounded before entries are read; the shift in receive()
    // relies on this bound too.
    if (queue.count > service->settings.subscriber_buffer_size ||
        (state != layout::kActive && state != layout::kDraining)) {
      queue.count = 0;
      continue;
    }
    std::uint64_t seq = queue.entries[0].seq;
    if (!best || seq < best_seq) {
      best = p;
      best_seq = seq;
    }
  }
  return best;
}

MappedSegment* SubscriberState::segment_for(std::uint32_t publisher, std::uint64_t epoch) {
  // The generation is compared as well because a new publisher in the same place could use an
  // epoch that an earlier one had.
  std::uint64_t current = service->shared->publishers[publisher].port.generation;
  for (auto& m : mapped)
    if (m.publisher == publisher && m.epoch == epoch && m.publisher_generation == current) return &m;
  auto object = shm::Object::open(service->data_name(publisher, epoch), false);
  if (!object) return nullptr;
  auto size = object->size();
  // The object must be long enough for the header that is copied out below.
  if (!size || *size < layout::kDataHeaderSize) return nullptr;
  auto mapping = shm::Mapping::map(*object, *size, false);
  if (!mapping) return nullptr;
  layout::DataHeader head;
  // Checks and later address arithmetic both use this private copy, so a publisher that rewrites
  // its header meanwhile cannot change numbers already checked.
  std::memcpy(&head, mapping->data(), sizeof head);
  // Each number is bounded before it takes part in arithmetic, so nothing below can overflow.
  if (head.magic != layout::kDataMagic || head.epoch != epoch || head.chunk_size > layout::kMaxSliceLen ||
      head.chunk_count == 0 || head.chunk_count > layout::kMaxChunks || head.header_area % 8 != 0 ||
      head.header_area > kMaxHeaderArea || head.header_area < service->settings.user_header_type.size)
    return nullptr;
  // With 4 chunks, a header area of 16 and a chunk size of 4096, the object must hold 4 * 4112 =
  // 16448 bytes after its own header.
  if (layout::kDataHeaderSize + head.chunk_count * (head.header_area + head.chunk_size) > *size) return nullptr;
  // The mapping outlives `object`, whose descriptor closes on return.
  mapped.push_back(
      {publisher, current, epoch, head.chunk_size, head.chunk_count, head.header_area, std::move(*mapping)});
  return &mapped.back();
}

std::optional<ReceivedSample> SubscriberState::copy_out(std::uint32_t publisher, const layout::Entry& entry) {
  MappedSegment* seg = segment_for(publisher, entry.epoch);
  // With the segment's shape already checked against the mapping, these two bounds keep the whole
  // read inside it. An entry that breaks them yields no sample.
  if (!seg || entry.chunk >= seg->chunk_count || entry.length > seg->chunk_size) return std::nullopt;
  const std::uint8_t* chunk =
      seg->mapping.data() + layout::kDataHeaderSize + entry.chunk * (seg->header_area + seg->chunk_size);
  ReceivedSample sample;
  std::size_t header_size = service->settings.user_header_type.size;
  // Only the header's real size is copied; the rest of the header area is padding in front of the
  // payload.
  sample.header_.assign(chunk, chunk + header_size);
  sample.payload_.assign(chunk + seg->header_area, chunk + seg->header_area + entry.length);
  return sample;
}

// Unmaps segments that their publisher has given up.
void SubscriberState::forget_stale_segments() {
  // Needs the service lock, as it reads publisher records. A mapping stays only while its
  // publisher is active or draining, has the same generation and still lists the epoch.
  auto& shared = *service->shared;
  std::erase_if(mapped, [&](const MappedSegment& m) {
    const auto& record = shared.publishers[m.publisher];
    bool present = record.port.state == layout::kActive || record.port.state == layout::kDraining;
    if (!present || record.port.generation != m.publisher_generation) return true;
    for (const auto& segment : record.segments)
      if (segment.epoch == m.epoch) return false;
    return true;
  });
}

SubscriberState::~SubscriberState() {
  mapped.clear();
  LockGuard guard(*service);
  // A place that was taken back may belong to someone else by now, so it is released only if the
  // generation still matches.
  if (guard.locked() && service->owns(service->shared->subscribers[slot], generation)) {
    service->release_subscriber(slot);
    service->release_drained();
  }
}

}  // namespace detail

Result<Subscriber> Service::create_subscriber() {
  // Declared before the guard, so that on an early return the guard goes first and the state's
  // destructor does not meet a lock held by this very call.
  auto state = std::make_shared<detail::SubscriberState>();
  state->service = state_;
  LockGuard guard(*state_);
  if (!guard.locked()) return guard.error().context("cannot create a subscriber");
  if (!state_->owns_node()) return Error("cannot create a subscriber: this node's place was taken back");
  auto& shared = *state_->shared;
  std::uint32_t slot =
      state_->free_place(state_->settings.max_subscribers, [&](std::uint32_t i) { return shared.subscribers[i]; });
  if (slot == layout::kCapacity)
    return Error::format("cannot create a subscriber: all {} places are taken", state_->settings.max_subscribers);
  // No history: whatever a former holder of the place left unread is not ours.
  for (auto& row : shared.queues) row[slot].count = 0;
  // The new generation makes any earlier holder of this place fail its ownership check.
  shared.subscribers[slot] = {layout::kActive, state_->node_slot, state_->node_generation, state_->next_generation()};
  state->slot = slot;
  state->generation = shared.subscribers[slot].generation;
  return Subscriber(std::move(state));
}

Result<std::optional<ReceivedSample>> Subscriber::receive() {
  auto& st = *state_;
  if (st.removed) return Error("the subscriber's place was taken back by the service");
  LockGuard guard(*st.service);
  // A busy lock is no error: the caller gets no sample and may simply try again.
  if (guard.outcome() == LockOutcome::timed_out) return std::optional<ReceivedSample>();
  if (!guard.locked()) return guard.error();
  auto& shared = *st.service->shared;
  if (!st.service->owns(shared.subscribers[st.slot], st.generation)) {
    // Remembered, so later calls fail without taking the lock.
    st.removed = true;
    return Error("the subscriber's place was taken back by the service");
  }
  std::optional<ReceivedSample> sample;
  // Every queue is emptied in at most kCapacity * kMaxBuffer steps, even when all its entries are bad.
  for (std::uint32_t step = 0; step < layout::kCapacity * layout::kMaxBuffer && !sample; ++step) {
    auto publisher = st.oldest_queue();
    if (!publisher) break;
    auto& queue = shared.queues[*publisher][st.slot];
    layout::Entry entry = queue.entries[0];
    // oldest_queue() left the count between 1 and the buffer size. A count of 2 moves one entry
    // forward; a count of 1 moves nothing.
    std::memmove(&queue.entries[0], &queue.entries[1], (queue.count - 1) * sizeof(layout::Entry));
    --queue.count;
    sample = st.copy_out(*publisher, entry);  // a sample that fails its checks is dropped
    // Done after the copy, because segment_for still needs the publisher's record. A draining
    // publisher keeps its place until its last unread sample has been taken.
    if (shared.publishers[*publisher].port.state == layout::kDraining && !st.service->has_unread(*publisher))
      st.service->release_publisher(*publisher);
  }
  st.forget_stale_segments();
  return sample;
}

// Tells only what receive() has found out; it does not look at the shared place itself.
bool Subscriber::removed() const { return state_->removed; }

std::uint32_t Subscriber::wake_count() const {
  return state_->service->shared->wake[state_->slot].load(std::memory_order_acquire);
}

// If wake_count() gave 5 and a send raised the counter to 6 before this call, the values differ
// and the wait ends at once, so no wake-up is lost.
void Subscriber::wait(std::uint32_t seen, std::chrono::milliseconds limit) const {
  futex_wait(state_->service->shared->wake[state_->slot], seen, limit);
}

std::function<void()> Subscriber::nudger() const {
  // A weak pointer lets the nudger outlive the subscriber without keeping its place taken;
  // afterwards a call does nothing.
  std::weak_ptr<detail::SubscriberState> weak = state_;
  return [weak] {
    if (auto state = weak.lock()) futex_bump_and_wake(state->service->shared->wake[state->slot]);
  };
}

Subscriber::~Subscriber() = default;

}  // namespace velmor::misc::ipc::transport
