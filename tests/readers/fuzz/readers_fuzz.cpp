// Mutation fuzzing of the text-table and workbook parsers: every mutated input must give a value or an error,
// never a crash, a sanitizer report or a hang. Zip workbooks are mutated inside their parts and packed again,
// so the parsers see damaged XML and records rather than only checksum failures.

#include <gumbo.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "readers/fwf_reader.hpp"
#include "readers/html_nesting.hpp"
#include "readers/html_reader.hpp"
#include "readers/json_survey.hpp"
#include "readers/logfmt_reader.hpp"
#include "readers/markdown_reader.hpp"
#include "readers/workbook/workbook.hpp"
#include "util/unicode.hpp"

namespace {

using namespace velmor;

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Holds the random generator behind the run's choices, so the order of calls matters: one extra
// draw changes all later mutations for the same seed.
class Mutator {
public:
  explicit Mutator(unsigned seed) : rng_(seed) {}
  // Gives a number from 0 to n - 1. Zero is answered without a draw, because n - 1 would wrap
  // around to the largest size.
  std::size_t below(std::size_t n) { return n ? std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_) : 0; }

  // Applies 1 to 8 edits one after another, each to the result of the one before. The string is
  // taken by value, so the seed input stays intact for later iterations.
  std::string mutate(std::string s, const std::vector<std::string>& dictionary) {
    int steps = 1 + static_cast<int>(below(8));
    for (int i = 0; i < steps; ++i) step(s, dictionary);
    return s;
  }

private:
  // Makes one random edit. The position may equal the length, which insert, erase and resize
  // accept, so an empty string can still grow. The cases that index a byte test for an empty
  // string first.
  void step(std::string& s, const std::vector<std::string>& dictionary) {
    std::size_t at = below(s.size() + 1);
    switch (below(7)) {
      case 0:
        if (!s.empty()) s[below(s.size())] = static_cast<char>(below(256));
        break;
      case 1: s.insert(at, 1, static_cast<char>(below(256))); break;
      case 2: s.erase(at, below(16)); break;
      // The dictionary must not be empty: below(0) gives 0, which would index past its end.
      case 3: s.insert(at, dictionary[below(dictionary.size())]); break;
      case 4: {  // repeat a slice
        std::size_t from = below(s.size() + 1), len = below(64);
        // The piece is copied before the inserts change the string. It has at most 63 bytes and
        // goes in at most 49 times, so one step adds no more than 3,087 bytes.
        std::string piece = s.substr(from, len);
        for (std::size_t k = below(50); k > 0; --k) s.insert(at, piece);
        break;
      }
      case 5:
        if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1 << below(8));
        break;
      // Cuts the input off at the position, possibly down to nothing.
      default: s.resize(at); break;
    }
  }
  std::mt19937 rng_;
};

struct ZipEntry {
  std::string name, data;
};

// Reads the entries of an archive into memory. Bytes that do not open as a zip give an empty list,
// which fuzz_workbook takes as the sign to mutate the raw bytes instead.
std::vector<ZipEntry> unzip(const std::string& bytes) {
  std::vector<ZipEntry> out;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!z) {
    // A failed open leaves the source with the caller. After a successful open the archive owns
    // it, and zip_discard releases both.
    if (src) zip_source_free(src);
    return out;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    ZipEntry e{zip_get_name(z, static_cast<zip_uint64_t>(i), 0), {}};
    // An entry that cannot be opened or stops decoding partway is kept with the bytes read so far,
    // so the list still has its name.
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    char chunk[4096];
    zip_int64_t n;
    while (f && (n = zip_fread(f, chunk, sizeof chunk)) > 0) e.data.append(chunk, static_cast<std::size_t>(n));
    if (f) zip_fclose(f);
    out.push_back(std::move(e));
  }
  zip_discard(z);
  return out;
}

