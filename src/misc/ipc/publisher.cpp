// Publishers: data segments that grow, loans, and delivery into every subscriber's queue.

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <vector>

#include "misc/ipc/futex.hpp"
#include "misc/ipc/names.hpp"
#include "misc/ipc/service_state.hpp"

namespace velmor::misc::ipc::transport {

using detail::LockGuard;

namespace detail {

struct ChunkRef {
  std::uint32_t segment = 0;
  std::uint32_t chunk = 0;
  bool operator==(const ChunkRef&) const = default;
};

struct DataSegment {
  std::uint64_t epoch = 0;  // 0: unused
  std::uint64_t chunk_size = 0;
  std::uint32_t chunk_count = 0;
  std::uint32_t header_area = 0;
  shm::Object object;
  shm::Mapping mapping;

  std::uint64_t stride() const { return header_area + chunk_size; }
  std::uint64_t offset(std::uint32_t chunk) const { return layout::kDataHeaderSize + chunk * stride(); }
};

struct PublisherState {
  std::shared_ptr<ServiceState> service;
  std::uint32_t slot = 0;
  std::uint64_t generation = 0;
  PublisherOptions options;
  DataSegment segments[layout::kSegmentSlots];
  std::uint32_t current = 0;
  std::vector<ChunkRef> loans;
  bool removed = false;

  ~PublisherState();
  std::uint32_t header_area() const {
    return static_cast<std::uint32_t>((service->settings.user_header_type.size + 7) / 8 * 8);
  }
  std::uint32_t chunk_count(std::uint64_t chunk_size) const;
  bool loaned(std::uint32_t segment) const {
    return std::any_of(loans.begin(), loans.end(), [&](ChunkRef ref) { return ref.segment == segment; });
  }
  Status check_owned(LockGuard& guard);

