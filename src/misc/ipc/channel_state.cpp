/*
 * Holds the state that the channel thread shares with other threads, each class behind its own
 * mutex. Flags change under the lock and waiters are notified after its release, while callbacks
 * are copied out first and run unlocked. The channel thread records joins and failures in
 * JoinState, where the owner waits for the first outcome or collects reports.
 */
#include "misc/ipc/channel_state.hpp"

#include <algorithm>

namespace velmor::misc::ipc::detail {

void PassSignal::raise(bool& flag) {
  std::function<void()> nudge;
  {
    std::lock_guard lock(mutex_);
    flag = true;
    // A copy lets the nudge run without the lock, and it stays callable if set_nudger() replaces
    // the original meanwhile.
    nudge = nudger_;
  }
  changed_.notify_all();
  if (nudge) nudge();
}

void PassSignal::request_stop() { raise(stop_); }

void PassSignal::wake() { raise(woken_); }

void PassSignal::set_nudger(std::function<void()> nudger) {
  std::lock_guard lock(mutex_);
  nudger_ = std::move(nudger);
}

bool PassSignal::wait_for(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, pause, [&] { return stop_ || woken_; });
  // One wait uses up a wake, even one raised before it began; stop_ stays set, so every later wait
  // returns true at once.
  woken_ = false;
  return stop_;
}

bool PassSignal::stop_requested() {
  std::lock_guard lock(mutex_);
  return stop_;
}

void PassSignal::mark_finished() {
  {
    std::lock_guard lock(mutex_);
    finished_ = true;
    nudger_ = nullptr;
  }
  changed_.notify_all();
}

bool PassSignal::wait_finished(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return finished_; });
}

namespace {
bool same_request(const Header& a, const Header& b) { return a.sender_pid == b.sender_pid && a.request == b.request; }
}  // namespace

void PendingRequests::add(const Header& request, Clock::time_point first_sign) {
  std::lock_guard lock(mutex_);
  if (entries_.size() < kMost) entries_.push_back({request, first_sign});
}

void PendingRequests::remove(const Header& request) {
  std::lock_guard lock(mutex_);
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return same_request(e.request, request); });
  if (it != entries_.end()) entries_.erase(it);
}

std::vector<Header> PendingRequests::due(Clock::time_point now, std::chrono::milliseconds interval) {
  std::lock_guard lock(mutex_);
  std::vector<Header> out;
  for (auto& entry : entries_) {
    if (entry.next > now) continue;
    out.push_back(entry.request);
    // Counted from now, not from the missed time: at a 500 ms interval, a sign due at 1000 but
    // collected at 1700 is next due at 2200, so a late pass causes no burst.
    entry.next = now + interval;
  }
  return out;
}

std::optional<Clock::time_point> PendingRequests::next_due() {
  std::lock_guard lock(mutex_);
  std::optional<Clock::time_point> next;
  for (const auto& entry : entries_)
    if (!next || entry.next < *next) next = entry.next;
  return next;
}

void JoinState::joined() {
  {
    std::lock_guard lock(mutex_);
    attempted_ = joined_ = true;
    failure_.reset();
    last_reported_.clear();
  }
  changed_.notify_all();
}

void JoinState::failed(const Error& error) {
  {
    std::lock_guard lock(mutex_);
    attempted_ = true;
    joined_ = false;
    failure_ = error;
    std::string text = error.alternate();
    // A server that keeps failing to rejoin with the same text reports it once; joined() clears
    // the text, so the same failure counts as new after a success.
    if (text != last_reported_) {
      report_ = error;
      last_reported_ = std::move(text);
    }
  }
  changed_.notify_all();
}

std::optional<Status> JoinState::wait_first(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (!changed_.wait_for(lock, limit, [&] { return attempted_; })) return std::nullopt;
  if (failure_) return Status(*failure_);
  return ok_status();
}

std::optional<Error> JoinState::failure() {
  std::lock_guard lock(mutex_);
  return failure_;
}

std::optional<Error> JoinState::take_report() {
  std::lock_guard lock(mutex_);
  return std::exchange(report_, std::nullopt);
}

void ArrivalHook::set(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::make_shared<std::function<void()>>(std::move(hook));
}

void ArrivalHook::call() {
  std::shared_ptr<std::function<void()>> hook;
  {
    std::lock_guard lock(mutex_);
    // Sharing ownership keeps the hook alive while it runs, even if set() replaces it from another
    // thread or from the hook itself.
    hook = hook_;
  }
  if (hook && *hook) (*hook)();
}

}  // namespace velmor::misc::ipc::detail
