/*
 * Checks the caller's prefix and service name, then builds object names from them by pure
 * formatting, so processes with equal inputs and user id reach the same object; the builders check
 * nothing themselves.
 */
#include "misc/ipc/names.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include "misc/ipc/layout.hpp"

namespace velmor::misc::ipc {
namespace {

// Has to give the same value in every process, which std::hash does not promise.
std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3;
  }
  return hash;
}

}  // namespace

Status check_prefix(std::string_view prefix) {
  if (prefix.empty() || prefix.size() > 64)
    return Error::format("resource prefix '{}' must have 1 to 64 characters", prefix);
  // Barring '/' keeps the leading slash of the finished name its only one.
  for (char c : prefix) {
    bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!plain) return Error::format("resource prefix '{}' may hold only letters, digits, '_', '-' and '.'", prefix);
  }
  return ok_status();
}

Status check_service_name(std::string_view name) {
  if (name.empty()) return Error("service name is empty");
  if (name.size() >= layout::kServiceNameSize)
    return Error::format("service name is longer than {} bytes", layout::kServiceNameSize - 1);
  // Unsigned, so that UTF-8 bytes from 0x80 up pass instead of comparing as negative.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return Error("service name holds a control character");
  return ok_status();
}

std::string service_resource_name(std::string_view prefix, std::string_view service) {
  return fmt::format("/{}{}_{:016x}", prefix, geteuid(), fnv1a(service));
}

std::string data_resource_name(std::string_view service_resource, std::uint64_t instance, std::uint32_t publisher,
                               std::uint64_t epoch) {
  // Instance 42, publisher 3, epoch 7 append "_000000000000002a_p3_7".
  return fmt::format("{}_{:016x}_p{}_{}", service_resource, instance, publisher, epoch);
}

}  // namespace velmor::misc::ipc
