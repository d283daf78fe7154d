/*
 * Plain data that carries a control command from the command-line extraction to the client, which
 * turns it into a request. CtlCommand holds one command; import and export nest a second variant
 * for the file format, whose shared fields sit in a common member. The structs are filled by
 * position, so the order of their fields is part of the contract with the extraction code.
 */
#pragma once
// The parsed `zv ctl` command line: one variant per control command, filled by the command-line extraction.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace velmor::ctl {

// Each import format holds this under the name common, which lets the client reach pid and source
// by one generic visit.
struct CtlImportCommon {
  std::uint32_t pid = 0;
  std::string source;
};

struct CtlExportCommon {
  std::uint32_t pid = 0;
  std::string path;  // as typed; the client makes it absolute
};

namespace import_format {
// The three flags stand side by side with the same type, so swapping two of them still compiles
// but silently changes the meaning of the positional initialisers.
struct Csv {
  CtlImportCommon common;
  char32_t separator = U',';
  char32_t quote_char = U'"';
  bool no_header = false;
  bool ignore_errors = false;
  bool truncate_ragged_lines = false;
  // Empty when --max-rows was not given, which differs from a limit of 0.
  std::optional<std::size_t> max_rows;
};
struct Parquet {
  CtlImportCommon common;
  std::optional<std::size_t> max_rows;
};
struct Json {
  CtlImportCommon common;
  bool ignore_errors = false;
  std::optional<std::size_t> max_rows;
};
struct Jsonl {
  CtlImportCommon common;
  bool ignore_errors = false;
  std::optional<std::size_t> max_rows;
};
struct Arrow {
  CtlImportCommon common;
  std::optional<std::size_t> max_rows;
};
struct Avro {
  CtlImportCommon common;
  std::optional<std::size_t> max_rows;
};
struct Fwf {
  CtlImportCommon common;
  // The comma-separated list as typed, such as "5,10,3"; it is not split or checked at this stage.
  // Empty when the option is left out.
  std::string widths;
  std::size_t separator_length = 1;
  bool no_flexible_width = false;
  bool no_header = false;
};
struct Sqlite {
  CtlImportCommon common;
  // Empty when no key was given, as opposed to a key that is an empty text.
  std::optional<std::string> sqlite_key;
};
struct Excel {
  CtlImportCommon common;
};
struct Logfmt {
  CtlImportCommon common;
};
struct Html {
  CtlImportCommon common;
};
struct Markdown {
  CtlImportCommon common;
};
}  // namespace import_format

// Variant order is the subcommand order of `zv ctl import`.
using CtlImportFormat =
    std::variant<import_format::Csv, import_format::Parquet, import_format::Json, import_format::Jsonl,
                 import_format::Arrow, import_format::Avro, import_format::Fwf, import_format::Sqlite,
                 import_format::Excel, import_format::Logfmt, import_format::Html, import_format::Markdown>;

namespace export_format {
struct Csv {
  CtlExportCommon common;
  char32_t separator = U',';
  char32_t quote_char = U'"';
  bool no_header = false;
};
// Has no separator field, since the command line offers none for this format.
struct Tsv {
  CtlExportCommon common;
  char32_t quote_char = U'"';
  bool no_header = false;
};
struct Json {
  CtlExportCommon common;
};
struct Jsonl {
  CtlExportCommon common;
};
struct Parquet {
  CtlExportCommon common;
};
struct Arrow {
  CtlExportCommon common;
};
struct Avro {
  CtlExportCommon common;
};
struct Markdown {
  CtlExportCommon common;
};
}  // namespace export_format

// Variant order is the subcommand order of `zv ctl export`.
using CtlExportFormat =
    std::variant<export_format::Csv, export_format::Tsv, export_format::Json, export_format::Jsonl,
                 export_format::Parquet, export_format::Arrow, export_format::Avro, export_format::Markdown>;

namespace command {
// Carries no pid because the question goes to all instances.
struct Ps {};
struct Sql {
  std::uint32_t pid = 0;
  std::string query;
};
struct Schema {
  std::uint32_t pid = 0;
};
struct Tabs {
  std::uint32_t pid = 0;
};
// Same fields as RmTab but a type of its own, since the alternative held by CtlCommand is what
// tells switching from closing.
struct TabSwitch {
  std::uint32_t pid = 0;
  std::size_t tab_idx = 0;
};
struct RmTab {
  std::uint32_t pid = 0;
  std::size_t tab_idx = 0;
};
struct RowSelect {
  std::uint32_t pid = 0;
  std::size_t row_idx = 0;
};
struct Rows {
  std::uint32_t pid = 0;
  // An empty offset or count leaves the choice to the target, which the help describes as the rows
  // on screen; 0 is a real value for both.
  std::optional<std::size_t> offset;
  std::optional<std::size_t> count;
};
struct Filter {
  std::uint32_t pid = 0;
  std::string filter;
};
struct Select {
  std::uint32_t pid = 0;
  std::string columns;
};
struct Order {
  std::uint32_t pid = 0;
  std::string order_by;
};
// The pid is not repeated here; it lies in the common part of the chosen format.
struct Import {
  CtlImportFormat format;
};
struct Export {
  CtlExportFormat format;
};
}  // namespace command

// Variant order is the subcommand order of `zv ctl`.
using CtlCommand = std::variant<command::Ps, command::Sql, command::Schema, command::Tabs, command::TabSwitch,
                                command::RmTab, command::RowSelect, command::Rows, command::Filter, command::Select,
                                command::Order, command::Import, command::Export>;

}  // namespace velmor::ctl
