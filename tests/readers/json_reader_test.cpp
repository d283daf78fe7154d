// JSON and JSON Lines past the engine's first records: the types are those of every record, whatever the later
// records hold, and damaged input is an error with its right place.

#include <gtest/gtest.h>

#include "engine/sql_context.hpp"
#include "reader_fixtures.hpp"
#include "readers/reader.hpp"
#include "support/case_printer.hpp"

namespace velmor::readers {
namespace {

using testing::cells;
using testing::type_names;

// Late records must come after this many others. If the engine looked further by default, they
// would fall among the records it detects from, and the cases would pass without testing anything.
constexpr int FIRST = 20480;  // the records the engine detects the types from by default

// `first` records made by `early(i)`, then `late`, one per line (or as one array).
std::string records(int first, const std::function<std::string(int)>& early, const std::vector<std::string>& late,
                    bool array) {
  // In the array layout the opening bracket is already one character, so a size above 1 means that
  // a record has been written and a comma is due. The lines layout ends each record with a line
  // feed instead.
  std::string out = array ? "[" : "";
  auto add = [&](const std::string& r) {
    if (array && out.size() > 1) out += ",\n";
    out += r;
    if (!array) out += '\n';
  };
  for (int i = 0; i < first; ++i) add(early(i));
  for (const auto& r : late) add(r);
  return array ? out + "]" : out;
}

// The engine reading every record for the types: what a read must give.
Result<engine::Frame> whole_read(const std::string& path, bool array, bool ignore_errors) {
  // A `sample_size` of -1 makes the engine look at every record before it fixes the types, so its
  // answer does not depend on where a value stands. That makes it the yardstick for the readers
  // under test.
  engine::SqlContext context;
  return context.query("SELECT * FROM read_json('" + path + "', format = '" + (array ? "array" : "newline_delimited") +
                       "', records = 'true', sample_size = -1, ignore_errors = " + (ignore_errors ? "true" : "false") +
                       ", maximum_object_size = 200000000)");
}

// `early` is called with 0 up to `FIRST` - 1, and the `late` records follow in their order. Cases
// that leave out `ignore_errors` run with it off.
struct LaterCase {
  const char* label;
  std::function<std::string(int)> early;
  std::vector<std::string> late;
  bool ignore_errors = false;
};

using velmor::testing_support::PrintTo;

// The second part of the parameter chooses the layout: true for one JSON array, false for JSON
// Lines.
class LaterRecords : public ::testing::TestWithParam<std::tuple<LaterCase, bool>> {};

TEST_P(LaterRecords, TypeAsIfEveryRecordWasRead) {
  const auto& [c, array] = GetParam();
  testing::TempFolder folder;
  std::string path = folder.path(array ? "in.json" : "in.jsonl");
  testing::write_bytes(path, records(FIRST, c.early, c.late, array));
  auto want = whole_read(path, array, c.ignore_errors);
  auto got = array ? JsonToDataFrame{c.ignore_errors, {}}.read(input::File{path})
                   : JsonLineToDataFrame{c.ignore_errors, {}}.read(input::File{path});
  // Both reads must agree on success or failure. If both fail, the test ends there without
  // comparing the messages; if only one fails, its message is printed.
  ASSERT_EQ(got.ok(), want.ok()) << (got.ok() ? want.error().message() : got.error().message());
  if (!want.ok()) return;
  const auto& frame = got->front().second;
  EXPECT_EQ(frame.column_names(), want->column_names());
  EXPECT_EQ(type_names(frame), type_names(*want));
  auto ours = cells(frame), theirs = cells(*want);
  ASSERT_EQ(ours.size(), theirs.size());
  // Comparing the late rows and the first one is enough, as the early records follow one pattern.
  // The late rows are found by counting back from the end: with 20480 early and 2 late records
  // they are rows 20480 and 20481. This relies on each record giving one row, in input order.
  for (std::size_t r = ours.size() - c.late.size(); r < ours.size(); ++r) EXPECT_EQ(ours[r], theirs[r]) << "row " << r;
  EXPECT_EQ(ours.front(), theirs.front());
}

// Every early record holds a text: without one the engine reads every record for the types anyway.
std::string int_record(int i) { return "{\"s\": \"a\", \"v\": " + std::to_string(i) + "}"; }

// The late records each bring something the early ones lack, such as another type, a new key or a
// value where only nulls stood. The last case is the counterpart, where nothing new arrives and
// the types must simply hold.
const LaterCase LATER_CASES[] = {
    {"fraction_after_integers", int_record, {R"({"v": 1.5})"}},
    {"text_after_integers", int_record, {R"({"v": "7"})"}},
    {"boolean_after_integers", int_record, {R"({"v": true})"}},
    {"new_key", int_record, {R"({"v": 1, "w": "x"})"}},
    {"values_after_nulls",
     [](int) { return std::string(R"({"s": "a", "v": 1, "n": null})"); },
     {R"({"v": 2, "n": 42})"}},
    {"elements_after_empty_lists", [](int) { return std::string(R"({"s": "a", "l": []})"); }, {R"({"l": [1, 2]})"}},
    {"nested_key",
     [](int) { return std::string(R"({"s": {"a": 1, "t": "x"}})"); },
     {R"({"s": {"a": 2, "b": [true]}})"}},
    {"text_after_dates",
     [](int i) { return "{\"d\": \"2024-01-" + std::to_string(10 + i % 18) + "\"}"; },
     {R"({"d": "soon"})"}},
    {"text_after_dates_errors_ignored",
     [](int i) { return "{\"d\": \"2024-01-" + std::to_string(10 + i % 18) + "\"}"; },
     {R"({"d": "soon"})"},
     true},
    // Objects of ten keys that each hold one of them, a hundred two: just often enough to be a struct, until a
    // hundred and one empty ones come.
    {"keys_grow_rare",
     [](int i) {
       // Record 0 holds {"k0": 1, "k1": 2}; from record 100 on each object has a single key. That
       // makes 20,580 keys in 20,480 objects, or 10.05% of ten keys for each object.
       std::string extra = i < 100 ? ", \"k" + std::to_string((i + 1) % 10) + "\": 2" : "";
       return "{\"s\": \"a\", \"l\": [{\"k" + std::to_string(i % 10) + "\": 1" + extra + "}]}";
     },
     {"{\"l\": [" +
      [] {
        // The 101 empty objects raise the count to 20,581 objects with still 20,580 keys, which
        // brings the share just below 10%. Fewer of them would leave it at or above that mark.
        std::string many;
        for (int i = 0; i < 101; ++i) many += i ? ",{}" : "{}";
        return many;
      }() +
      "]}"}},
    {"long_text_in_first_records",
     [](int i) {
       // A single text of 20,000 characters stands among the first records, while the date column
       // beside it must still be typed as in a read of every record.
       return i == 3 ? "{\"t\": \"" + std::string(20000, 'x') + "\", \"d\": \"2024-02-01\"}"
                     : std::string(R"({"t": "a", "d": "2024-02-02"})");
     },
     {R"({"t": "b", "d": "2024-02-03"})"}},
    {"same_kinds_throughout", int_record, {R"({"v": null})", R"({"v": -3})"}},
};

// Every case in both layouts, but errors are ignored in JSON Lines only.
std::vector<std::tuple<LaterCase, bool>> later_cases() {
  // Twelve cases in two layouts, less the one pairing left out, give 23 runs.
  std::vector<std::tuple<LaterCase, bool>> out;
  for (const auto& c : LATER_CASES)
    for (bool array : {false, true})
      if (!(array && c.ignore_errors)) out.emplace_back(c, array);
  return out;
}

// The suffix is needed because each label can occur once for each layout, and test names must be
// unique.
INSTANTIATE_TEST_SUITE_P(Cases, LaterRecords, ::testing::ValuesIn(later_cases()), [](const auto& p) {
  return std::string(std::get<0>(p.param).label) + (std::get<1>(p.param) ? "_array" : "_lines");
});

// The whole message is compared, not a part of it, so any change to the wording or to a reported
// position has to be made here as well.
struct DamageCase {
  const char* label;
  bool lines;
  std::string input;
  std::string error;  // the whole text, with the file named IN
};

class Damaged : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damaged, ErrorSaysWhereInOurWords) {
  const auto& c = GetParam();
  testing::TempFolder folder;
  std::string path = folder.path(c.lines ? "in.jsonl" : "in.json");
  testing::write_bytes(path, c.input);
  auto r = c.lines ? JsonLineToDataFrame{}.read(input::File{path}) : JsonToDataFrame{}.read(input::File{path});
  ASSERT_FALSE(r.ok());
  std::string want = c.error;
  // The search goes on after the inserted path, so capitals "IN" within the folder's own name are
  // not replaced again. Any other "IN" in an expected text would be replaced too, so the messages
  // must not contain one.
  for (auto at = want.find("IN"); at != std::string::npos; at = want.find("IN", at + path.size()))
    want.replace(at, 2, path);
  EXPECT_EQ(r.error().message(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Damaged,
    ::testing::Values(
        DamageCase{"array_cut_after_comma", false, R"([{"a":1},{"a":2},)",
                   "IN: the JSON array is cut short: the input ends on line 1 before the array is closed"},
        DamageCase{"array_cut_after_value", false, "[{\"a\":1},\n{\"a\":2}\n",
                   "IN: the JSON array is cut short: the input ends on line 2 before the array is closed"},
        DamageCase{"array_cut_inside_text", false, "[\n{\"a\":\"tex",
                   "IN: the JSON array is cut short: the input ends on line 2 before the array is closed"},
        DamageCase{"array_record_two", false, R"([{"a":1},{"a" 2}])",
                   "Malformed JSON in file \"IN\", at byte 6 in record/value 2: unexpected character."},
        DamageCase{"line_one_ends_early", true, "{\"a\":1\n",
                   "Malformed JSON in file \"IN\", at byte 8 in line 1: unexpected end of data."},
        DamageCase{"line_one_holds_two", true, "{\"a\":1} {\"a\":2}\n",
                   "Malformed JSON in file \"IN\", at byte 8 in line 1: unexpected content after document; JSON "
                   "Lines hold one whole value on each line, and --format json reads a file that is one JSON document"},
        DamageCase{
            "integer_beyond_its_column", true, "{\"a\": 1}\n{\"a\": 18446744073709551615}\n",
            "JSON transform error in file \"IN\", in line 2: Failed to cast value to numerical: "
            "18446744073709551615\nWith --ignore-errors, a JSON Lines value that does not fit its column is read "
            "as null."},
        DamageCase{"keys_of_one_name_but_case", true, "{\"s\": {\"a\": 1}}\n{\"s\": {\"A\": 2}}\n",
                   "Duplicate name \"A\" in struct auto-detected in JSON; with --ignore-errors, JSON Lines keep the "
                   "first of them"},
        DamageCase{"line_three", true, "{\"a\":1}\n{\"a\":2}\n{\"a\" 3}\n",
                   "Malformed JSON in file \"IN\", at byte 6 in line 3: unexpected character."}),
    [](const auto& p) { return std::string(p.param.label); });

// What the errors above advise holds.
TEST(Damaged, IgnoringErrorsDoesWhatTheAdviceSays) {
  testing::TempFolder folder;
  std::string path = folder.path("in.jsonl");
  // The number in the second line is too large for Int64, so it reads as null, shown as "~". Its
  // struct names the key "A", which differs from the first only in case; the column keeps "a", and
  // the second row holds a struct with a null inside, not a null struct.
  testing::write_bytes(path, "{\"a\": 1, \"s\": {\"a\": 1}}\n{\"a\": 18446744073709551615, \"s\": {\"A\": 2}}\n");
  auto r = JsonLineToDataFrame{true, {}}.read(input::File{path});
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(type_names(r->front().second), (std::vector<std::string>{"Int64", "Struct(a: Int64)"}));
  EXPECT_EQ(cells(r->front().second), (std::vector<std::vector<std::string>>{{"1", "{1}"}, {"~", "{~}"}}));
}

}  // namespace
}  // namespace velmor::readers