// Packs the entries into a new archive held in memory and returns its bytes. The result is an
// empty string if the finished source cannot be opened for reading.
std::string rezip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close gives up the archive's reference to the source. This second reference keeps the
  // packed bytes readable afterwards, and the zip_source_free at the end drops it.
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
  zip_error_fini(&error);
  for (const auto& e : entries) {
    // The buffer is borrowed, not copied, and libzip reads it in zip_close, so the entries must
    // stay unchanged until then.
    zip_source_t* data = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
    zip_file_add(z, e.name.c_str(), data, ZIP_FL_OVERWRITE);
  }
  // The archive is written here, so the size and the bytes can be asked for only after this call.
  zip_close(z);
  std::string out;
  zip_stat_t st;
  if (zip_source_stat(src, &st) == 0 && zip_source_open(src) == 0) {
    out.resize(st.size);
    zip_source_read(src, out.data(), st.size);
    zip_source_close(src);
  }
  zip_source_free(src);
  return out;
}

// The deepest element of a parsed document, as the real parser built it.
std::size_t real_depth(const std::string& text) {
  GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
  std::size_t deepest = 0;
  // An explicit stack replaces recursion, so deeply nested input cannot exhaust the call stack of
  // the check itself. The document has depth 0 and text nodes count too: "<p>x" gives html 1, body
  // 2, p 3 and the text 4.
  std::vector<std::pair<const GumboNode*, std::size_t>> stack{{out->document, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, depth);
    // The node type decides which member of the union may be read. Text, comments and other leaves
    // have no child list.
    const GumboVector* children = node->type == GUMBO_NODE_DOCUMENT ? &node->v.document.children
                                  : (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
                                      ? &node->v.element.children
                                      : nullptr;
    if (children)
      for (unsigned i = 0; i < children->length; ++i)
        stack.push_back({static_cast<const GumboNode*>(children->data[i]), depth + 1});
  }
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return deepest;
}

// Counts failed checks over the whole run. It numbers the saved inputs and decides the exit code.
int failures = 0;
// Totals for the closing summary: they show how much mutated input still got through the parsers.
long opened = 0, tables = 0;

// Records a failure and lets the run go on, so one run can report several. The process id in the
// file name keeps parallel runs from overwriting each other's inputs. One input can be saved more
// than once, as the callers check cell by cell.
void check(bool ok, const char* what, const std::string& input) {
  if (ok) return;
  ++failures;
  std::string path = "/tmp/readers_fuzz_failure_" + std::to_string(::getpid()) + "_" + std::to_string(failures);
  std::ofstream(path, std::ios::binary) << input;
  std::fprintf(stderr, "FAILED %s (input saved to %s)\n", what, path.c_str());
}

// The JSON survey over mutated records, in both layouts: its counts stay within the input, and a copy of the first
// records is only made when they were followed.
void fuzz_json(const std::string& input) {
  for (bool array : {false, true}) {
    auto s = readers::survey_json(input, array, 2, "fuzz");
    check(s.records <= input.size() && s.largest <= input.size() + 1, "json survey sizes", input);
    check(!s.sample_copy || s.followed, "json sample copy of an input not followed", input);
    check(!s.damage || array, "json damage outside an array", input);
  }
}

// Runs the text parsers on one input, which main has already found to be valid UTF-8. A returned
// error is an acceptable outcome, and the checks look at the tables that were read.
void fuzz_text(const std::string& input, Mutator& m) {
  // The widths are 0 to 4, 0 to 8 and 0 to 2, so zero-width fields are covered as well. Braces fix
  // the order of the three draws, which keeps a seed repeatable.
  std::vector<std::size_t> widths = {m.below(5), m.below(9), m.below(3)};
  for (bool header : {true, false})
    for (bool flexible : {true, false}) {
      auto table = readers::parse_fixed_width(input, {widths, header, m.below(3), flexible});
      if (table.ok())
        for (const auto& c : table->columns) check(c.size() == table->height, "fwf column height", input);
      // Empty widths make the reader detect them from the input, a path that the random widths
      // above do not reach unaided.
      auto detected = readers::parse_fixed_width(input, {{}, header, 1, flexible});
      (void)detected;
    }
  // Cells are stored per column as pairs of row and value, so a row number at or past the height
  // would point outside the table.
  auto log = readers::parse_logfmt(input);
  if (log.ok())
    for (const auto& cells : log->cells)
      for (const auto& [row, value] : cells) check(row < log->height, "logfmt row", input);
  auto html = readers::parse_html_tables(input);
  if (html.ok()) {
    // The two depths are compared only for input that the table parser accepted. An estimate of 0
    // allows a real depth of 16, and an estimate of 10 allows 56.
    std::size_t estimate = readers::html::estimate_nesting(input).max_depth;
    std::size_t depth = real_depth(input);
    // The estimate leaves out elements that close themselves, never much of the real depth.
    check(depth <= 4 * estimate + 16, "nesting estimate far below the real depth", input);
  }
  auto md = readers::collect_markdown_tables(input);
  if (md.ok()) tables += static_cast<long>(md->size());
  if (html.ok()) tables += static_cast<long>(html->size());
}

// Damages one workbook and opens it. A zip is unpacked, changed in one entry and packed again, so
// its checksums match the damaged content. Other formats are mutated as raw bytes.
void fuzz_workbook(const std::string& input, Mutator& m) {
  auto entries = unzip(input);
  std::string mutated;
  if (!entries.empty()) {
    // One entry is changed and the others stay whole, so the parser can get as far as the damaged
    // part.
    auto& victim = entries[m.below(entries.size())];
    // The words are fragments of sheet XML, among them huge repeat counts and the last cell of an
    // xlsx sheet, XFD1048576. They aim at expansion and at position limits.
    victim.data =
        m.mutate(victim.data, {"<c r=\"A1\">", "</row>", "<v>", "t=\"s\"", "table:number-columns-repeated=\"99999\"",
                               "<text:s text:c=\"60000\"/>", "r=\"XFD1048576\"", "\xFF\xFF\xFF\x7F"});
    mutated = rezip(entries);
  } else {
    mutated = m.mutate(input, {"\xFE\xFF\xFF\xFF", "\xFF\xFF\xFF\xFF", "\x09\x08", "\x3C\x00", "\x00\x20"});
  }
  auto book = workbook::open_workbook(mutated, workbook::ExpansionLimits{100, 64 << 20});
  // Adds 1 for an opened workbook and 0 for a refused one. Refusal is a normal result here and is
  // not counted as a failure.
  opened += book.ok();
  if (!book.ok()) return;
  // An xls sheet has at most 256 columns, so 255 is the last valid index. The other kinds are held
  // to a wider bound of 1,048,576.
  std::uint32_t columns = book->kind == workbook::WorkbookKind::Xls ? 256 : 1u << 20;
  for (const auto& sheet : book->sheets)
    for (const auto& c : sheet.cells) check(c.column < columns && c.row < (1u << 31), "cell position", mutated);
}

}  // namespace

