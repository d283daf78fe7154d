// Opening, creating, joining and leaving a service, and taking back the places of dead processes.

#include <sys/file.h>

#include <cstring>
#include <random>
#include <thread>

#include "misc/ipc/names.hpp"
#include "misc/ipc/service_state.hpp"

namespace velmor::misc::ipc::transport {

using detail::LockGuard;
using detail::ServiceState;

namespace {

constexpr int kAttempts = 50;
// Covers the moment between a creator making the object and taking its flock, when a free lock
// does not yet mean a dead creator.
constexpr auto kCreatorGrace = std::chrono::milliseconds(100);
constexpr auto kReadyTimeout = std::chrono::seconds(3);

// Runs on our own settings and on those read back from shared memory. A power of two shares no bit
// with the number below it: 8 & 7 is 0, while 12 & 11 is 8 and is refused. Alignment 0 passes.
Status check_type(const TypeIdentity& type, const char* what) {
  if (type.name.size() >= layout::kTypeNameSize)
    return Error::format("{} type name is longer than {} bytes", what, layout::kTypeNameSize - 1);
  if (type.alignment != 0 && (type.alignment & (type.alignment - 1)) != 0)
    return Error::format("{} type alignment {} is not a power of two", what, type.alignment);
  return ok_status();
}

// check_existing applies this to stored settings as well, so a damaged max_nodes cannot lead
// take_node_place past the end of the node table. A user header of size 0 is accepted, a payload
// of size 0 is not.
Status check_settings(const ServiceSettings& s) {
  VELMOR_TRY(check_type(s.payload_type, "payload"));
  VELMOR_TRY(check_type(s.user_header_type, "user header"));
  if (s.payload_type.size == 0) return Error("payload type has size 0");
  if (s.user_header_type.size > layout::kMaxHeaderSize)
    return Error::format("user header is larger than {} bytes", layout::kMaxHeaderSize);
  auto in_range = [](std::uint32_t v) { return v >= 1 && v <= layout::kCapacity; };
  if (!in_range(s.max_publishers) || !in_range(s.max_subscribers) || !in_range(s.max_nodes))
    return Error::format("a service holds 1 to {} publishers, subscribers and nodes", layout::kCapacity);
  if (s.history_size != 0) return Error("only a history size of 0 is offered");
  if (s.subscriber_buffer_size < 1 || s.subscriber_buffer_size > layout::kMaxBuffer)
    return Error::format("a subscriber buffer holds 1 to {} samples", layout::kMaxBuffer);
  return ok_status();
}

void store_type(layout::TypeRecord& record, const TypeIdentity& type) {
  std::memset(record.name, 0, sizeof record.name);
  std::memcpy(record.name, type.name.data(), type.name.size());
  record.size = type.size;
  record.alignment = type.alignment;
}

TypeIdentity load_type(const layout::TypeRecord& record) {
  const char* end = static_cast<const char*>(std::memchr(record.name, 0, sizeof record.name));
  std::size_t length = end ? static_cast<std::size_t>(end - record.name) : sizeof record.name;
  return {std::string(record.name, length), record.size, record.alignment};
}

std::string load_name(const layout::Service& shared) {
  const char* end = static_cast<const char*>(std::memchr(shared.name, 0, sizeof shared.name));
  return std::string(shared.name, end ? static_cast<std::size_t>(end - shared.name) : sizeof shared.name);
}

// Expects a new segment, whose bytes ftruncate left zero: the name gets no terminator here, and
// the places, queues and generation counter are not written at all.
Status init_layout(layout::Service& shared, std::string_view name, const ServiceSettings& s) {
  shared.version = layout::kVersion;
  shared.layout_size = sizeof(layout::Service);
  std::memcpy(shared.name, name.data(), name.size());
  store_type(shared.payload_type, s.payload_type);
  store_type(shared.header_type, s.user_header_type);
  shared.max_publishers = s.max_publishers;
  shared.max_subscribers = s.max_subscribers;
  shared.max_nodes = s.max_nodes;
  shared.subscriber_buffer = s.subscriber_buffer_size;
  shared.history_size = s.history_size;
  std::random_device random;
  // Two 32-bit draws make one 64-bit number: 1 and 2 give 0x100000002. data_name builds on it,
  // which keeps data segments apart from those of an earlier service with the same name.
  shared.instance = (std::uint64_t{random()} << 32) ^ random();
  VELMOR_TRY(init_robust_mutex(shared.lock));
  // Must come last: the release pairs with the acquire load in wait_ready, so whoever sees the
  // magic number also sees the fields and the lock set up before it.
  shared.magic.store(layout::kServiceMagic, std::memory_order_release);
  return ok_status();
}

// Reads back what an existing service offers and refuses it when it does not fit what we ask.
Result<ServiceSettings> check_existing(const layout::Service& shared, std::string_view name,
                                       const ServiceSettings& wanted) {
  if (shared.version != layout::kVersion || shared.layout_size != sizeof(layout::Service))
    return Error::format("service '{}' was made by an incompatible version", name);
  if (load_name(shared) != name) return Error::format("another service holds the resources of '{}'", name);
  ServiceSettings found;
  found.payload_type = load_type(shared.payload_type);
  found.user_header_type = load_type(shared.header_type);
  found.max_publishers = shared.max_publishers;
  found.max_subscribers = shared.max_subscribers;
  found.max_nodes = shared.max_nodes;
  found.history_size = shared.history_size;
  found.subscriber_buffer_size = shared.subscriber_buffer;
  if (!check_settings(found)) return Error::format("service '{}' has corrupted settings", name);
  if (found.payload_type != wanted.payload_type)
    return Error::format("service '{}' carries payload type '{}', not '{}'", name, found.payload_type.name,
                         wanted.payload_type.name);
  if (found.user_header_type != wanted.user_header_type)
    return Error::format("service '{}' carries user header type '{}', not '{}'", name, found.user_header_type.name,
                         wanted.user_header_type.name);
  // Limits need only be large enough: asking for 4 publishers fits a service with 8, not one with
  // 2. History and buffer size must be equal. The caller then works with the stored limits, not
  // the ones it asked for.
  if (found.max_publishers < wanted.max_publishers || found.max_subscribers < wanted.max_subscribers ||
      found.max_nodes < wanted.max_nodes)
    return Error::format("service '{}' allows fewer publishers, subscribers or nodes than asked", name);
  if (found.history_size != wanted.history_size || found.subscriber_buffer_size != wanted.subscriber_buffer_size)
    return Error::format("service '{}' has another history or buffer size", name);
  return found;
}

enum class Attach { joined, retry };

// Creates the segment; an opener that finds it before `magic` is set waits for us, or finds it stale
// once our init lock is gone.
Result<Attach> create_segment(ServiceState& state, std::string_view name, const ServiceSettings& wanted) {
  bool exists = false;
  auto created = shm::Object::create(state.resource_name, &exists);
  if (!created) {
    if (exists) return Attach::retry;
    return std::move(created).error();
  }
  // Held during the set-up. The kernel drops it when this process dies, which is how wait_ready
  // tells a dead creator from a slow one.
  flock(created->fd(), LOCK_EX);
  auto made = [&]() -> Status {
    VELMOR_TRY(created->resize(sizeof(layout::Service)));
    auto mapping = shm::Mapping::map(*created, sizeof(layout::Service), true);
    VELMOR_TRY(mapping);
    state.shared = reinterpret_cast<layout::Service*>(mapping->data());
    VELMOR_TRY(init_layout(*state.shared, name, wanted));
    state.mapping = std::move(*mapping);
    return ok_status();
  }();
  flock(created->fd(), LOCK_UN);
  if (!made) {
    // On failure the lambda has already unmapped the segment, so the pointer would dangle.
    state.shared = nullptr;
    (void)shm::remove(state.resource_name);
    return std::move(made).error().context(fmt::format("cannot create service '{}'", name));
  }
  state.settings = wanted;
  state.object = std::move(*created);
  return Attach::joined;
}

enum class Readiness { ready, stale };

// Waits until the creator has finished setting the segment up.
Result<Readiness> wait_ready(ServiceState& state, shm::Object& object, std::string_view name) {
  // Polls every millisecond through the creator's stages: size 0 before the resize, full size with
  // magic still 0, then magic set. A creator that keeps its lock gets 3 seconds; a lock found free
  // after 100 ms means that it has finished or died.
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    auto size = object.size();
    VELMOR_TRY(size);
    if (*size != 0 && *size != sizeof(layout::Service))
      return Error::format("service '{}' was made by an incompatible version", name);
    if (*size != 0 && !state.mapping.data()) {
      auto mapping = shm::Mapping::map(object, *size, true);
      VELMOR_TRY(mapping);
      state.mapping = std::move(*mapping);
      state.shared = reinterpret_cast<layout::Service*>(state.mapping.data());
    }
    auto ready = [&] {
      return state.shared && state.shared->magic.load(std::memory_order_acquire) == layout::kServiceMagic;
    };
    if (ready()) return Readiness::ready;
    auto waited = std::chrono::steady_clock::now() - start;
    if (waited > kCreatorGrace && flock(object.fd(), LOCK_SH | LOCK_NB) == 0) {
      flock(object.fd(), LOCK_UN);
      // The creator may have finished and unlocked between the check above and our flock.
      if (ready()) return Readiness::ready;
      // An unfinished init_layout leaves 0 here, so another value is reported instead of being
      // removed as stale.
      if (state.shared && state.shared->magic.load() != 0)
        return Error::format("the shared resources of service '{}' are corrupted", name);
      return Readiness::stale;  // its creator died before finishing
    }
    if (waited > kReadyTimeout) return Error::format("service '{}' is not ready", name);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Result<Attach> open_segment(ServiceState& state, std::string_view name, const ServiceSettings& wanted) {
  bool missing = false;
  bool foreign = false;
  auto object = shm::Object::open(state.resource_name, true, &missing, &foreign);
  if (!object) {
    if (missing) return create_segment(state, name, wanted);
    if (foreign) return std::move(object).error();  // says all: whose the name is
    return std::move(object).error().context(fmt::format("cannot open service '{}'", name));
  }
  auto readiness = wait_ready(state, *object, name);
  VELMOR_TRY(readiness);
  if (*readiness == Readiness::stale) {
    // Another waiter may already have replaced the stale object; comparing the inode spares the
    // new one.
    shm::remove_if_same(state.resource_name, object->inode());
    return Attach::retry;
  }
  auto found = check_existing(*state.shared, name, wanted);
  VELMOR_TRY(found);
  state.settings = std::move(*found);
  state.object = std::move(*object);
  return Attach::joined;
}

// Enters this process in the node table under the lock. Settings and instance must be in place
// before, since locking and sweeping may read both.
Result<Attach> take_node_place(ServiceState& state, std::string_view name) {
  LockGuard guard(state);
  if (!guard.locked()) return guard.error().context(fmt::format("cannot join service '{}'", name));
  auto& shared = *state.shared;
  // The last node has left and given up the name; joining here would cut us off from processes
  // that open the name later.
  if (shared.retired) return Attach::retry;
  state.sweep();
  for (std::uint32_t i = 0; i < state.settings.max_nodes; ++i) {
    auto& node = shared.nodes[i];
    if (node.state != layout::kFree) continue;
    node.pid = state.process.pid;
    node.start_time = state.process.start_time;
    // A new number on each join tells us apart from earlier holders: if slot 2 had generation 5
    // and now has 9, ports recorded with 5 no longer belong to it.
    node.generation = state.next_generation();
    node.state = layout::kActive;
    state.node_slot = i;
    state.node_generation = node.generation;
    return Attach::joined;
  }
  return Error::format("all {} node places of service '{}' are taken", state.settings.max_nodes, name);
}

}  // namespace

Result<Node> Node::create(Config config) {
  VELMOR_TRY(check_prefix(config.prefix));
  // lock_robust_mutex adds this to the current time; a negative value could leave a negative
  // tv_nsec, and zero would leave no time to wait.
  if (config.lock_timeout <= std::chrono::milliseconds::zero()) return Error("lock time-out must be positive");
  return Node(std::move(config), current_process());
}

// Opens or creates the segment, then takes a node place. Either step can ask for another round
// because the segment appeared, was stale or was retired meanwhile; errors end the loop at once.
Result<Service> Service::open_or_create(const Node& node, std::string_view name, const ServiceSettings& settings) {
  VELMOR_TRY(check_service_name(name));
  VELMOR_TRY(check_settings(settings));
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Each attempt needs a fresh state: wait_ready maps only when no mapping is present and would
    // otherwise go on looking at the stale segment.
    auto state = std::make_shared<ServiceState>();
    state->config = node.config();
    state->process = node.process();
    state->resource_name = service_resource_name(node.config().prefix, name);
    auto opened = open_segment(*state, name, settings);
    VELMOR_TRY(opened);
    if (*opened == Attach::retry) continue;
    // Set before joining, because the sweep there may remove data segments, whose names are built
    // from the instance.
    state->instance = state->shared->instance;
    auto joined = take_node_place(*state, name);
    VELMOR_TRY(joined);
    if (*joined == Attach::joined) return Service(std::move(state));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return Error::format("cannot open service '{}': it keeps changing under us", name);
}

Service::~Service() = default;

const ServiceSettings& Service::settings() const { return state_->settings; }
const std::string& Service::resource_name() const { return state_->resource_name; }

namespace detail {

// Runs when the last owner of the state lets go. Generation 0 means that no place was taken, as
// after a failed open, so there is nothing to give back.
ServiceState::~ServiceState() {
  if (!shared || node_generation == 0) return;
  LockGuard guard(*this);
  if (!guard.locked()) return;  // our places go back once this process has ended
  if (owns_node()) {
    for (std::uint32_t i = 0; i < layout::kCapacity; ++i) {
      // Passing the record's own generation makes that comparison true, so node slot and node
      // generation decide. Publishers already draining do not match and stay for their readers.
      if (owns(shared->publishers[i].port, shared->publishers[i].port.generation)) release_publisher(i);
      if (owns(shared->subscribers[i], shared->subscribers[i].generation)) release_subscriber(i);
    }
    shared->nodes[node_slot] = {};
  }
  // Has to precede the count: it clears dead nodes, and once no node is active it frees all
  // subscribers, and with them the draining publishers and their data segments.
  sweep();
  if (active_count(shared->nodes) == 0) {
    // Set under the lock, so a process that opened the segment before its name went sees this in
    // take_node_place and retries.
    shared->retired = 1;
    shm::remove_if_same(resource_name, object.inode());
  }
}

LockOutcome ServiceState::lock() {
  auto outcome = lock_robust_mutex(shared->lock, config.lock_timeout);
  if (outcome == LockOutcome::recovered) sweep();
  return outcome;
}

bool ServiceState::owns_node() const {
  const auto& node = shared->nodes[node_slot];
  return node.state == layout::kActive && node.generation == node_generation && node.pid == process.pid;
}

bool ServiceState::owns(const layout::PortRecord& port, std::uint64_t generation) const {
  return port.state == layout::kActive && port.generation == generation && port.node == node_slot &&
         port.node_generation == node_generation;
}

// Nodes go first, since ports are judged by them, and draining publishers last. If publisher 0 and
// subscriber 3 both belong to dead nodes with a sample queued between them, publisher 0 starts
// draining, releasing subscriber 3 empties the queue, and release_drained then frees publisher 0.
void ServiceState::sweep() {
  auto& s = *shared;
  for (auto& node : s.nodes) {
    // The start time tells a process from a later one with the same pid. A record that is not both
    // active and alive is emptied, unknown states included.
    if (node.state == layout::kActive && process_alive({node.pid, node.start_time})) continue;
    node = {};
  }
  auto orphan = [&](const layout::PortRecord& port) {
    // Must come first: the number is read from shared memory and could index outside the node
    // table.
    if (port.node >= layout::kCapacity) return true;
    const auto& owner = s.nodes[port.node];
    return owner.state != layout::kActive || owner.generation != port.node_generation;
  };
  for (std::uint32_t i = 0; i < layout::kCapacity; ++i) {
    auto& publisher = s.publishers[i].port;
    if (publisher.state == layout::kActive && orphan(publisher)) retire_publisher(i);
    if (publisher.state != layout::kFree && publisher.state != layout::kActive && publisher.state != layout::kDraining)
      release_publisher(i);
    auto& subscriber = s.subscribers[i];
    if (subscriber.state != layout::kFree && (subscriber.state != layout::kActive || orphan(subscriber)))
      release_subscriber(i);
  }
  for (auto& row : s.queues)
    for (auto& queue : row)
      if (queue.count > settings.subscriber_buffer_size) queue.count = 0;
  release_drained();
}

void ServiceState::retire_publisher(std::uint32_t slot) {
  if (has_unread(slot))
    shared->publishers[slot].port.state = layout::kDraining;
  else
    release_publisher(slot);
}

// Looks only at active subscribers, so samples queued for a freed place do not keep a publisher
// draining.
bool ServiceState::has_unread(std::uint32_t publisher) const {
  for (std::uint32_t s = 0; s < layout::kCapacity; ++s)
    if (shared->queues[publisher][s].count != 0 && shared->subscribers[s].state == layout::kActive) return true;
  return false;
}

bool ServiceState::delivers_to(std::uint32_t slot, std::uint32_t recipient_pid) const {
  const auto& subscriber = shared->subscribers[slot];
  if (subscriber.state != layout::kActive) return false;
  if (recipient_pid == 0) return true;
  if (subscriber.node >= layout::kCapacity) return false;
  const auto& node = shared->nodes[subscriber.node];
  return node.state == layout::kActive && node.generation == subscriber.node_generation && node.pid == recipient_pid;
}

void ServiceState::release_drained() {
  for (std::uint32_t p = 0; p < layout::kCapacity; ++p)
    if (shared->publishers[p].port.state == layout::kDraining && !has_unread(p)) release_publisher(p);
}

void ServiceState::release_publisher(std::uint32_t slot) {
  auto& record = shared->publishers[slot];
  for (auto& segment : record.segments) {
    // Epoch 0 marks an unused entry. The name is built from the epoch, so removal precedes
    // clearing. The port is cleared after this loop, so that a later sweep can still find it if we
    // die in here.
    if (segment.epoch != 0) (void)shm::remove(data_name(slot, segment.epoch));
    segment = {};
  }
  record.port = {};
  for (auto& queue : shared->queues[slot]) queue.count = 0;
}

// Empties one column of queues, which may be what a draining publisher was waiting for;
// release_drained has to run afterwards to free it.
void ServiceState::release_subscriber(std::uint32_t slot) {
  shared->subscribers[slot] = {};
  for (auto& row : shared->queues) row[slot].count = 0;
}

std::string ServiceState::data_name(std::uint32_t publisher, std::uint64_t epoch) const {
  return data_resource_name(resource_name, instance, publisher, epoch);
}

// Meaningful only while locked() is false; after a successful lock it would still report a broken
// one.
Error LockGuard::error() const {
  if (outcome_ == LockOutcome::timed_out) return Error("another process holds the shared lock too long");
  return Error("the shared lock is broken");
}

std::uint32_t active_count(const layout::NodeRecord* nodes) {
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; i < layout::kCapacity; ++i) count += nodes[i].state == layout::kActive;
  return count;
}

}  // namespace detail
}  // namespace velmor::misc::ipc::transport
