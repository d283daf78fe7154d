#include "readers/json_survey.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "readers/json_structure.hpp"
#include "readers/text_lines.hpp"

namespace velmor::readers {

namespace {

using json::Outcome;

// The counts that the checkers of one survey keep at the most, over all their stretches.
constexpr std::size_t MOST_COUNTS = std::size_t{1} << 22;

// The engine's white space around records: also vertical tab and form feed.
bool is_engine_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::size_t skip_engine_space(std::string_view text, std::size_t at) {
  while (at < text.size() && is_engine_space(text[at])) ++at;
  return at;
}

std::size_t after_byte_order_mark(std::string_view text) { return text.starts_with("\xEF\xBB\xBF") ? 3 : 0; }

struct Range {
  std::size_t begin, end;
};

// What the survey of one stretch of JSON Lines found.
struct LinesPart {
  std::size_t records = 0;
  std::size_t largest = 0;
  bool unsure = false;
  bool misfit = false;
  std::unique_ptr<json::Checker> checker;  // while records are still checked
};

// Calls `line(range, length)` for every line of [at, end) that holds more than white space, with the range trimmed
// of it and the line's length with its line feed, until `most` such lines were seen; returns the offset after the
// last line looked at.
template <typename Line>
std::size_t each_record_line(std::string_view text, std::size_t at, std::size_t end, std::size_t most, Line&& line) {
  for (std::size_t seen = 0; at < end && seen < most;) {
    const void* feed = std::memchr(text.data() + at, '\n', end - at);
    std::size_t line_end = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - text.data()) : end;
    std::size_t b = skip_engine_space(text, at), e = line_end;
    if (b > line_end) b = line_end;
    while (e > b && is_engine_space(text[e - 1])) --e;
    std::size_t next = feed ? line_end + 1 : end;
    if (b < e) {
      ++seen;
      line(Range{b, e}, next - at);
    }
    at = next;
  }
  return at;
}

// Reads one line's record with `walk`; false when the line holds more (or less) than one value.
template <typename Walk>
Outcome line_record(Walk& walk, Range r) {
  std::size_t at = r.begin;
  Outcome o = walk.record(at, r.end);
  if (o == Outcome::Read && at != r.end) return Outcome::Unsure;  // the line is trimmed: anything left is content
  return o == Outcome::RanOut ? Outcome::Unsure : o;
}

void check_lines(std::string_view text, std::size_t begin, std::size_t end, LinesPart& part) {
  each_record_line(text, begin, end, static_cast<std::size_t>(-1), [&](Range r, std::size_t length) {
    ++part.records;
    part.largest = std::max(part.largest, length);
    if (!part.checker) return;
    Outcome o = line_record(*part.checker, r);
    if (o == Outcome::Read) return;
    (o == Outcome::Misfit ? part.misfit : part.unsure) = true;
    part.checker.reset();
  });
}

// The records with each long text replaced by one character, joined in the input's layout.
std::string copy_records(std::string_view text, const std::vector<Range>& records,
                         const std::vector<json::TextRange>& long_texts, bool array) {
  std::string out = array ? "[" : "";
  auto text_at = long_texts.begin();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (array && i) out += ",\n";
    std::size_t at = records[i].begin;
    for (; text_at != long_texts.end() && text_at->end <= records[i].end; ++text_at) {
      out.append(text, at, text_at->begin - at);
      out += 'x';
      at = text_at->end;
    }
    out.append(text, at, records[i].end - at);
    if (!array) out += '\n';
  }
  if (array) out += "]";
  return out;
}

void keep_sample_copy(JsonSurvey& s, std::string_view text, const std::vector<Range>& sample,
                      const json::Learner& learner, bool array) {
  if (!s.followed || learner.long_texts().empty()) return;
  s.sample_copy = copy_records(text, sample, learner.long_texts(), array);
  s.sample_copy_records = sample.size();
}

