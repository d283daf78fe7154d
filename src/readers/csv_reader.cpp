/*
 * Reads CSV from standard input or a file into one frame named after its source. Both inputs meet
 * in parse, which checks the settings, takes column names and the line end from the first record,
 * then has the engine scan the whole source. Input held in memory serves as its own head, while a
 * file of real size is sampled by read_head and scanned through its descriptor. A null typing
 * pointer keeps the columns as text; otherwise they are typed during the scan and finish_inference
 * completes the result.
 */
#include "readers/csv_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "engine/csv_scan.hpp"
#include "readers/input_bytes.hpp"
#include "readers/reader_input.hpp"
#include "readers/stdin_buffer.hpp"
#include "readers/type_inference.hpp"
#include "util/unicode.hpp"

namespace velmor::readers {

namespace {

// Closes the descriptor when the scope ends, so early returns need no cleanup of their own; a
// negative value is left alone.
struct Closer {
  int fd;
  ~Closer() {
    if (fd >= 0) ::close(fd);
  }
};

// The checks and settings common to both inputs; `head` is the start of the input (at least its first record
// unless `head_is_all`). With `typing`, columns are typed as they load.
Result<engine::TypedFrame> parse(const CsvToDataFrame& config, const engine::ByteSource& source, std::string_view head,
                                 bool head_is_all, const engine::TextTyping* typing) {
  // The settings are checked before the casts to char below, which would otherwise cut a wider
  // character down to an unrelated byte.
  if (config.separator_char > 127) return Error("non-ASCII separator character");
  if (config.separator_char == config.quote_char) return Error("the separator and the quote character must differ");
  if (config.separator_char == U'\n' || config.quote_char == U'\n')
    return Error("a line feed cannot be the separator or the quote character");
  if (source.size() == 0) return Error("no data: empty CSV");
  if (auto kind = compression_of(head))
    return Error::format("the input is {}-compressed data, which the CSV reader does not decompress", *kind);
  engine::CsvScanOptions options;
  options.separator = static_cast<char>(config.separator_char);
  // A quote character outside ASCII turns quoting off instead of failing, so quote marks in the
  // data are then plain text.
  if (config.quote_char < 128)
    options.quote = static_cast<char>(config.quote_char);
  else
    options.quote = std::nullopt;
  options.skip_header = !config.no_header;
  options.ignore_errors = config.ignore_errors;
  options.truncate_ragged_lines = config.truncate_ragged_lines;
  options.max_rows = config.max_rows;
  // The byte order mark has to go before the record is parsed: it would become part of the first
  // column's name, and a quote right after it would no longer stand at the start of a field.
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  auto first = parse_first_record(head, options.separator, options.quote, head_is_all);
  options.line_end = first.line_end;
  std::vector<std::string> names;
  if (config.no_header) {
    // Without a header the first record is data and only its field count is used: three fields
    // give column_1, column_2 and column_3.
    for (std::size_t i = 1; i <= first.fields.size(); ++i) names.push_back("column_" + std::to_string(i));
  } else {
    // The engine checks the rows by the same rules, but skips a header it cannot read without a word, and every
    // row after it.
    for (const auto& name : first.fields)
      if (!unicode::valid_utf8(name))
        return Error(
            "CSV Error on Line: 1\nInvalid unicode (byte sequence mismatch) detected in the header. This "
            "file is not utf-8 encoded.");
    if (first.text_after_quote && !config.truncate_ragged_lines)
      return Error("CSV Error on Line: 1\nThe header has text after the closing quote of a field.");
    names = header_column_names(std::move(first.fields));
  }
  // The typed scan already returns a TypedFrame; the plain one is wrapped below with its other
  // member empty, so callers handle one result type.
  if (typing) return engine::scan_csv_typed(source, options, std::move(names), *typing);
  auto frame = engine::scan_csv(source, options, std::move(names));
  if (!frame.ok()) return std::move(frame).error();
  return engine::TypedFrame{std::move(*frame), {}};
}

// Reads from `fd` at `offset` until the first record is complete or the input ends.
Result<std::string> read_head(int fd, std::size_t size, const CsvToDataFrame& config) {
  std::string head;
  std::size_t want = 1 << 16;
  char sep = static_cast<char>(config.separator_char);
  std::optional<char> quote;
  if (config.quote_char < 128) quote = static_cast<char>(config.quote_char);
  // Each round parses the head again from its first byte, so no state is carried over a cut. The
  // reads double: 64 KiB, then 128 KiB more, then 256 KiB more, which keeps the number of repeated
  // parses small when the first record is long.
  while (head.size() < size) {
    std::size_t n = std::min(want, size - head.size());
    std::size_t at = head.size();
    head.resize(at + n);
    ssize_t got = ::pread(fd, head.data() + at, n, static_cast<off_t>(at));
    if (got < 0) return os_error(errno);
    head.resize(at + static_cast<std::size_t>(got));
    // The file can end before the size taken earlier, for instance if it was shortened meanwhile;
    // without this stop the loop would not finish.
    if (got == 0) break;
    if (parse_first_record(head, sep, quote, head.size() >= size).complete) break;
    want *= 2;
  }
  return head;
}

}  // namespace

FirstRecord parse_first_record(std::string_view bytes, char separator, std::optional<char> quote, bool at_end) {
  // Start is the beginning of a field, Blank is one space after it, and Closed follows a closing
  // quote. Separators and line breaks are tested only outside Quoted, so inside quotes they are
  // data.
  enum { Start, Blank, Plain, Quoted, Closed } state = Start;
  FirstRecord record;
  std::string field;
  std::size_t i = 0;
  for (; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (state == Quoted) {
      if (c != *quote) {
        field += c;
      } else if (i + 1 < bytes.size() && bytes[i + 1] == *quote) {
        // A doubled quote stands for one and both bytes are consumed: "a""b" in quotes yields a"b.
        // A quote that is the last byte available counts as closing, which a longer head corrects
        // on the next parse.
        field += c;
        ++i;
      } else {
        state = Closed;
      }
    } else if (c == '\n' || c == '\r') {
      break;
    } else if (c == separator) {
      record.fields.push_back(std::move(field));
      field.clear();
      state = Start;
    } else if (quote && c == *quote && state != Plain) {
      if (state == Blank) field.clear();  // the engine drops the blank before a quoted field
      state = Quoted;
    } else if (state == Closed) {
      // Blanks after the closing quote are dropped; anything else there breaks the quoting rules.
      if (c != ' ') {
        record.text_after_quote = true;
        field += c;
      }
    } else {
      // Only the first space of a field leads to Blank. A second one makes the field Plain, and a
      // quote after that is kept as data.
      state = c == ' ' && state == Start ? Blank : Plain;
      field += c;
    }
  }
  // The last field has no separator after it, so it is added here; empty input therefore gives one
  // empty field.
  record.fields.push_back(std::move(field));
  // For a head ending in "a,b\r" the next byte could be a line feed, so the record counts as
  // incomplete and the caller reads on. When the loop ran to the end, the first comparison fails
  // and bytes[i] is not touched.
  bool cut_after_cr = i + 1 == bytes.size() && bytes[i] == '\r' && !at_end;  // CR LF may be split
  if (i < bytes.size() && bytes[i] == '\r')
    record.line_end = i + 1 < bytes.size() && bytes[i + 1] == '\n' ? "\r\n" : "\r";
  record.complete = (i < bytes.size() && !cut_after_cr) || at_end;
  return record;
}

// The map is keyed by the text as it stood in the header, so a, a, a becomes a, a_duplicated_0,
// a_duplicated_1.
std::vector<std::string> header_column_names(std::vector<std::string> header) {
  std::map<std::string, std::size_t> repeats;
  for (auto& name : header) {
    auto [it, fresh] = repeats.try_emplace(name, 0);
    if (!fresh) name += "_duplicated_" + std::to_string(it->second++);
  }
  return header;
}

namespace {

Result<engine::TypedFrame> read_bytes(const CsvToDataFrame& config, std::string_view bytes,
                                      const engine::TextTyping* typing) {
  return parse(config, engine::ByteSource::memory(bytes), bytes, true, typing);
}

// Takes ownership of the descriptor, which stays open until the scan has returned.
Result<engine::TypedFrame> read_file(const CsvToDataFrame& config, int fd, const engine::TextTyping* typing) {
  Closer closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return os_error(errno);
  if (!has_real_size(fd)) {
    // Pipes, devices and the kernel's files cannot be read at offsets: take their bytes first.
    auto bytes = read_descriptor(fd);
    if (!bytes.ok()) return std::move(bytes).error();
    return read_bytes(config, *bytes, typing);
  }
  auto size = static_cast<std::size_t>(st.st_size);
  auto head = read_head(fd, size, config);
  if (!head.ok()) return std::move(head).error();
  // If the head reached the full size, the record may end at the end of the input without a line
  // break.
  return parse(config, engine::ByteSource::file(fd, size), *head, head->size() >= size, typing);
}

// The opened descriptor passes to read_file, which closes it, so there is no close here.
Result<engine::TypedFrame> read_input(const CsvToDataFrame& config, const ReaderInput& input,
                                      const engine::TextTyping* typing) {
  if (std::holds_alternative<input::Stdin>(input)) return read_bytes(config, stdin_bytes(), typing);
  int fd = ::open(std::get<input::File>(input).path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error(errno);
  return read_file(config, fd, typing);
}

Result<engine::Frame> frame_of(Result<engine::TypedFrame> read) {
  if (!read.ok()) return std::move(read).error();
  return std::move(read->frame);
}

NamedFrames named(const ReaderInput& input, engine::Frame frame) {
  NamedFrames out;
  out.emplace_back(source_table_name(input), std::move(frame));
  return out;
}

}  // namespace

Result<engine::Frame> read_csv_bytes(const CsvToDataFrame& config, std::string_view bytes) {
  return frame_of(read_bytes(config, bytes, nullptr));
}

Result<engine::Frame> read_csv_file(const CsvToDataFrame& config, int fd) {
  return frame_of(read_file(config, fd, nullptr));
}

Result<NamedFrames> CsvToDataFrame::read(ReaderInput input) const {
  auto frame = frame_of(read_input(*this, input, nullptr));
  if (!frame.ok()) return std::move(frame).error();
  return named(input, std::move(*frame));
}

// Follows the same path as CsvToDataFrame::read but passes typing rules; they live in this call
// and are lent by pointer until the scan is done.
Result<NamedFrames> read_csv_inferred(const CsvToDataFrame& config, ReaderInput input, const TypeInference& options) {
  auto typing = text_typing(options);
  auto read = read_input(config, input, &typing);
  if (!read.ok()) return std::move(read).error();
  return named(input, finish_inference(options, std::move(*read)));
}

}  // namespace velmor::readers
