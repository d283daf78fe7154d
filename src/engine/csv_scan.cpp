#include "engine/csv_scan.hpp"

#include <fmt/format.h>

#include <optional>

#include "engine/column_totals.hpp"
#include "engine/csv_quoting.hpp"
#include "engine/duck.hpp"
#include "engine/engine_errors.hpp"
#include "engine/load_observation.hpp"
#include "engine/source_fs.hpp"
#include "util/unicode.hpp"

namespace velmor::engine {

namespace {

std::string byte_literal(std::optional<char> c) {
  if (!c) return "''";
  auto u = static_cast<unsigned char>(*c);
  if (u < 32 || u == 127) return fmt::format("chr({})", u);
  return detail::quote_literal(std::string(1, *c));
}

// DuckDB takes the line end as written in C: \r\n as four characters.
std::string line_end_literal(const std::string& line_end) {
  std::string out;
  for (char c : line_end) out += c == '\r' ? "\\r" : "\\n";
  return detail::quote_literal(out);
}

// The columns of a CSV load: every one text, stored as c0, c1, ...
struct CsvColumns {
  Schema columns;
  std::vector<std::string> stored;
  std::string types;  // read_csv's `columns` argument
};

CsvColumns text_columns(std::vector<std::string> names) {
  CsvColumns out;
  out.types.push_back('{');
  for (std::size_t i = 0; i < names.size(); ++i) {
    out.columns.push_back({std::move(names[i]), TypeId::String});
    out.stored.push_back(detail::stored_name(i));
    out.types.append(i ? ", '" : "'").append(out.stored.back()).append("': 'VARCHAR'");
  }
  out.types += "}";
  return out;
}

// SELECT of the input's rows, every column text.
std::string rows_query(const std::string& path, const std::string& types, const CsvScanOptions& options,
                       bool parallel) {
  // Strict mode is DuckDB's default; named as well, it makes DuckDB 1.4.4 read no row of CR LF lines at all.
  std::string sql = fmt::format(
      "SELECT * FROM read_csv('{}', columns = {}, header = {}, auto_detect = false, "
      "delim = {}, quote = {}, escape = {}, new_line = {}, null_padding = true, parallel = {},{} ignore_errors = {}, "
      "compression = 'none', allow_quoted_nulls = false)",
      path, types, options.skip_header ? "true" : "false", byte_literal(options.separator), byte_literal(options.quote),
      byte_literal(options.quote), line_end_literal(options.line_end), parallel ? "true" : "false",
      options.truncate_ragged_lines ? " strict_mode = false," : "", options.ignore_errors ? "true" : "false");
  if (options.max_rows) sql += fmt::format(" LIMIT {}", *options.max_rows);
  return sql;
}

// DuckDB's parallel load holds about twice the input at its peak, for a text table of about 1.55 times it:
// a budget writes the excess to the temporary folder instead. From a gigabyte on, 1.2 times the input keeps the
// peak under 1.5 times it for a few percent of the load's time; below that the engine's own buffers weigh more
// and so tight a budget slows the load by a fifth, so it gets 1.5 times. Small inputs run free (type inference
// converts a table in place under a budget of its own).
Result<duckdb::unique_ptr<duckdb::MaterializedQueryResult>> run_load(const std::string& sql, std::size_t input_size) {
  constexpr std::size_t BUDGETED = std::size_t{256} << 20, TIGHT = std::size_t{1} << 30;
  if (input_size < BUDGETED) return detail::run(sql);
  return detail::run_within_budget(sql, input_size >= TIGHT ? input_size / 5 * 6 : input_size / 2 * 3);
}

std::size_t created_rows(const duckdb::unique_ptr<duckdb::MaterializedQueryResult>& result) {
  return static_cast<std::size_t>(result->GetValue(0, 0).GetValue<std::int64_t>());
}

// The failures of DuckDB's parallel scan that its single-threaded scan does not have.
bool parallel_only_failure(const Error& error) {
  return error.message().find("could not be read in parallel") != std::string::npos;
}

// The bytes as DuckDB is given them, and whether its parallel scan may read them.
struct CsvInput {
  ByteSource bytes;
  bool parallel = true;
};

Result<CsvInput> csv_input(const ByteSource& source, const CsvScanOptions& options) {
  // DuckDB's lenient mode reads past the end of an input that ends in an open quote after a lone carriage
  // return; a final line end, which adds no row, keeps it inside.
  CsvInput input{source.ending_in(options.line_end)};
  CsvQuoting quoting;
  if (options.quote) quoting = csv_quoting(input.bytes, options.separator, *options.quote);
  // Which DuckDB's strict single-threaded scan would drop with what follows the quote, without a word.
  if (quoting.ends_inside_quotes && !options.ignore_errors && !options.truncate_ragged_lines)
    return Error(
        "Value with unterminated quote found: a quoted field runs to the end of the input.\n\nPossible fixes:\n"
        "* --ignore-errors skips the rows from that field on\n* --quote-char sets another quote character");
  input.parallel = !quoting.quoted_line_break;
  return input;
}

Result<Frame> scan_text(const CsvInput& input, const CsvScanOptions& options, CsvColumns columns) {
  detail::SourceRegistration registration(input.bytes);
  std::string table = detail::new_table_name();
  auto load = [&](bool parallel) {
    return run_load(fmt::format("CREATE TABLE {}.{} AS {}", detail::FRAME_SCHEMA, table,
                                rows_query(registration.path(), columns.types, options, parallel)),
                    input.bytes.size());
  };
  auto result = load(input.parallel);
  if (!result.ok() && input.parallel && parallel_only_failure(result.error())) result = load(false);
  if (!result.ok()) return Error(csv_error_in_our_words(result.error().message()));
  return detail::adopt_table(std::move(table), std::move(columns.columns), std::move(columns.stored),
                             created_rows(*result));
}

}  // namespace

Result<Frame> scan_csv(const ByteSource& source, const CsvScanOptions& options, std::vector<std::string> column_names) {
  release_dropped_tables();
  auto columns = text_columns(std::move(column_names));
  if (columns.columns.empty()) return Frame();
  auto input = csv_input(source, options);
  if (!input.ok()) return std::move(input).error();
  return scan_text(*input, options, std::move(columns));
}

namespace {

// The first rows decide which columns are typed as they load; a column whose first rows hold fewer texts than
// this (a sparse one) is loaded as text and checked as it loads instead, since a wrong guess costs a second load.
// They are read from the whole lines of the first megabyte, so that a wide input is not read twice for them.
constexpr std::size_t SAMPLE_ROWS = 2048;
constexpr std::size_t SAMPLE_BYTES = std::size_t{1} << 20;
constexpr std::uint64_t TRUSTED_TEXTS = 64;

struct Sample {
  std::vector<std::uint64_t> masks;    // per column, the candidates that read each of its first texts
  std::vector<std::uint64_t> present;  // per column, its texts among the first rows
  bool whole = false;                  // the first rows are all the rows (of the load, as far as it can tell)
};

std::uint64_t every_candidate(const TextTyping& typing) {
  return typing.candidates.size() >= 64 ? ~0ULL : (1ULL << typing.candidates.size()) - 1;
}

// The first rows split here, when nothing in them needs the engine's reading: no quote, zero byte, byte that is not
// UTF-8, line break other than the line ends or blank line, and every row as wide as the header. Otherwise nothing,
// and the engine reads them: a text it would not give could drop a candidate the column deserves.
std::optional<Sample> split_sample(const ByteSource& head, const CsvScanOptions& options, std::size_t width,
                                   const TextTyping& typing, std::size_t& count) {
  if (head.size() > 2 * SAMPLE_BYTES) return std::nullopt;  // a head without a line feed is the whole input
  std::string bytes(head.size(), '\0');
  if (head.read_at(bytes.data(), bytes.size(), 0) != static_cast<long>(bytes.size())) return std::nullopt;
  std::string_view rest(bytes);
  if (!options.skip_header && rest.starts_with("\xEF\xBB\xBF")) return std::nullopt;  // the engine drops it
  std::string refused{'\r', '\n', '\0'};
  if (options.quote) refused += *options.quote;
  std::size_t limit = std::min(SAMPLE_ROWS, options.max_rows.value_or(SAMPLE_ROWS));
  Sample sample;
  sample.masks.assign(width, every_candidate(typing));
  sample.present.assign(width, 0);
  bool header = options.skip_header;
  count = 0;
  while (!rest.empty() && count < limit) {
    auto end = rest.find(options.line_end);
    if (end == std::string_view::npos) return std::nullopt;
    auto line = rest.substr(0, end);
    rest.remove_prefix(end + options.line_end.size());
    if (line.find_first_of(refused) != std::string_view::npos || !unicode::valid_utf8(line)) return std::nullopt;
    if (std::exchange(header, false)) continue;
    if (line.empty()) return std::nullopt;
    std::size_t c = 0;
    for (bool more = true; more; ++c) {
      auto separator = line.find(options.separator);
      more = separator != std::string_view::npos;
      auto field = line.substr(0, separator);
      if (c == width) return std::nullopt;
      if (!field.empty()) {  // an empty field is null
        ++sample.present[c];
        if (sample.masks[c]) sample.masks[c] = typing.classifier->accepts(field, sample.masks[c]);
      }
      if (more) line.remove_prefix(separator + 1);
    }
    if (c != width) return std::nullopt;
    ++count;
  }
  return sample;
}

// The first rows of the input's first whole lines (bad rows skipped: they only guess).
Result<Sample> sample_rows(const CsvInput& input, const CsvScanOptions& options, const CsvColumns& columns,
                           const TextTyping& typing) {
  auto head = input.bytes.leading_lines(SAMPLE_BYTES);
  // A wrong guess only costs time: every guess is checked as the input loads.
  auto whole = [&](std::size_t count) {
    return (head.size() == input.bytes.size() && count < SAMPLE_ROWS) ||
           (options.max_rows && *options.max_rows <= count);
  };
  std::size_t split_rows = 0;
  if (auto split = split_sample(head.ending_in(options.line_end), options, columns.stored.size(), typing, split_rows)) {
    split->whole = whole(split_rows);
    return std::move(*split);
  }
  detail::SourceRegistration registration(head.ending_in(options.line_end));
  CsvScanOptions lenient = options;
  lenient.ignore_errors = true;
  std::string rows = rows_query(registration.path(), columns.types, lenient, input.parallel);
  std::size_t width = columns.stored.size();
  std::uint64_t all = every_candidate(typing);
  // Visited in place and in parallel: nothing of the first rows is copied into a result.
  auto masks = std::make_unique<std::atomic<std::uint64_t>[]>(width);
  auto present = std::make_unique<std::atomic<std::uint64_t>[]>(width);
  for (std::size_t c = 0; c < width; ++c) masks[c] = all;
  std::atomic<std::size_t> count{0};
  std::vector<std::string> stored;
  std::vector<const DataType*> dtypes;
  for (std::size_t c = 0; c < width; ++c) {
    stored.push_back(detail::quote_identifier(columns.stored[c]));
    dtypes.push_back(&columns.columns[c].dtype);
  }
  auto visited = detail::visit_rows(fmt::format("({} LIMIT {})", rows, SAMPLE_ROWS), stored, dtypes,
                                    [&](std::size_t c, const ColumnChunk& chunk) {
                                      if (c == 0) count += chunk.size();
                                      std::uint64_t mask = masks[c].load(std::memory_order_relaxed), texts = 0;
                                      for (std::size_t i = 0; i < chunk.size(); ++i) {
                                        if (!chunk.is_valid(i)) continue;
                                        ++texts;
                                        if (mask) mask = typing.classifier->accepts(chunk.string_at(i), mask);
                                      }
                                      masks[c].fetch_and(mask, std::memory_order_relaxed);
                                      present[c] += texts;
                                      return true;
                                    });
  if (!visited.ok()) return std::move(visited).error();
  Sample sample;
  for (std::size_t c = 0; c < width; ++c) {
    sample.masks.push_back(masks[c].load());
    sample.present.push_back(present[c].load());
  }
  sample.whole = whole(count);
  return sample;
}

// Typed as it loads: a column whose first rows some candidate reads whole, by the first such candidate, when those
// rows are all of them or hold texts enough; other columns with candidates left are checked as they load.
std::vector<detail::ColumnPlan> plans_of(const Sample& sample, const TextTyping& typing) {
  std::vector<detail::ColumnPlan> plans(sample.masks.size());
  for (std::size_t c = 0; c < plans.size(); ++c) {
    std::uint64_t mask = sample.masks[c];
    if (!mask) continue;
    const auto& first = typing.candidates[static_cast<std::size_t>(__builtin_ctzll(mask))];
    if ((sample.whole || sample.present[c] >= TRUSTED_TEXTS) && detail::LoadObservation::can_store_as(first.target)) {
      plans[c].parser = first.parser;
      plans[c].target = first.target;
    } else {
      plans[c].classifier = typing.classifier;
      plans[c].candidates = mask;
    }
  }
  return plans;
}

struct Attempt {
  std::optional<TypedFrame> typed;   // the load, when it went as planned
  std::vector<std::size_t> misread;  // else the typed columns that held a text their candidate refused
};

// One load with every column passed through its plan. Nothing when the load failed or the observation does not
// account for every row (the plain load then runs instead).
Attempt load_as_planned(const CsvInput& input, const CsvColumns& columns, const std::string& rows,
                        const std::vector<detail::ColumnPlan>& plans) {
  detail::LoadObservation observation(plans);
  std::string table = detail::new_table_name();
  auto result =
      run_load(fmt::format("CREATE TABLE {}.{} AS {}", detail::FRAME_SCHEMA, table, observation.rows_through(rows)),
               input.bytes.size());
  if (!result.ok()) return {};
  observation.finish(detail::connection(), detail::FRAME_SCHEMA, table);
  std::size_t height = created_rows(*result);
  Schema schema = columns.columns;
  for (std::size_t i = 0; i < plans.size(); ++i)
    if (plans[i].parser) schema[i].dtype = plans[i].target;
  Frame frame = detail::adopt_table(std::move(table), schema, columns.stored, height);
  Attempt attempt;
  detail::KnownStatistics known(plans.size());
  std::vector<std::uint64_t> open(plans.size(), 0);
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (observation.rows(i) != height) return {};
    if (plans[i].parser && !observation.all_read(i)) attempt.misread.push_back(i);
    if (plans[i].classifier) open[i] = observation.alive(i);
    if (auto totals = observation.totals(i)) known[i] = detail::statistics_of(*totals, schema[i].dtype, height);
  }
  if (attempt.misread.empty())
    attempt.typed = TypedFrame{detail::with_known_statistics(frame, std::move(known)), std::move(open)};
  return attempt;
}

}  // namespace

