#pragma once
// The bytes that processes share. Every field but `magic` is read and written only under `lock`, and every
// reader checks what it reads: another process may have died half way through a change, or written garbage.

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace velmor::misc::ipc::layout {

inline constexpr std::uint64_t kServiceMagic = 0x315350726f6d6c76;  // "vlmorPS1"
inline constexpr std::uint64_t kDataMagic = 0x315444726f6d6c76;     // "vlmorDT1"
inline constexpr std::uint32_t kVersion = 2;

inline constexpr std::uint32_t kCapacity = 32;  // most publishers, subscribers and nodes of one service
inline constexpr std::uint32_t kMaxBuffer = 4;  // most unread samples per publisher and subscriber
inline constexpr std::uint32_t kMaxLoans = 4;   // most samples one publisher has on loan
// A sample may be unread in one subscriber's queue long after later ones went to others, so a data segment has
// chunks for every queue place and every loan; only a segment of very large chunks has fewer (kChunkBudget).
inline constexpr std::uint32_t kMaxChunks = kCapacity * kMaxBuffer + kMaxLoans;
inline constexpr std::uint64_t kChunkBudget = std::uint64_t{64} << 20;
// Unread samples and loans may lie in as many distinct data segments, and growing needs one more.
inline constexpr std::uint32_t kSegmentSlots = kMaxBuffer + kMaxLoans + 1;
inline constexpr std::uint32_t kMaxHeaderSize = 256;
inline constexpr std::uint64_t kMaxSliceLen = std::uint64_t{1} << 30;
inline constexpr std::uint32_t kTypeNameSize = 128;
inline constexpr std::uint32_t kServiceNameSize = 256;

enum : std::uint32_t {
  kFree = 0,
  kActive = 1,
  kDraining = 2,  // a publisher that left: its unread samples stay readable until taken or its place is needed
};

struct TypeRecord {
  char name[kTypeNameSize];
  std::uint64_t size;
  std::uint64_t alignment;
};

struct NodeRecord {
  std::uint32_t state;
  std::uint32_t pid;
  std::uint64_t start_time;
  std::uint64_t generation;
};

// A publisher or subscriber place, owned by the node in `node` while that node has `node_generation`.
struct PortRecord {
  std::uint32_t state;
  std::uint32_t node;
  std::uint64_t node_generation;
  std::uint64_t generation;
};

struct SegmentRecord {
  std::uint64_t epoch;  // 0: slot unused
  std::uint64_t chunk_size;
};

struct PublisherRecord {
  PortRecord port;
  std::uint64_t next_epoch;  // never reset, so a data segment name is never used twice in one service
  SegmentRecord segments[kSegmentSlots];
};

// One unread sample: chunk `chunk` of the publisher's data segment `epoch`.
struct Entry {
  std::uint64_t seq;
  std::uint64_t epoch;
  std::uint32_t chunk;
  std::uint32_t reserved;
  std::uint64_t length;
};

// Unread samples of one publisher for one subscriber, oldest first.
struct Queue {
  std::uint32_t count;
  std::uint32_t reserved;
  Entry entries[kMaxBuffer];
};

struct Service {
  std::atomic<std::uint64_t> magic;  // stored last by the creator, once everything else is in place
  std::uint32_t version;
  std::uint32_t reserved0;
  std::uint64_t layout_size;
  char name[kServiceNameSize];
  TypeRecord payload_type;
  TypeRecord header_type;
  std::uint32_t max_publishers;
  std::uint32_t max_subscribers;
  std::uint32_t max_nodes;
  std::uint32_t subscriber_buffer;
  std::uint32_t history_size;
  std::uint32_t retired;   // the last node left and removed the name; openers must start again
  std::uint64_t instance;  // part of data segment names, so that an earlier service's leftovers never clash
  std::uint64_t send_seq;
  std::uint64_t generations;
  pthread_mutex_t lock;
  NodeRecord nodes[kCapacity];
  PublisherRecord publishers[kCapacity];
  PortRecord subscribers[kCapacity];
  // Per subscriber place: counts the samples sent to it, so that its reader can sleep on the word (a futex)
  // until one comes. Read and written without the lock.
  std::atomic<std::uint32_t> wake[kCapacity];
  Queue queues[kCapacity][kCapacity];  // [publisher][subscriber]
};

static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the magic word is shared between processes");
static_assert(std::atomic<std::uint32_t>::is_always_lock_free && sizeof(std::atomic<std::uint32_t>) == 4,
              "wake words are futexes shared between processes");

// Head of a publisher's data segment, followed by `chunk_count` chunks of `header_area + chunk_size` bytes:
// the user header, then the payload.
struct DataHeader {
  std::uint64_t magic;
  std::uint64_t epoch;
  std::uint64_t chunk_size;
  std::uint32_t chunk_count;
  std::uint32_t header_area;
  std::uint64_t reserved[4];
};

inline constexpr std::uint64_t kDataHeaderSize = sizeof(DataHeader);

}  // namespace velmor::misc::ipc::layout