  // The following need the lock. A chunk is in use while it is on loan or any queue still holds it: samples
  // may go to some subscribers only, so an unread one can be older than many sent after it.
  template <typename F>
  void each_unread(F f);
  bool segment_in_use(std::uint32_t segment);
  std::optional<std::uint32_t> free_chunk();
  void give_up_unread(std::uint64_t epoch, std::optional<std::uint32_t> chunk);
  std::optional<std::uint32_t> free_segment_slot();
  Status add_segment(std::uint64_t chunk_size);
  void drop_unused_segments();
};

// Enough chunks for every queue place and every loan, so that no unread sample needs to give way; segments of
// very large chunks have fewer, down to one queue's worth and the loans.
std::uint32_t PublisherState::chunk_count(std::uint64_t chunk_size) const {
  const auto& s = service->settings;
  std::uint64_t fewest = s.subscriber_buffer_size + options.max_loans;
  std::uint64_t most = std::uint64_t{s.max_subscribers} * s.subscriber_buffer_size + options.max_loans;
  std::uint64_t budget = layout::kChunkBudget / std::max<std::uint64_t>(chunk_size, 1);
  return static_cast<std::uint32_t>(std::clamp(budget, fewest, most));
}

Status PublisherState::check_owned(LockGuard& guard) {
  if (!guard.locked()) return guard.error();
  if (!service->owns(service->shared->publishers[slot].port, generation)) {
    removed = true;
    return Error("the publisher's place was taken back by the service");
  }
  return ok_status();
}

// Calls f(entry) for every unread sample of this publisher in any queue.
template <typename F>
void PublisherState::each_unread(F f) {
  std::uint32_t buffer = service->settings.subscriber_buffer_size;
  for (auto& queue : service->shared->queues[slot]) {
    if (queue.count > buffer) queue.count = 0;
    for (std::uint32_t i = 0; i < queue.count; ++i) f(queue.entries[i]);
  }
}

bool PublisherState::segment_in_use(std::uint32_t segment) {
  if (loaned(segment)) return true;
  bool unread = false;
  each_unread([&](const layout::Entry& e) { unread = unread || e.epoch == segments[segment].epoch; });
  return unread;
}

// A chunk of the current segment that nobody reads or writes. When unread samples hold every one, the chunk of
// the oldest of them is given up: its readers lose that sample, as when their queue overflows.
std::optional<std::uint32_t> PublisherState::free_chunk() {
  const auto& seg = segments[current];
  constexpr std::uint64_t kLoaned = ~std::uint64_t{0};
  std::vector<std::uint64_t> newest(seg.chunk_count, 0);  // per chunk: 0 free, else its newest unread sample
  for (auto ref : loans)
    if (ref.segment == current && ref.chunk < seg.chunk_count) newest[ref.chunk] = kLoaned;
  each_unread([&](const layout::Entry& e) {
    if (e.epoch != seg.epoch || e.chunk >= seg.chunk_count || newest[e.chunk] == kLoaned) return;
    newest[e.chunk] = std::max({newest[e.chunk], e.seq, std::uint64_t{1}});
  });
  auto chosen = std::min_element(newest.begin(), newest.end());
  if (chosen == newest.end() || *chosen == kLoaned) return std::nullopt;
  auto chunk = static_cast<std::uint32_t>(chosen - newest.begin());
  if (*chosen != 0) give_up_unread(seg.epoch, chunk);
  return chunk;
}

// Takes the unread entries of a segment (or of one of its chunks) out of every queue.
void PublisherState::give_up_unread(std::uint64_t epoch, std::optional<std::uint32_t> chunk) {
  std::uint32_t buffer = service->settings.subscriber_buffer_size;
  for (auto& queue : service->shared->queues[slot]) {
    if (queue.count > buffer) queue.count = 0;
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < queue.count; ++i) {
      const layout::Entry e = queue.entries[i];
      if (e.epoch != epoch || (chunk && e.chunk != *chunk)) queue.entries[kept++] = e;
    }
    queue.count = kept;
  }
}

// A free place for a data segment; when all are held, the oldest segment without loans gives up its unread
// samples.
std::optional<std::uint32_t> PublisherState::free_segment_slot() {
  drop_unused_segments();
  std::optional<std::uint32_t> oldest;
  for (std::uint32_t i = 0; i < layout::kSegmentSlots; ++i) {
    if (segments[i].epoch == 0) return i;
    if (i != current && !loaned(i) && (!oldest || segments[i].epoch < segments[*oldest].epoch)) oldest = i;
  }
  if (!oldest) return std::nullopt;
  give_up_unread(segments[*oldest].epoch, std::nullopt);
  drop_unused_segments();
  return oldest;
}

// Makes a data segment of `chunk_size` the current one.
Status PublisherState::add_segment(std::uint64_t chunk_size) {
  auto slot_index = free_segment_slot();
  if (!slot_index) return Error("the publisher has too many samples on loan to grow");
  auto& record = service->shared->publishers[slot];
  std::uint64_t epoch = ++record.next_epoch;
  auto& seg = segments[*slot_index];
  seg.chunk_size = chunk_size;
  seg.chunk_count = chunk_count(chunk_size);
  seg.header_area = header_area();
  std::string name = service->data_name(slot, epoch);
  bool exists = false;
  auto object = shm::Object::create(name, &exists);
  if (!object && exists && shm::remove(name)) object = shm::Object::create(name);
  VELMOR_TRY(object);
  std::uint64_t total = seg.offset(seg.chunk_count);
  auto sized = object->resize(total);
  auto mapping = sized ? shm::Mapping::map(*object, total, true) : Result<shm::Mapping>(sized.error());
  if (!mapping) {
    (void)shm::remove(name);
    return std::move(mapping).error();
  }
  layout::DataHeader head{layout::kDataMagic, epoch, chunk_size, seg.chunk_count, seg.header_area, {}};
  std::memcpy(mapping->data(), &head, sizeof head);
  seg.object = std::move(*object);
  seg.mapping = std::move(*mapping);
  seg.epoch = epoch;
  record.segments[*slot_index] = {epoch, chunk_size};
  current = *slot_index;
  return ok_status();
}

// Removes data segments that nobody can read any more.
void PublisherState::drop_unused_segments() {
  auto& record = service->shared->publishers[slot];
  for (std::uint32_t i = 0; i < layout::kSegmentSlots; ++i) {
    auto& seg = segments[i];
    if (i == current || seg.epoch == 0 || segment_in_use(i)) continue;
    (void)shm::remove(service->data_name(slot, seg.epoch));
    seg = DataSegment{};
    record.segments[i] = {};
  }
}

PublisherState::~PublisherState() {
  LockGuard guard(*service);
  if (guard.locked() && service->owns(service->shared->publishers[slot].port, generation)) {
    service->retire_publisher(slot);
    return;
  }
  // Without the lock the names still go; the records are swept once our node is gone.
  for (auto& seg : segments)
    if (seg.epoch != 0) (void)shm::remove(service->data_name(slot, seg.epoch));
}

}  // namespace detail

Result<Publisher> Service::create_publisher(const PublisherOptions& options) {
  if (options.max_loans < 1 || options.max_loans > layout::kMaxLoans)
    return Error::format("a publisher lends 1 to {} samples at once", layout::kMaxLoans);
  if (options.initial_max_slice_len > layout::kMaxSliceLen)
    return Error::format("a slice holds at most {} bytes", layout::kMaxSliceLen);
  auto state = std::make_shared<detail::PublisherState>();
  state->service = state_;
  state->options = options;
  LockGuard guard(*state_);
  if (!guard.locked()) return guard.error().context("cannot create a publisher");
  if (!state_->owns_node()) return Error("cannot create a publisher: this node's place was taken back");
  auto& shared = *state_->shared;
  std::uint32_t slot =
      state_->free_place(state_->settings.max_publishers, [&](std::uint32_t i) { return shared.publishers[i].port; });
  for (std::uint32_t i = 0; i < state_->settings.max_publishers && slot == layout::kCapacity; ++i) {
    if (shared.publishers[i].port.state != layout::kDraining) continue;
    state_->release_publisher(i);  // samples of a publisher that left give way to a new one
    slot = i;
  }
  if (slot == layout::kCapacity)
    return Error::format("cannot create a publisher: all {} places are taken", state_->settings.max_publishers);
  auto& record = shared.publishers[slot];
  record.port = {layout::kActive, state_->node_slot, state_->node_generation, state_->next_generation()};
  for (auto& queue : shared.queues[slot]) queue.count = 0;
  state->slot = slot;
  state->generation = record.port.generation;
  std::uint64_t element = state_->settings.payload_type.size;
  if (auto added = state->add_segment(std::max<std::uint64_t>(options.initial_max_slice_len * element, 1)); !added) {
    state_->release_publisher(slot);
    state->generation = 0;
    return std::move(added).error().context("cannot create a publisher");
  }
  return Publisher(std::move(state));
}