Result<TypedFrame> scan_csv_typed(const ByteSource& source, const CsvScanOptions& options,
                                  std::vector<std::string> column_names, const TextTyping& typing) {
  release_dropped_tables();
  auto columns = text_columns(std::move(column_names));
  if (columns.columns.empty()) return TypedFrame{Frame(), {}};
  auto input = csv_input(source, options);
  if (!input.ok()) return std::move(input).error();
  {
    detail::SourceRegistration registration(input->bytes);
    std::string rows = rows_query(registration.path(), columns.types, options, input->parallel);
    std::vector<detail::ColumnPlan> plans(columns.columns.size());
    std::vector<std::uint64_t> masks;
    bool sampled = true;
    if (typing.classifier && !typing.candidates.empty()) {
      auto sample = sample_rows(*input, options, columns, typing);
      sampled = sample.ok();
      if (sampled) {
        plans = plans_of(*sample, typing);
        masks = std::move(sample->masks);
      }
    }
    // A guess that a later text refutes costs one more load, with those columns checked instead.
    for (int round = 0; sampled && round < 2; ++round) {
      auto attempt = load_as_planned(*input, columns, rows, plans);
      if (attempt.typed) return std::move(*attempt.typed);
      if (attempt.misread.empty()) break;
      for (auto c : attempt.misread) {
        plans[c] = detail::ColumnPlan{};
        plans[c].classifier = typing.classifier;
        plans[c].candidates = masks[c];
      }
    }
  }
  // A failed load tells its error as the plain load does.
  auto frame = scan_text(*input, options, std::move(columns));
  if (!frame.ok()) return std::move(frame).error();
  return TypedFrame{std::move(*frame), {}};
}

}  // namespace velmor::engine
