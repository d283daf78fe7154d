/*
 * Reads a scalar's payload without throwing, letting signed and unsigned integers stand in for
 * each other and for doubles, while a double is not accepted where an integer is asked for.
 */
#include "engine/value.hpp"

namespace velmor::engine {

bool Value::as_bool(bool fallback) const {
  const bool* v = std::get_if<bool>(&payload_);
  return v ? *v : fallback;
}

std::int64_t Value::as_int64(std::int64_t fallback) const {
  if (const auto* v = std::get_if<std::int64_t>(&payload_)) return *v;
  // Counts above the signed range wrap: 2^64 - 1 reads as -1.
  if (const auto* u = std::get_if<std::uint64_t>(&payload_)) return static_cast<std::int64_t>(*u);
  return fallback;
}

std::uint64_t Value::as_uint64(std::uint64_t fallback) const {
  if (const auto* u = std::get_if<std::uint64_t>(&payload_)) return *u;
  if (const auto* v = std::get_if<std::int64_t>(&payload_)) return static_cast<std::uint64_t>(*v);
  return fallback;
}

double Value::as_double(double fallback) const {
  if (const auto* d = std::get_if<double>(&payload_)) return *d;
  // Integers beyond 2^53 may be rounded, as a double has 53 significant bits.
  if (const auto* v = std::get_if<std::int64_t>(&payload_)) return static_cast<double>(*v);
  if (const auto* u = std::get_if<std::uint64_t>(&payload_)) return static_cast<double>(*u);
  return fallback;
}

std::string_view Value::as_string() const {
  const auto* s = std::get_if<std::string>(&payload_);
  return s ? std::string_view(*s) : std::string_view();
}

const std::vector<Value>& Value::children() const {
  // Static, so that the returned reference stays valid for values without children.
  static const std::vector<Value> none;
  const auto* c = std::get_if<std::vector<Value>>(&payload_);
  return c ? *c : none;
}

}  // namespace velmor::engine
