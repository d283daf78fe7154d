// JSON and JSON Lines: the checks the engine does not make come first, then a survey of our own decides how the
// engine reads the input (which records it detects the types from, how large a record its buffers must hold).

#include "engine/file_scan.hpp"
#include "readers/json_survey.hpp"
#include "readers/reader.hpp"
#include "readers/reader_input.hpp"

namespace velmor::readers {

namespace {

// As many as the engine's own default sample.
constexpr std::size_t FIRST_RECORDS = 20480;

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view skip_space(std::string_view s) {
  while (!s.empty() && is_json_space(s.front())) s.remove_prefix(1);
  return s;
}

// `text` starts with "[".
bool is_empty_array(std::string_view text) {
  text = skip_space(text.substr(1));
  return text.starts_with(']') && skip_space(text.substr(1)).empty();
}

Result<engine::Frame> frame_of(Result<engine::JsonScan> scan) {
  if (!scan.ok()) return std::move(scan).error();
  return std::move(scan->frame);
}

// The types come from every record, as if the engine had read them all before any row; it reads only the first
// ones when the survey shows that the rest cannot change them. Where it cannot show that beforehand (a later text
// that a type read from the first texts does not take fails the read, and is only nulled when errors are
// ignored), the input is read again with every record for the types.
Result<engine::Frame> scan_surveyed(const OpenedInput& in, engine::JsonScanOptions options, const JsonSurvey& survey) {
  if (survey.largest) options.largest_record = survey.largest;
  if (!survey.followed || !survey.later_alike) return frame_of(engine::scan_json(in.source(), in.label(), options));
  options.sample_records = FIRST_RECORDS;
  if (survey.sample_copy) {
    options.detect_from = *survey.sample_copy;
    options.detect_from_records = survey.sample_copy_records;
  }
  bool first_are_all = survey.records <= FIRST_RECORDS;
  auto first = engine::scan_json(in.source(), in.label(), options);
  if (first.ok() && (first_are_all || !(options.ignore_errors && first->typed_from_texts)))
    return std::move(first->frame);
  if (!first.ok() && first_are_all && !options.detect_from) return std::move(first).error();
  options.detect_from.reset();
  if (!first_are_all) options.sample_records.reset();
  return frame_of(engine::scan_json(in.source(), in.label(), options));
}

Result<engine::Frame> scan_records(const OpenedInput& in, const engine::JsonScanOptions& options) {
  JsonSurvey survey;
  {
    auto whole = WholeText::of(in);
    if (!whole.ok()) return std::move(whole).error();
    survey = survey_json(whole->text(), options.layout == engine::JsonLayout::Array, FIRST_RECORDS, in.label());
  }
  if (survey.damage) return *survey.damage;
  return scan_surveyed(in, options, survey);
}

// The checks made before the engine sees JSON, and the layout its first character asks for.
Result<engine::Frame> read_json(const OpenedInput& in, bool lines, bool ignore_errors,
                                std::optional<std::size_t> max_rows) {
  if (ignore_errors && !lines) return Error("'ignore_errors' only supported in ndjson");
  constexpr std::size_t HEAD = 4096;
  auto head = in.head(HEAD);
  if (!head.ok()) return std::move(head).error();
  std::string_view text = *head;
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) return Error("utf-16 not supported");
  if (auto kind = compression_of(text))
    return Error::format("the input is {}-compressed data, which the JSON reader does not decompress", *kind);
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string_view rest = skip_space(text);
  bool whole = in.size() <= HEAD;
  if (rest.empty() && whole) {
    return Error(lines ? "cannot infer types from an empty JSON Lines input: there is no record"
                       : "the JSON input is empty: there is no value");
  }
  engine::JsonScanOptions options;
  options.ignore_errors = ignore_errors;
  options.max_rows = max_rows;
  if (lines) {
    options.layout = engine::JsonLayout::Lines;
  } else if (!rest.empty() && rest.front() == '{') {
    options.layout = engine::JsonLayout::Value;
    return frame_of(engine::scan_json(in.source(), in.label(), options));  // one record: every record decides
  } else if (!rest.empty() && rest.front() == '[') {
    if (whole && is_empty_array(rest)) return engine::Frame();  // no columns, no rows
    options.layout = engine::JsonLayout::Array;
  } else if (!rest.empty()) {
    return Error("can only deserialize json objects");
  }
  return scan_records(in, options);
}

}  // namespace

Result<NamedFrames> JsonToDataFrame::read(ReaderInput input) const {
  return read_single(input, [&](const OpenedInput& in) { return read_json(in, false, ignore_errors, max_rows); });
}

Result<NamedFrames> JsonLineToDataFrame::read(ReaderInput input) const {
  return read_single(input, [&](const OpenedInput& in) { return read_json(in, true, ignore_errors, max_rows); });
}

}  // namespace velmor::readers
