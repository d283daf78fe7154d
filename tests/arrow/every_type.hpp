/*
 * Builds one four-row column for each Arrow type under test, with edge values and nulls placed so
 * that a mistake in offsets, validity or byte order changes the result. Each column is named after
 * its type, and the cross-check tests look columns up by those names and repeat the values as
 * literals. A change to a value here therefore has to be made there as well. Every column must
 * keep four rows, since together they form one batch.
 */
#pragma once
// A batch of every type the module handles, shared by the round-trip and cross-check tests.

#include "arrow_testing.hpp"

namespace velmor::arrow::testing {

using std::nullopt;
using O = std::optional<std::string>;

// Four rows of every type the module handles, nulls in most of them.
inline std::vector<Col> every_type() {
  std::vector<Col> c;
  c.push_back(nulls(4).named("null"));
  c.push_back(bools({true, nullopt, false, true}).named("bool"));
  c.push_back(prim<int8_t>("c", {-128, nullopt, 0, 127}).named("i8"));
  c.push_back(prim<uint8_t>("C", {0, 255, nullopt, 7}).named("u8"));
  c.push_back(prim<int16_t>("s", {-32768, 1, nullopt, 32767}).named("i16"));
  c.push_back(prim<uint16_t>("S", {65535, nullopt, 0, 1}).named("u16"));
  c.push_back(prim<int32_t>("i", {INT32_MIN, -1, nullopt, INT32_MAX}).named("i32"));
  c.push_back(prim<uint32_t>("I", {UINT32_MAX, nullopt, 2, 3}).named("u32"));
  c.push_back(prim<int64_t>("l", {INT64_MIN, nullopt, 0, INT64_MAX}).named("i64"));
  c.push_back(prim<uint64_t>("L", {UINT64_MAX, 1, nullopt, 0}).named("u64"));
  // Half floats are given as their bits: 0x3C00 is 1, 0xC000 is -2 and 0x7BFF is 65504, the
  // largest finite value.
  c.push_back(prim<uint16_t>("e", {0x3C00, 0xC000, nullopt, 0x7BFF}).named("f16"));
  // Negative zero equals zero in a comparison, so only its sign bit tells whether it survived.
  c.push_back(prim<float>("f", {1.5f, nullopt, -0.0f, 3.25f}).named("f32"));
  c.push_back(prim<double>("g", {0.1, -2.5e300, nullopt, 42}).named("f64"));
  c.push_back(strings("u", {"a", nullopt, "", "héllo wörld, longer than twelve"}).named("utf8"));
  c.push_back(strings("U", {nullopt, "large", "", "ü"}).named("large_utf8"));
  // The length is passed explicitly, since a plain literal would end at the zero byte.
  c.push_back(strings("z", {std::string("\0\1", 2), nullopt, "", "bin"}).named("binary"));
  c.push_back(strings("Z", {"x", "", nullopt, "large binary"}).named("large_binary"));
  // A view keeps up to 12 bytes inside itself and points into a data buffer for longer values;
  // these rows use both forms.
  c.push_back(views("vu", {"short", "a string of more than twelve bytes", nullopt, "another long string here"})
                  .named("utf8_view"));
  // The bytes ff fe are not valid UTF-8, which a binary column has to accept.
  c.push_back(views("vz", {nullopt, std::string("\xff\xfe", 2), "binary view that is long", ""}).named("binary_view"));
  c.push_back(fixed_binary(3, {"abc", nullopt, std::string("\0\0\1", 3), "xyz"}).named("fixed_binary"));
  c.push_back(prim<int32_t>("tdD", {0, 19000, nullopt, -1}).named("date32"));
  // Milliseconds, but whole days only: 86400000 is one day.
  c.push_back(prim<int64_t>("tdm", {86400000, nullopt, 0, -86400000}).named("date64"));
  c.push_back(prim<int32_t>("tts", {0, 3600, nullopt, 86399}).named("time32s"));
  c.push_back(prim<int32_t>("ttm", {0, nullopt, 1, 86399999}).named("time32ms"));
  c.push_back(prim<int64_t>("ttu", {0, 1, nullopt, 86399999999}).named("time64us"));
  c.push_back(prim<int64_t>("ttn", {nullopt, 1, 2, 86399999999999}).named("time64ns"));
  // Nothing follows the colon, so this timestamp has no time zone.
  c.push_back(prim<int64_t>("tss:", {0, nullopt, 1700000000, -1}).named("ts_s"));
  c.push_back(prim<int64_t>("tsm:UTC", {0, 1, nullopt, -1}).named("ts_ms_utc"));
  c.push_back(prim<int64_t>("tsu:Europe/Paris", {nullopt, 1, 2, 3}).named("ts_us_paris"));
  c.push_back(prim<int64_t>("tsn:", {1, 2, 3, nullopt}).named("ts_ns"));
  c.push_back(prim<int64_t>("tDs", {-5, nullopt, 0, 5}).named("dur_s"));
  c.push_back(prim<int64_t>("tDn", {nullopt, 1, 2, 3}).named("dur_ns"));
  c.push_back(prim<int32_t>("tiM", {12, nullopt, -1, 0}).named("interval_months"));
  // Days sit in the low 32 bits and milliseconds in the high ones, so this is 3 days and 5 ms.
  c.push_back(prim<int64_t>("tiD", {int64_t{5} << 32 | 3, nullopt, 0, 1}).named("interval_day_time"));
  // From the low end: 32 bits of months, 32 of days, 64 of nanoseconds. The first value is 2
  // months, 1 day and 7 ns.
  c.push_back(prim<__int128>("tin", {(__int128{7} << 64) | (2u << 0) | (uint64_t{1} << 32), nullopt, 0, 1})
                  .named("interval_mdn"));
  c.push_back(prim<__int128>("d:38,2", {12345, nullopt, -(__int128{1} << 100), 0}).named("decimal128"));
  // The numbers are list lengths, and they must add up to the child's length: 2 + 0 + 1 takes the
  // three children, the null row none.
  c.push_back(list("+l", {2, nullopt, 0, 1}, prim<int32_t>("i", {1, nullopt, 3})).named("list"));
  c.push_back(list("+L", {1, 1, nullopt, 2}, strings("u", {"a", "b", nullopt, "dd"})).named("large_list"));
  // Unlike a variable list, a null row here still owns its two children, so four rows need eight.
  c.push_back(fixed_list(2, {true, nullopt, true, true}, prim<int16_t>("s", {1, 2, 3, 4, nullopt, 6, 7, 8}))
                  .named("fixed_list"));
  {
    std::vector<Col> fields;
    fields.push_back(prim<int64_t>("l", {1, 2, nullopt, 4}).named("x"));
    // Row 2 has "r" under a null struct: the parent's validity must hide it.
    fields.push_back(strings("u", {"p", "q", "r", nullopt}).named("y"));
    c.push_back(structure(std::move(fields), {true, true, nullopt, true}).named("struct"));
  }
  c.push_back(
      map({1, 0, nullopt, 2}, strings("u", {"k1", "k2", "k3"}), prim<int32_t>("i", {10, nullopt, 30})).named("map"));
  // The indices 1, null, 0, 1 stand for green, null, red, green.
  c.push_back(dictionary(prim<int8_t>("c", {1, nullopt, 0, 1}), strings("u", {"red", "green"})).named("dict"));
  c.push_back(
      list("+l", {1, 1, 0, nullopt}, list("+l", {2, nullopt}, prim<int64_t>("l", {5, 6}))).named("list_of_lists"));
  return c;
}

// The same, without the columns whose types apache-arrow for JavaScript cannot hold.
std::vector<Col> every_type_for_js();

}  // namespace velmor::arrow::testing