// Times each parser on one saved input: readers_fuzz --time FILE.
int time_parsers(const char* path) {
  // Runs each parser once on the whole input, without mutation, and does not ask whether the parse
  // succeeded. It suits files saved by a slow or failed iteration.
  std::string input = slurp(path);
  auto timed = [&](const char* name, const std::function<void()>& run) {
    auto t0 = std::chrono::steady_clock::now();
    run();
    std::printf("%s: %.3f s\n", name, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  };
  timed("fwf", [&] { (void)readers::parse_fixed_width(input, {{}, true, 1, true}); });
  timed("logfmt", [&] { (void)readers::parse_logfmt(input); });
  timed("html estimate", [&] { (void)readers::html::estimate_nesting(input); });
  timed("html parser", [&] { real_depth(input); });
  // The count of cells and bytes and its printed line fall inside the timed call, so that line
  // appears before the time and is part of it.
  timed("html tables", [&] {
    auto t = readers::parse_html_tables(input);
    std::size_t cells = 0, bytes = 0;
    if (t.ok())
      for (const auto& table : *t)
        for (const auto& row : table.rows)
          for (const auto& cell : row) ++cells, bytes += cell.size();
    std::printf("  %s, %zu cells of %zu bytes\n", t.ok() ? "read" : t.error().message().c_str(), cells, bytes);
  });
  timed("markdown", [&] { (void)readers::collect_markdown_tables(input); });
  // Prints both depths side by side, the same pair that fuzz_text compares.
  std::printf("estimated depth %zu, real depth %zu\n", readers::html::estimate_nesting(input).max_depth,
              real_depth(input));
  return 0;
}

// Valid starting points: the first and third hold one record per line, the second is an array.
// Each is surveyed in both layouts, so the mismatched layout is covered too.
const std::string JSON_SEEDS[] = {
    "{\"a\": 1, \"b\": \"x\", \"c\": [1, 2.5, null]}\n{\"a\": 2, \"b\": \"\\u00e9\", \"c\": []}\n{\"d\": {\"e\": "
    "true}}\n",
    "[{\"a\": 1, \"s\": {\"t\": [\"u\"]}}, {\"a\": -0, \"s\": {\"t\": []}}, {\"a\": 1e3}]",
    "{\"k\": \"\\ud83d\\ude00\", \"l\": [[1], [2, [3]]], \"n\": 18446744073709551615}\n"};
const std::vector<std::string> JSON_WORDS = {"{",  "}",    "[",   "]", ",",    ":",   "\"", "\\",    "\\u",
                                             "\n", "null", "1.5", "-", "\xC3", "NaN", " ",  "\"k\":"};

// Takes an iteration count, 1000 by default, and a seed, 1 by default. An argument that is not a
// number is read as 0, which for the count means that no iteration runs.
int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--time") return time_parsers(argv[2]);
  long iterations = argc > 1 ? std::atol(argv[1]) : 1000;
  unsigned seed = argc > 2 ? static_cast<unsigned>(std::atol(argv[2])) : 1;
  Mutator m(seed);
  std::string data = VELMOR_TEST_DATA;
  std::vector<std::string> texts, books;
  // The folder must hold at least one file, since an index is drawn from the list. The iteration
  // order is unspecified, so a seed may pick different texts on another machine or after a file is
  // added.
  for (const auto& entry : std::filesystem::directory_iterator(data + "/text")) texts.push_back(slurp(entry.path()));
  for (const char* name :
       {"sheets.xlsx", "sheets.xlsb", "short_cells.xlsb", "sheets.ods", "sheets.xls", "small.xls", "biff5.xls"})
    books.push_back(slurp(data + "/workbooks/" + name));
  const std::vector<std::string> words = {
      "<table>", "<tr>",     "<td>", "<th>",     "<thead>", "</table>",   "<svg>",     "<div/>", "|",
      "|---|",   "\n",       "=",    "\"",       "\\",      "`",          "&amp;",     "&#x0;",  "\r\n",
      " ",       "\xC2\xA0", "<!--", "<script>", "a=\"b",   "<template>", "<math><mi>"};
  auto start = std::chrono::steady_clock::now();
  double slowest = 0;
  for (long i = 0; i < iterations; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::string text = m.mutate(texts[m.below(texts.size())], words);
    // Edits of single bytes often break UTF-8, and such texts are skipped. The JSON survey and the
    // workbook parsers get their input whatever its bytes.
    if (unicode::valid_utf8(text)) fuzz_text(text, m);
    fuzz_json(m.mutate(JSON_SEEDS[m.below(std::size(JSON_SEEDS))], JSON_WORDS));
    auto t1 = std::chrono::steady_clock::now();
    // The mutation happens inside this call, so the workbook time includes unpacking and
    // repacking. The text time likewise includes mutation and the JSON survey.
    fuzz_workbook(books[m.below(books.size())], m);
    auto t2 = std::chrono::steady_clock::now();
    double text_time = std::chrono::duration<double>(t1 - t0).count();
    double book_time = std::chrono::duration<double>(t2 - t1).count();
    // The variable holds a threshold in seconds: with 0.5, an iteration is reported when either
    // half takes longer than that. The larger half counts here, whereas the slowest time in the
    // summary adds both.
    if (std::getenv("READERS_FUZZ_SLOW") &&
        std::max(text_time, book_time) > std::atof(std::getenv("READERS_FUZZ_SLOW"))) {
      std::string path = "/tmp/readers_fuzz_slow_" + std::to_string(i);
      std::ofstream(path, std::ios::binary) << text;
      std::fprintf(stderr, "slow iteration %ld: text %.3f s, workbook %.3f s (text saved to %s)\n", i, text_time,
                   book_time, path.c_str());
    }
    slowest = std::max(slowest, text_time + book_time);
  }
  double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld iterations in %.1f s, slowest %.3f s, %ld workbooks opened, %ld tables, %d failures\n", iterations,
              total, slowest, opened, tables, failures);
  // A failed check turns into exit code 1, so a calling script notices it without reading the
  // output.
  return failures == 0 ? 0 : 1;
}