JsonSurvey survey_lines(std::string_view text, std::size_t sample) {
  JsonSurvey s;
  s.followed = true;
  json::Structure structure;
  json::Learner learner(structure, text);
  std::vector<Range> first;
  std::size_t at =
      each_record_line(text, after_byte_order_mark(text), text.size(), sample, [&](Range r, std::size_t length) {
        ++s.records;
        s.largest = std::max(s.largest, length);
        first.push_back(r);
        if (s.followed && line_record(learner, r) != Outcome::Read) s.followed = false;
      });
  keep_sample_copy(s, text, first, learner, false);
  // A few stretches per worker, so that a worker slowed down does not hold up the others, and no more: each
  // checker keeps counts of every place.
  std::string_view rest = text.substr(at);
  auto workers = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  std::size_t wanted =
      std::max<std::size_t>(workers, std::min<std::size_t>(4 * workers, MOST_COUNTS / structure.size()));
  auto pieces = line_pieces(rest, std::max<std::size_t>(rest.size() / wanted + 1, std::size_t{1} << 20));
  std::vector<LinesPart> parts(pieces.size());
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t k) {
    if (s.followed) parts[k].checker = std::make_unique<json::Checker>(structure, text);
    auto begin = static_cast<std::size_t>(pieces[k].data() - text.data());
    check_lines(text, begin, begin + pieces[k].size(), parts[k]);
  });
  bool misfit = false;
  std::vector<const json::Stretch*> stretches;
  for (const auto& p : parts) {
    s.records += p.records;
    s.largest = std::max(s.largest, p.largest);
    if (p.unsure) s.followed = false;
    misfit |= p.misfit;
    if (p.checker) stretches.push_back(&p.checker->stretch());
  }
  if (!s.followed) {
    s.sample_copy.reset();
    return s;
  }
  s.later_alike = s.records <= sample || (!misfit && json::reads_alike(structure, stretches));
  return s;
}

std::size_t line_of(std::string_view text, std::size_t at) {
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

Error cut_short(std::string_view text, std::string_view label) {
  std::size_t end = text.size();
  while (end > 0 && is_engine_space(text[end - 1])) --end;
  return Error::format("{}: the JSON array is cut short: the input ends on line {} before the array is closed", label,
                       line_of(text, end));
}

// The records of one array, one after the other: the first `sample` learnt, the rest checked, and after a misfit
// only skimmed, for the closing bracket and the sizes.
JsonSurvey survey_array(std::string_view text, std::size_t sample, std::string_view label) {
  JsonSurvey s;
  std::size_t at = skip_engine_space(text, after_byte_order_mark(text));
  if (at == text.size() || text[at] != '[') return s;
  at = skip_engine_space(text, at + 1);
  if (at == text.size()) {
    s.damage = cut_short(text, label);
    return s;
  }
  if (text[at] == ']') return s;  // no records: the engine says what it makes of that
  s.followed = true;
  json::Structure structure;
  json::Learner learner(structure, text);
  std::unique_ptr<json::Checker> checker;
  json::Skimmer skimmer(text);
  std::vector<Range> first;
  bool misfit = false;
  for (;;) {
    std::size_t begin = at;
    Outcome o;
    if (s.records < sample) {
      o = learner.record(at, text.size());
    } else {
      if (!checker && !misfit) checker = std::make_unique<json::Checker>(structure, text);
      o = misfit ? skimmer.record(at, text.size()) : checker->record(at, text.size());
      if (o == Outcome::Misfit) {
        misfit = true;
        o = skimmer.record(at, text.size());
      }
    }
    if (o == Outcome::RanOut) {
      s.followed = false;
      s.damage = cut_short(text, label);
      return s;
    }
    if (o != Outcome::Read) {
      s.followed = false;
      return s;
    }
    if (s.records++ < sample) first.push_back({begin, at});
    s.largest = std::max(s.largest, at - begin);
    at = skip_engine_space(text, at);
    if (at == text.size()) {
      s.followed = false;
      s.damage = cut_short(text, label);
      return s;
    }
    if (text[at] == ']') break;
    if (text[at] != ',') {
      s.followed = false;
      return s;
    }
    at = skip_engine_space(text, at + 1);
    if (at == text.size()) {
      s.followed = false;
      s.damage = cut_short(text, label);
      return s;
    }
    if (text[at] == ']') {  // a trailing comma after the last record: the engine judges it
      s.followed = false;
      return s;
    }
  }
  if (skip_engine_space(text, at + 1) != text.size()) s.followed = false;
  std::vector<const json::Stretch*> stretches;
  if (checker) stretches.push_back(&checker->stretch());
  s.later_alike = s.followed && (s.records <= sample || (!misfit && json::reads_alike(structure, stretches)));
  keep_sample_copy(s, text, first, learner, true);
  return s;
}

}  // namespace

JsonSurvey survey_json(std::string_view text, bool array, std::size_t sample, std::string_view label) {
  if (!array) return survey_lines(text, sample);
  JsonSurvey s = survey_array(text, sample, label);
  if (!s.followed) s.largest = 0;  // the array was not read to its end
  return s;
}

}  // namespace velmor::readers
