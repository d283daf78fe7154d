/*
 * Turns text columns into numbers, booleans, dates or datetimes by testing an ordered list of
 * candidates against their cells. A bit mask per column holds the candidates still possible, bit i
 * standing for candidate i, so the lowest bit left decides the type. The engine narrows these
 * masks through a CandidateSet, and a CandidateParser copied from the winner then converts the
 * column. Attempts on a single column report failure as an error, while inference over a whole
 * frame leaves a column it cannot convert as text. Masks mean something only together with the
 * list they were made from, so a load typed while reading must be finished with the same options.
 */
#include "readers/type_inference.hpp"

#include <tbb/parallel_for.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/text_conversion.hpp"
#include "readers/text_grammar.hpp"

namespace velmor::readers {

using engine::DataType;
using engine::Frame;
using engine::TypeId;

namespace {

enum class Kind { Int, Float, Boolean, Date, Datetime };

// One way to read a text. Date and Datetime need an engaged pattern, because parse_with
// dereferences it unchecked; the two texts matter to Boolean alone.
struct Candidate {
  Kind kind;
  DataType target;
  std::optional<DatePattern> pattern;
  std::string true_text, false_text;
};

// Units per second, the factor that turns whole seconds into the target's time unit.
std::int64_t unit_scale(engine::TimeUnit unit) {
  switch (unit) {
    case engine::TimeUnit::Nanoseconds: return 1000000000;
    case engine::TimeUnit::Microseconds: return 1000000;
    case engine::TimeUnit::Milliseconds: return 1000;
  }
  return 1000;
}

// Both the check of a column and its conversion go through here, so a text accepted in the one is
// read the same way in the other. The result lands in the field of the kind: integer for Int, Date
// and Datetime, real for Float, boolean for Boolean.
bool parse_with(const Candidate& c, std::string_view text, engine::ParsedScalar& out) {
  switch (c.kind) {
    case Kind::Int: return parse_integer_text(text, out.integer);
    case Kind::Float: return parse_float_text(text, out.real);
    case Kind::Boolean:
      // The comparison is exact, so "True" does not match "true". Should both texts be equal, the
      // true text wins because it is compared first.
      if (text == c.true_text) return out.boolean = true, true;
      if (text == c.false_text) return out.boolean = false, true;
      return false;
    case Kind::Date: return c.pattern->parse_days(text, out.integer);
    case Kind::Datetime: {
      std::int64_t seconds = 0, nanos = 0;
      if (!c.pattern->parse_instant(text, seconds, nanos)) return false;
      std::int64_t scale = unit_scale(c.target.time_unit());
      std::int64_t result = 0;
      // In milliseconds, 2 seconds and 500000000 nanoseconds give 2 * 1000 + 500000000 / 1000000 =
      // 2500. The integer division drops digits finer than the unit. An instant outside 64 bits,
      // such as one in the year 9999 counted in nanoseconds, makes the text unreadable instead of
      // wrapping around.
      if (__builtin_mul_overflow(seconds, scale, &result) ||
          __builtin_add_overflow(result, nanos / (1000000000 / scale), &result))
        return false;
      out.integer = result;
      return true;
    }
  }
  return false;
}

// Holds its own copy of the candidate, so a conversion does not depend on the CandidateSet it was
// chosen from.
class CandidateParser : public engine::TextParser {
public:
  explicit CandidateParser(Candidate c) : candidate_(std::move(c)) {}
  bool parse(std::string_view text, engine::ParsedScalar& out) const override {
    return parse_with(candidate_, text, out);
  }

private:
  Candidate candidate_;
};

// The result of compile is stored unchecked, so this is only for patterns known to compile, like
// those of the built-in lists. A caller's pattern is checked in the add functions below.
Candidate pattern_candidate(Kind kind, DataType target, const char* pattern) {
  return Candidate{kind, std::move(target), DatePattern::compile(pattern), {}, {}};
}

// A given pattern replaces the built-in list. If it does not compile, no candidate is added, and
// the attempt later fails like one whose texts do not match.
void add_date_candidates(std::vector<Candidate>& out, const std::optional<std::string>& pattern) {
  if (pattern) {
    if (auto p = DatePattern::compile(*pattern)) out.push_back({Kind::Date, TypeId::Date, std::move(p), {}, {}});
    return;
  }
  for (const char* f : DATE_FORMATS) out.push_back(pattern_candidate(Kind::Date, TypeId::Date, f));
}

// Works like add_date_candidates, except that each candidate also carries the chosen time unit in
// its target type, which parse_with scales by.
void add_datetime_candidates(std::vector<Candidate>& out, const DatetimeInference& options) {
  DataType target = DataType::datetime(options.time_unit);
  if (options.pattern) {
    if (auto p = DatePattern::compile(*options.pattern)) out.push_back({Kind::Datetime, target, std::move(p), {}, {}});
    return;
  }
  for (const char* f : DATETIME_FORMATS) out.push_back(pattern_candidate(Kind::Datetime, target, f));
}

// The candidates in the order they are tried.
std::vector<Candidate> candidates_of(const TypeInference& options) {
  // The order fixes both the priority and the bit numbers. With everything enabled, Int is bit 0,
  // Float 1, Boolean 2, the 18 date patterns 3 to 20 and the 17 datetime patterns 21 to 37. These
  // 38 fit the 64-bit masks; longer lists must stay within 64.
  std::vector<Candidate> out;
  // Int has to come before Float: a column of "1" and "2" is readable as both, and the earlier
  // candidate wins.
  if (options.int_type) out.push_back({Kind::Int, *options.int_type, std::nullopt, {}, {}});
  if (options.float_type) out.push_back({Kind::Float, *options.float_type, std::nullopt, {}, {}});
  if (options.boolean_texts)
    out.push_back(
        {Kind::Boolean, TypeId::Boolean, std::nullopt, options.boolean_texts->first, options.boolean_texts->second});
  if (options.date_options) add_date_candidates(out, std::nullopt);
  if (options.datetime_options) {
    DatetimeInference automatic = *options.datetime_options;
    // Only the pattern is cleared, so the whole built-in list is tried while the chosen time unit
    // is kept.
    automatic.pattern.reset();
    add_datetime_candidates(out, automatic);
  }
  return out;
}

// Candidates as one classifier: which of them read a text.
class CandidateSet : public engine::TextClassifier {
public:
  explicit CandidateSet(std::vector<Candidate> candidates) : candidates_(std::move(candidates)) {
    // Remembers where Int and Float stand for the shortcut in accepts; -1 means the kind is not
    // enabled.
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      if (candidates_[i].kind == Kind::Int && int_bit_ < 0) int_bit_ = static_cast<int>(i);
      if (candidates_[i].kind == Kind::Float && float_bit_ < 0) float_bit_ = static_cast<int>(i);
    }
  }

