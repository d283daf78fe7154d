#include "util/exit_removal.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "util/signal_chain.hpp"

namespace velmor {
namespace {

// A slot's state is its generation shifted left by two, plus its phase: a release only clears the registration
// it made, never a later one that reuses the slot.
constexpr std::uint32_t FREE = 0, FILLING = 1, ACTIVE = 2, REMOVING = 3;
constexpr std::uint32_t PHASE_MASK = 3;
constexpr int SLOTS = 64;
constexpr std::size_t PATH_BYTES = 4096;

struct Slot {
  std::atomic<std::uint32_t> state{FREE};
  ExitRemoval::Kind kind = ExitRemoval::Kind::File;
  pid_t owner = 0;  // a forked child that ends leaves its parent's paths alone
  char path[PATH_BYTES] = {};
};

Slot g_slots[SLOTS];
// The ticket of each slot's current registration, kept beside the slots so that ExitRemoval stays small.
std::atomic<std::uint32_t> g_tickets[SLOTS];

std::uint32_t with_phase(std::uint32_t state, std::uint32_t phase) { return (state & ~PHASE_MASK) | phase; }
std::uint32_t next_generation(std::uint32_t state) { return state + (PHASE_MASK + 1); }

void remove_at_exit() { remove_registered_paths(); }

void remove_path(const Slot& slot) noexcept {
  if (slot.kind == ExitRemoval::Kind::Folder) {
    remove_folder(slot.path);
    return;
  }
  int saved = errno;
  ::unlink(slot.path);
  errno = saved;
}

// Removes the entries of an open folder once; whether any went.
bool remove_entries(int folder) noexcept {
  alignas(8) char buffer[4096];
  bool removed = false;
  ::lseek(folder, 0, SEEK_SET);
  for (ssize_t n; (n = ::getdents64(folder, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (::unlinkat(folder, name, 0) == 0 || (errno == EISDIR && ::unlinkat(folder, name, AT_REMOVEDIR) == 0))
        removed = true;
    }
  }
  return removed;
}

// The end requests, then the faults of a crash.
constexpr int SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int END_REQUESTS = 4;
constexpr int SIGNAL_COUNT = sizeof SIGNALS / sizeof SIGNALS[0];
struct sigaction g_previous[SIGNAL_COUNT];

void on_signal(int sig, siginfo_t* info, void* context) {
  remove_registered_paths();
  int slot = 0;
  while (slot < SIGNAL_COUNT && SIGNALS[slot] != sig) ++slot;
  if (slot == SIGNAL_COUNT) return;
  pass_signal_on(sig, g_previous[slot], info, context);
}

}  // namespace

ExitRemoval::ExitRemoval(std::string_view path, Kind kind) {
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(&remove_at_exit); });
  if (path.empty() || path.size() >= PATH_BYTES || path.find('\0') != std::string_view::npos) return;
  for (int i = 0; i < SLOTS; ++i) {
    Slot& slot = g_slots[i];
    std::uint32_t state = slot.state.load(std::memory_order_relaxed);
    if ((state & PHASE_MASK) != FREE) continue;
    std::uint32_t filling = with_phase(next_generation(state), FILLING);
    if (!slot.state.compare_exchange_strong(state, filling, std::memory_order_acquire)) continue;
    slot.kind = kind;
    slot.owner = ::getpid();
    std::memcpy(slot.path, path.data(), path.size());
    slot.path[path.size()] = '\0';
    std::uint32_t active = with_phase(filling, ACTIVE);
    g_tickets[i].store(active, std::memory_order_relaxed);
    slot.state.store(active, std::memory_order_release);
    slot_ = i;
    return;
  }
}

ExitRemoval::ExitRemoval(ExitRemoval&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }

ExitRemoval& ExitRemoval::operator=(ExitRemoval&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

ExitRemoval::~ExitRemoval() { release(); }

void ExitRemoval::release() {
  if (slot_ < 0) return;
  std::uint32_t ticket = g_tickets[slot_].load(std::memory_order_relaxed);
  // Fails when the registry has removed the path already (the slot is then free or being emptied).
  g_slots[slot_].state.compare_exchange_strong(ticket, with_phase(ticket, FREE), std::memory_order_release);
  slot_ = -1;
}

void remove_registered_paths() noexcept {
  pid_t self = ::getpid();
  for (Slot& slot : g_slots) {
    std::uint32_t state = slot.state.load(std::memory_order_acquire);
    if ((state & PHASE_MASK) != ACTIVE || slot.owner != self) continue;
    if (!slot.state.compare_exchange_strong(state, with_phase(state, REMOVING), std::memory_order_acquire)) continue;
    remove_path(slot);
    slot.state.store(with_phase(state, FREE), std::memory_order_release);
  }
}

bool remove_folder(const char* path) noexcept {
  int saved = errno;
  int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder >= 0) {
    // Removing entries while reading the folder may hide some from that pass; a few passes take the rest.
    for (int pass = 0; pass < 4 && remove_entries(folder); ++pass) {
    }
    ::close(folder);
  }
  bool gone = ::rmdir(path) == 0 || errno == ENOENT;
  errno = saved;
  return gone;
}

void remove_registered_paths_on_signals() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (int i = 0; i < SIGNAL_COUNT; ++i) install_in_front(SIGNALS[i], &on_signal, i < END_REQUESTS, g_previous[i]);
  });
}

}  // namespace velmor
