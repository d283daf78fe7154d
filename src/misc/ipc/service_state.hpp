#pragma once
// The process-local side of one joined service, shared by the service and its ports.

#include <cstdint>
#include <string>

#include "misc/ipc/layout.hpp"
#include "misc/ipc/robust_mutex.hpp"
#include "misc/ipc/shm.hpp"
#include "misc/ipc/transport.hpp"

namespace velmor::misc::ipc::transport::detail {

struct ServiceState {
  Config config;
  ProcessIdentity process;
  ServiceSettings settings;  // as stored by the creator, checked when opened
  std::string resource_name;
  shm::Object object;
  shm::Mapping mapping;
  layout::Service* shared = nullptr;
  std::uint64_t instance = 0;  // copied once: names must not follow later writes into shared memory
  std::uint32_t node_slot = 0;
  std::uint64_t node_generation = 0;

  ServiceState() = default;
  ServiceState(const ServiceState&) = delete;
  ServiceState& operator=(const ServiceState&) = delete;
  ~ServiceState();  // leaves the service; the last node out removes it

  // Takes the shared lock; after the death of a holder it repairs the shared records first.
  LockOutcome lock();
  void unlock() { unlock_robust_mutex(shared->lock); }

  // The following need the lock.
  bool owns_node() const;
  bool owns(const layout::PortRecord& port, std::uint64_t generation) const;
  std::uint64_t next_generation() { return ++shared->generations; }
  // Frees the places of dead processes and repairs records that make no sense.
  void sweep();
  // A publisher that leaves drains when samples of it are unread, else it is released at once.
  void retire_publisher(std::uint32_t slot);
  void release_publisher(std::uint32_t slot);
  void release_subscriber(std::uint32_t slot);
  bool has_unread(std::uint32_t publisher) const;
  // Whether subscriber place `slot` takes a sample for `recipient_pid` (0: for every process).
  bool delivers_to(std::uint32_t slot, std::uint32_t recipient_pid) const;
  void release_drained();

  std::string data_name(std::uint32_t publisher, std::uint64_t epoch) const;

  // A free place among the first `limit`, sweeping the dead away when none is; kCapacity when there is none.
  template <typename PortOf>
  std::uint32_t free_place(std::uint32_t limit, PortOf port_of) {
    for (int round = 0; round < 2; ++round) {
      for (std::uint32_t i = 0; i < limit; ++i)
        if (port_of(i).state == layout::kFree) return i;
      if (round == 0) sweep();
    }
    return layout::kCapacity;
  }
};

// Holds the shared lock for a scope, once taken.
class LockGuard {
public:
  explicit LockGuard(ServiceState& state) : state_(state), outcome_(state.lock()) {}
  ~LockGuard() {
    if (locked()) state_.unlock();
  }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

  bool locked() const { return outcome_ == LockOutcome::acquired || outcome_ == LockOutcome::recovered; }
  LockOutcome outcome() const { return outcome_; }
  Error error() const;

private:
  ServiceState& state_;
  LockOutcome outcome_;
};

std::uint32_t active_count(const layout::NodeRecord* nodes);

}  // namespace velmor::misc::ipc::transport::detail