  // One bit per candidate: three candidates give binary 111. Shifting a 64-bit value by 64 is
  // undefined, hence the separate case.
  std::uint64_t all() const { return candidates_.size() >= 64 ? ~0ULL : (1ULL << candidates_.size()) - 1; }
  std::vector<Candidate>& candidates() { return candidates_; }

  // Returns the part of `alive` whose candidates read this text; a bit already cleared is never
  // set again. Passing the result on from text to text therefore leaves the candidates that read
  // all of them.
  std::uint64_t accepts(std::string_view text, std::uint64_t alive) const override {
    engine::ParsedScalar scratch;
    std::uint64_t remaining = alive;
    while (remaining) {
      int bit = __builtin_ctzll(remaining);
      // Clears the lowest set bit, for example binary 1100 becomes 1000, so the candidates are
      // visited in list order.
      remaining &= remaining - 1;
      bool ok = parse_with(candidates_[static_cast<std::size_t>(bit)], text, scratch);
      // Float may be skipped below only because its bit stays set in `alive`, which counts as
      // accepted. The skip also relies on Int having the lower bit, so that it is tested first.
      if (!ok) alive &= ~(1ULL << bit);
      // Every integer text is a float text too.
      if (ok && bit == int_bit_ && float_bit_ >= 0) remaining &= ~(1ULL << float_bit_);
    }
    return alive;
  }

private:
  std::vector<Candidate> candidates_;
  int int_bit_ = -1;
  int float_bit_ = -1;
};

// Picks the earliest candidate left in the mask: binary 110 selects bit 1. The mask must not be
// zero, since __builtin_ctzll is undefined for it.
engine::TextColumnConversion conversion_by(CandidateSet& set, std::size_t column, std::uint64_t mask) {
  auto& chosen = set.candidates()[static_cast<std::size_t>(__builtin_ctzll(mask))];
  return {column, chosen.target, std::make_shared<CandidateParser>(chosen)};
}

// Per column, the candidates that read its first rows, which already rule out every kind for most text columns
// (all of them zero when the check fails).
std::vector<std::uint64_t> first_rows_masks(const Frame& frame, std::span<const std::size_t> columns,
                                            const std::shared_ptr<CandidateSet>& set) {
  std::vector<engine::TextColumnCheck> all;
  for (auto c : columns) all.push_back({c, set->all(), set});
  auto first = engine::check_text_columns(frame, all, 2048);
  // Even after a failure there is one mask per column, so callers can index the result by column
  // position.
  return first.ok() ? std::move(*first) : std::vector<std::uint64_t>(columns.size(), 0);
}

// For each column, the first of its candidates in `masks` that reads all of it, as its conversion.
std::vector<std::optional<engine::TextColumnConversion>> first_accepted(const Frame& frame,
                                                                        std::span<const std::size_t> columns,
                                                                        std::span<const std::uint64_t> masks,
                                                                        const std::shared_ptr<CandidateSet>& set) {
  std::vector<std::optional<engine::TextColumnConversion>> out(columns.size());
  std::vector<engine::TextColumnCheck> checks;
  // Columns without candidates are left out of the check, so its results are numbered differently
  // from `columns`. With masks 0, 5, 0, 2 this holds 1 and 3, and result 0 belongs to position 1.
  std::vector<std::size_t> checked;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    if (masks[k] == 0) continue;
    checks.push_back({columns[k], masks[k], set});
    checked.push_back(k);
  }
  auto whole = engine::check_text_columns(frame, checks);
  // A failed check counts as no column accepted, not as an error.
  if (!whole.ok()) return out;
  for (std::size_t i = 0; i < checked.size(); ++i)
    if (auto mask = (*whole)[i]) out[checked[i]] = conversion_by(*set, columns[checked[i]], mask);
  return out;
}

