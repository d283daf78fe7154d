#pragma once
// A pass of our own over JSON Lines, or a JSON array of records, before the engine reads it. The engine types
// the columns from its first records; the survey tells whether the later records could make it type anything
// otherwise, how large the largest record is (the engine's buffers must hold it, and no more), and where the
// input is damaged in a way the engine would let through. Where it does not follow the input as the engine's
// parser does, it says so and the engine decides.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace velmor::readers {

struct JsonSurvey {
  // Every record was read as the engine reads it; when false, only the counts and sizes below are known.
  bool followed = false;
  // A damage the engine would not report: the array of records never closes.
  std::optional<Error> damage;
  std::size_t records = 0;
  // Bytes of the largest record with what the engine reads along with it; 0 when not known.
  std::size_t largest = 0;
  // The records after the first `sample` hold no key, and no kind of value at a key, that the first ones lack,
  // and keep every object read as a struct: the types detected from the first records are those of all.
  bool later_alike = false;
  // The first `sample` records with every long text shortened to one character, in the input's layout: their
  // types are those of the input's first records, and the engine detects them without the cost of the long
  // texts. Made only when the first records hold such texts.
  std::optional<std::string> sample_copy;
  std::size_t sample_copy_records = 0;
};

// `text` is the whole input (a leading byte-order mark is skipped); `array` for a JSON array of records, else
// JSON Lines. `label` names the input in errors.
JsonSurvey survey_json(std::string_view text, bool array, std::size_t sample, std::string_view label);

}  // namespace velmor::readers
