/*
 * Carries a parsed scalar into the value a column stores; the integer member serves integers,
 * dates and timestamps alike, so the caller picks the function by the target type.
 */
#pragma once
// Engine-internal: a parsed scalar as each target type stores it.

#include <cstdint>

#include "engine/duck.hpp"
#include "engine/text_conversion.hpp"

namespace velmor::engine::detail {

inline std::int64_t stored_integer(const ParsedScalar& p) { return p.integer; }
inline double stored_real(const ParsedScalar& p) { return p.real; }
inline bool stored_boolean(const ParsedScalar& p) { return p.boolean; }
// The count is narrowed to 32 bits, so it has to fit them.
inline duckdb::date_t stored_date(const ParsedScalar& p) {
  return duckdb::date_t(static_cast<std::int32_t>(p.integer));
}
inline duckdb::timestamp_t stored_timestamp(const ParsedScalar& p) { return duckdb::timestamp_t(p.integer); }

}  // namespace velmor::engine::detail