// Narrows the candidates on the first rows, then checks the whole column for those that are left.
std::vector<std::optional<engine::TextColumnConversion>> first_accepted(const Frame& frame,
                                                                        std::span<const std::size_t> columns,
                                                                        const std::vector<Candidate>& candidates) {
  if (candidates.empty()) return std::vector<std::optional<engine::TextColumnConversion>>(columns.size());
  auto set = std::make_shared<CandidateSet>(candidates);
  return first_accepted(frame, columns, first_rows_masks(frame, columns, set), set);
}

std::optional<engine::TextColumnConversion> first_accepted(const Frame& frame, std::size_t column,
                                                           const std::vector<Candidate>& candidates) {
  std::size_t columns[] = {column};
  return std::move(first_accepted(frame, columns, candidates)[0]);
}

// The index is checked before the schema is read with it.
Status require_text(const Frame& frame, std::size_t column) {
  if (column >= frame.width()) return Error::format("column index {} is out of range", column);
  const auto& c = frame.schema()[column];
  if (!c.dtype.is_text()) return Error::format("column '{}' has type {}, not String", c.name, c.dtype.name());
  return ok_status();
}

Result<Frame> convert_one(const Frame& frame, engine::TextColumnConversion conversion) {
  engine::TextColumnConversion list[] = {std::move(conversion)};
  return engine::convert_text_columns(frame, list);
}

// Shared course of the single attempts: check the column, look for a candidate that reads all of
// it, convert. `failure` is reported only when no candidate does; a bad index or a column that is
// not text has its own message.
Result<Frame> single_attempt(const Frame& frame, std::size_t column, std::vector<Candidate> candidates,
                             const std::string& failure) {
  VELMOR_TRY(require_text(frame, column));
  auto conversion = first_accepted(frame, column, std::move(candidates));
  if (!conversion) return Error(failure);
  return convert_one(frame, std::move(*conversion));
}

}  // namespace

TypeInference with_datetime(TypeInference options) {
  // Replaces any earlier datetime settings with the defaults, including the time unit.
  options.datetime_options = DatetimeInference{};
  return options;
}

