#pragma once
// A publish-subscribe transport between the processes of one user on one machine, over POSIX shared memory.
//
// A service is one shared segment holding its places (nodes, publishers, subscribers) and, per publisher and
// subscriber, a queue of unread samples. Sample bytes live in each publisher's own data segments, which grow
// when a larger sample is loaned. A sample reaches the subscribers that exist when it is sent (no history), all
// of them or those of one process; each queue keeps the newest unread samples and gives up the oldest when
// full, so a sender never waits. A subscriber can sleep until a sample is sent to it. Places of processes that
// died are taken back by the next process that joins or asks for a place.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "misc/ipc/process.hpp"
#include "util/error.hpp"

namespace velmor::misc::ipc::transport {

struct TypeIdentity {
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t alignment = 0;
  bool operator==(const TypeIdentity&) const = default;
};

struct Config {
  std::string prefix = "pubsub_";  // every resource name starts with it
  // How long an operation waits for the shared lock, which is only ever held briefly, before it gives up.
  std::chrono::milliseconds lock_timeout{1000};
};

// One participant. Places in a service count nodes, so a process normally has one.
class Node {
public:
  static Result<Node> create(Config config);

  const Config& config() const { return config_; }
  const ProcessIdentity& process() const { return process_; }

private:
  Node(Config config, ProcessIdentity process) : config_(std::move(config)), process_(process) {}
  Config config_;
  ProcessIdentity process_;
};

struct ServiceSettings {
  TypeIdentity payload_type;      // of one payload element; a payload is a slice of them
  TypeIdentity user_header_type;  // size 0 for no user header
  std::uint32_t max_publishers = 32;
  std::uint32_t max_subscribers = 32;
  std::uint32_t max_nodes = 32;
  std::uint32_t history_size = 0;  // the only size offered
  std::uint32_t subscriber_buffer_size = 2;
};

enum class AllocationStrategy {
  fixed,         // a sample larger than the maximum slice length cannot be loaned
  power_of_two,  // a larger sample grows the data segment to the next power of two
};

struct PublisherOptions {
  std::uint64_t initial_max_slice_len = 4096;  // in payload elements
  AllocationStrategy allocation_strategy = AllocationStrategy::fixed;
  std::uint32_t max_loans = 2;
};

namespace detail {
struct ServiceState;
struct PublisherState;
struct SubscriberState;
}  // namespace detail

class Publisher;
class Subscriber;

class Service {
public:
  // Opens the service when it exists, else creates it. Fails when an existing one has other type identities,
  // another buffer or history size, fewer places than asked, all node places taken, or is not ours.
  static Result<Service> open_or_create(const Node& node, std::string_view name, const ServiceSettings& settings);

  Result<Subscriber> create_subscriber();
  Result<Publisher> create_publisher(const PublisherOptions& options);

  // The settings the service was created with.
  const ServiceSettings& settings() const;
  const std::string& resource_name() const;

  Service(Service&&) noexcept = default;
  Service& operator=(Service&&) noexcept = default;
  ~Service();

private:
  explicit Service(std::shared_ptr<detail::ServiceState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::ServiceState> state_;
  friend struct detail::ServiceState;
  friend class ServiceTesting;
};

// A sample being written; given back to its publisher when dropped unsent.
class LoanedSample {
public:
  std::span<std::uint8_t> user_header() { return {data_, header_size_}; }
  std::span<std::uint8_t> payload() { return {data_ + header_area_, length_}; }

  LoanedSample(LoanedSample&& other) noexcept;
  LoanedSample& operator=(LoanedSample&& other) noexcept;
  ~LoanedSample();

private:
  LoanedSample() = default;
  void give_back();
  std::shared_ptr<detail::PublisherState> owner_;
  std::uint32_t segment_ = 0;
  std::uint32_t chunk_ = 0;
  std::uint8_t* data_ = nullptr;
  std::size_t header_size_ = 0;
  std::size_t header_area_ = 0;
  std::size_t length_ = 0;
  friend class Publisher;
};

class Publisher {
public:
  // A sample whose payload holds exactly `length` bytes, zero-filled, as is its user header.
  Result<LoanedSample> loan(std::size_t length);
  // Puts the sample into the queue of every subscriber of this moment, the sender's own included, or with a
  // recipient only into those of that process; then wakes their readers.
  Status send(LoanedSample sample, std::uint32_t recipient_pid = 0);
  // True once the service took this place back; the publisher can no longer be used.
  bool removed() const;

  Publisher(Publisher&&) noexcept = default;
  Publisher& operator=(Publisher&&) noexcept = default;
  ~Publisher();

private:
  explicit Publisher(std::shared_ptr<detail::PublisherState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::PublisherState> state_;
  friend class Service;
};

// A received sample: copies of the user header and payload, taken out of shared memory whole.
class ReceivedSample {
public:
  std::span<const std::uint8_t> user_header() const { return header_; }
  std::span<const std::uint8_t> payload() const { return payload_; }

private:
  ReceivedSample() = default;
  std::vector<std::uint8_t> header_;
  std::vector<std::uint8_t> payload_;
  friend struct detail::SubscriberState;
};

class Subscriber {
public:
  // The oldest unread sample of any publisher, or nothing. Never waits for a sample; when another process
  // holds the shared lock too long it returns nothing for this time.
  Result<std::optional<ReceivedSample>> receive();
  bool removed() const;

  // Sleeping until something may have arrived: read wake_count() before taking the unread samples, then
  // wait() with it. The wait ends when a sample was sent to this subscriber since that read, when a nudge
  // came, or after `limit` (also for no reason at all: callers look again).
  std::uint32_t wake_count() const;
  void wait(std::uint32_t seen, std::chrono::milliseconds limit) const;
  // Ends the current or next wait early; callable from any thread, also after the subscriber is gone.
  std::function<void()> nudger() const;

  Subscriber(Subscriber&&) noexcept = default;
  Subscriber& operator=(Subscriber&&) noexcept = default;
  ~Subscriber();

private:
  explicit Subscriber(std::shared_ptr<detail::SubscriberState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::SubscriberState> state_;
  friend class Service;
};

}  // namespace velmor::misc::ipc::transport