Result<LoanedSample> Publisher::loan(std::size_t length) {
  auto& st = *state_;
  if (st.removed) return Error("the publisher's place was taken back by the service");
  if (st.loans.size() >= st.options.max_loans) return Error("the publisher has all its samples on loan");
  std::uint64_t bytes = std::uint64_t{length} * st.service->settings.payload_type.size;
  if (bytes > layout::kMaxSliceLen) return Error::format("a sample of {} bytes is too large", bytes);
  detail::ChunkRef ref;
  {
    LockGuard guard(*st.service);
    VELMOR_TRY(st.check_owned(guard));
    if (bytes > st.segments[st.current].chunk_size) {
      if (st.options.allocation_strategy == AllocationStrategy::fixed)
        return Error::format("a sample of {} bytes exceeds the maximum slice length", bytes);
      VELMOR_TRY(st.add_segment(std::bit_ceil(bytes)));
    }
    auto chunk = st.free_chunk();
    if (!chunk) return Error("the publisher has no free chunk");  // a bug of ours: loans are fewer than chunks
    ref = {st.current, *chunk};
    st.loans.push_back(ref);  // from here on no queue can hold the chunk
  }
  auto& seg = st.segments[ref.segment];
  std::uint64_t offset = seg.offset(ref.chunk);
  std::uint8_t* data = seg.mapping.data() + offset;
  LoanedSample sample;
  sample.owner_ = state_;
  sample.segment_ = ref.segment;
  sample.chunk_ = ref.chunk;
  sample.data_ = data;
  sample.header_size_ = st.service->settings.user_header_type.size;
  sample.header_area_ = seg.header_area;
  sample.length_ = bytes;
  VELMOR_TRY(seg.object.reserve(offset, seg.header_area + bytes));  // a failure gives the loan back
  std::memset(data, 0, seg.header_area + bytes);
  return sample;
}

Status Publisher::send(LoanedSample sample, std::uint32_t recipient_pid) {
  auto& st = *state_;
  if (sample.owner_ != state_) return Error("the sample was loaned from another publisher");
  detail::ChunkRef ref{sample.segment_, sample.chunk_};
  std::vector<std::atomic<std::uint32_t>*> woken;
  {
    LockGuard guard(*st.service);
    VELMOR_TRY(st.check_owned(guard));
    auto& shared = *st.service->shared;
    layout::Entry entry{++shared.send_seq, st.segments[ref.segment].epoch, ref.chunk, 0, sample.length_};
    std::uint32_t buffer = st.service->settings.subscriber_buffer_size;
    for (std::uint32_t s = 0; s < layout::kCapacity; ++s) {
      if (!st.service->delivers_to(s, recipient_pid)) continue;
      auto& queue = shared.queues[st.slot][s];
      if (queue.count > buffer) queue.count = 0;
      if (queue.count == buffer) {  // safe overflow: the oldest unread sample makes room
        std::memmove(&queue.entries[0], &queue.entries[1], (buffer - 1) * sizeof(layout::Entry));
        --queue.count;
      }
      queue.entries[queue.count++] = entry;
      woken.push_back(&shared.wake[s]);
    }
    sample.owner_.reset();  // sent: no longer ours to give back
    st.loans.erase(std::find(st.loans.begin(), st.loans.end(), ref));
    st.drop_unused_segments();
  }
  // Outside the lock, so that the woken readers do not wait for it at once.
  for (auto* word : woken) futex_bump_and_wake(*word);
  return ok_status();
}

bool Publisher::removed() const { return state_->removed; }

Publisher::~Publisher() = default;

LoanedSample::LoanedSample(LoanedSample&& other) noexcept { *this = std::move(other); }

LoanedSample& LoanedSample::operator=(LoanedSample&& other) noexcept {
  if (this != &other) {
    give_back();
    owner_ = std::move(other.owner_);
    segment_ = other.segment_;
    chunk_ = other.chunk_;
    data_ = other.data_;
    header_size_ = other.header_size_;
    header_area_ = other.header_area_;
    length_ = other.length_;
  }
  return *this;
}

LoanedSample::~LoanedSample() { give_back(); }

void LoanedSample::give_back() {
  if (!owner_) return;
  auto& loans = owner_->loans;
  auto it = std::find(loans.begin(), loans.end(), detail::ChunkRef{segment_, chunk_});
  if (it != loans.end()) loans.erase(it);
  owner_.reset();
}

}  // namespace velmor::misc::ipc::transport