TypeInference type_inference_from_options(const InferenceOptions& chosen) {
  TypeInference options;
  if (chosen.no_type_inference) return options;
  // Kinds are only switched on here, so repeats do no harm, and the order of infer_types has no
  // effect on the order of trying, which candidates_of fixes. An empty list enables nothing.
  for (InferType kind : chosen.infer_types) {
    bool all = kind == InferType::All;
    if (all || kind == InferType::Int) options.int_type = DataType(TypeId::Int64);
    if (all || kind == InferType::Float) options.float_type = DataType(TypeId::Float64);
    if (all || kind == InferType::Boolean)
      options.boolean_texts = std::make_pair(std::string("true"), std::string("false"));
    if (all || kind == InferType::Date) options.date_options = DateInference{};
    if (all || kind == InferType::Datetime) options = with_datetime(std::move(options));
  }
  return options;
}

Result<Frame> infer_column_type(TypeInference& options, const Frame& frame, std::size_t column) {
  VELMOR_TRY(require_text(frame, column));
  auto candidates = candidates_of(options);
  auto conversion = first_accepted(frame, column, candidates);
  // The attempts end on the pattern they accepted (or on the last one of each list).
  if (options.date_options) options.date_options->pattern = DATE_FORMATS.back();
  // Both patterns are set even when no conversion was found. candidates_of does not read them, so
  // another call with the same options still tries the full lists.
  if (options.datetime_options) options.datetime_options->pattern = DATETIME_FORMATS.back();
  if (!conversion) return Error::format("Column '{}' could not be parsed", frame.schema()[column].name);
  return convert_one(frame, std::move(*conversion));
}

Result<Frame> try_cast_column(const DataType& target, const Frame& frame, std::size_t column) {
  // The name goes into the failure text, which is built before single_attempt checks the index, so
  // a bad index must not reach the schema here.
  std::string name = column < frame.width() ? frame.schema()[column].name : "";
  std::vector<Candidate> c;
  if (target.id() == TypeId::Int64)
    c.push_back({Kind::Int, target, std::nullopt, {}, {}});
  else if (target.id() == TypeId::Float64)
    c.push_back({Kind::Float, target, std::nullopt, {}, {}});
  else
    return Error::format("casting text to {} is not supported", target.name());
  return single_attempt(frame, column, std::move(c),
                        fmt::format("Column '{}' could not be parsed as {}", name, target.name()));
}

Result<Frame> parse_boolean_column(const std::pair<std::string, std::string>& texts, const Frame& frame,
                                   std::size_t column) {
  std::string name = column < frame.width() ? frame.schema()[column].name : "";
  std::vector<Candidate> c{{Kind::Boolean, TypeId::Boolean, std::nullopt, texts.first, texts.second}};
  return single_attempt(frame, column, std::move(c), fmt::format("Column '{}' could not be parsed as Boolean", name));
}

Result<Frame> parse_date_column(const DateInference& options, const Frame& frame, std::size_t column) {
  std::string name = column < frame.width() ? frame.schema()[column].name : "";
  std::vector<Candidate> c;
  // Without a pattern all of DATE_FORMATS are candidates, and the failure text shows the format as
  // 'None'.
  add_date_candidates(c, options.pattern);
  return single_attempt(
      frame, column, std::move(c),
      fmt::format("Column '{}' could not be parsed as date with format '{}'", name, options.pattern.value_or("None")));
}

Result<Frame> parse_datetime_column(const DatetimeInference& options, const Frame& frame, std::size_t column) {
  std::string name = column < frame.width() ? frame.schema()[column].name : "";
  std::vector<Candidate> c;
  // The time unit comes from the options whether or not a pattern is given.
  add_datetime_candidates(c, options);
  return single_attempt(frame, column, std::move(c),
                        fmt::format("Column '{}' could not be parsed as datetime with format '{}'", name,
                                    options.pattern.value_or("None")));
}

// The bound is 16777216 text cells, for example 100 text columns of 167772 rows.
void infer_frame_types(const TypeInference& options, Frame& frame) {
  // Up to about 160 MB of text the copy is cheap.
  infer_frame_types(options, frame, std::size_t{1} << 24);
}

void infer_frame_types(const TypeInference& options, Frame& frame, std::size_t copied_cells) {
  auto candidates = candidates_of(options);
  if (candidates.empty()) return;
  std::vector<std::size_t> text_columns;
  for (std::size_t c = 0; c < frame.width(); ++c)
    if (frame.schema()[c].dtype.is_text()) text_columns.push_back(c);
  auto set = std::make_shared<CandidateSet>(candidates);
  // A small table is checked whole in one pass and converted by one copy: a conversion in place costs a statement
  // per column, and each statement's cost grows with the table's columns.
  if (frame.height() * text_columns.size() <= copied_cells) {
    std::vector<engine::TextColumnConversion> conversions;
    // Every column starts with all candidates, so the pass over the first rows is skipped and each
    // column is checked once, as a whole.
    std::vector<std::uint64_t> every(text_columns.size(), set->all());
    for (auto& c : first_accepted(frame, text_columns, every, set))
      if (c) conversions.push_back(std::move(*c));
    if (conversions.empty()) return;
    // The frame is replaced only on success; otherwise it stays as it was.
    if (auto converted = engine::convert_text_columns(frame, conversions); converted.ok())
      frame = std::move(*converted);
    return;
  }
  auto masks = first_rows_masks(frame, text_columns, set);
  // A column that its first rows leave to some kinds is mostly read whole by the first of them: converting it
  // by that kind straight away checks it in the same pass. The others are checked for their remaining kinds.
  std::vector<engine::TextColumnConversion> likely;
  // Maps each entry of `likely` back to its position in text_columns and masks.
  std::vector<std::size_t> tried;
  for (std::size_t k = 0; k < text_columns.size(); ++k) {
    if (masks[k] == 0) continue;
    likely.push_back(conversion_by(*set, text_columns[k], masks[k]));
    tried.push_back(k);
  }
  if (auto converted = engine::convert_wholly_read_columns_in_place(frame, likely); converted.ok()) {
    for (std::size_t i = 0; i < tried.size(); ++i) {
      auto& mask = masks[tried[i]];
      // A converted column is finished. For the others the guess was wrong, so its bit is dropped:
      // binary 110, tried as bit 1, leaves 100 for the next check.
      mask = (*converted)[i] ? 0 : mask & (mask - 1);
    }
  }
  // After a failure, the columns converted so far are no longer text.
  for (std::size_t k = 0; k < text_columns.size(); ++k)
    if (!frame.schema()[text_columns[k]].dtype.is_text()) masks[k] = 0;
  // Only columns whose guess failed and that have further candidates still have a mask here; they
  // are checked whole before they are converted.
  auto chosen = first_accepted(frame, text_columns, masks, set);
  std::vector<engine::TextColumnConversion> conversions;
  for (auto& c : chosen)
    if (c) conversions.push_back(std::move(*c));
  if (conversions.empty()) return;
  // The result is dropped because inference reports no errors to its caller.
  static_cast<void>(engine::convert_text_columns_in_place(frame, conversions));
}

engine::TextTyping text_typing(const TypeInference& options) {
  engine::TextTyping typing;
  auto set = std::make_shared<CandidateSet>(candidates_of(options));
  if (set->candidates().empty()) return typing;
  // Candidates are added in the order of the set, so that position i here matches bit i of the
  // masks the classifier returns.
  for (const auto& c : set->candidates()) typing.candidates.push_back({c.target, std::make_shared<CandidateParser>(c)});
  typing.classifier = std::move(set);
  return typing;
}

Frame finish_inference(const TypeInference& options, engine::TypedFrame loaded) {
  // No open masks means that the load typed nothing while reading, so the whole inference runs
  // now.
  if (loaded.open.empty()) {
    infer_frame_types(options, loaded.frame);
    return std::move(loaded.frame);
  }
  // Rebuilds the list text_typing made, which gives the bits in `open` the same meaning as long as
  // the options are equal. The set may be local, since each conversion copies its candidate.
  CandidateSet set(candidates_of(options));
  std::vector<engine::TextColumnConversion> conversions;
  // `open` is indexed by frame column, and zero means there is nothing left to convert. The
  // remaining candidates need no further check, so the lowest bit decides at once.
  for (std::size_t c = 0; c < loaded.open.size(); ++c)
    if (loaded.open[c]) conversions.push_back(conversion_by(set, c, loaded.open[c]));
  static_cast<void>(engine::convert_text_columns_in_place(loaded.frame, conversions));
  // The explicit move is needed because returning a member of a parameter would otherwise copy the
  // frame.
  return std::move(loaded.frame);
}

}  // namespace velmor::readers
