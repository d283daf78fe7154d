#pragma once
// The messages between `zv ctl` clients and running viewers. Variant order is the wire order: even positions
// are requests, odd ones the matching replies. Every message but `PsRequest` starts with a process id: the
// target's in a request, the replier's own in a reply. Each message owns all it holds.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ctl/command.hpp"
#include "engine/data_type.hpp"
#include "misc/sql/catalogue.hpp"
#include "misc/sql/ordered_map.hpp"

namespace velmor::ctl {

using Pid = std::uint32_t;

// The failing side of an outcome: the text the client reports.
struct Failure {
  std::string message;
  bool operator==(const Failure&) const = default;
};

// Success (variant 0) carrying a T, or a failure (variant 1).
template <typename T>
using Outcome = std::variant<T, Failure>;

struct TableShape {
  std::uint64_t height = 0;
  std::uint64_t width = 0;
  bool operator==(const TableShape&) const = default;
};

struct RowsPage {
  std::uint64_t offset = 0;  // as asked (or the first visible row), not clamped to the row count
  std::uint64_t total = 0;   // rows of the current view
  std::string rows;          // a JSON array of row objects
  bool operator==(const RowsPage&) const = default;
};

struct ViewColumn {
  std::string name;
  engine::DataType dtype;
  bool operator==(const ViewColumn&) const = default;
};

// The step that produced a view: its label ("Table", "Query", ..., "Fuzzy Search") and its text.
struct StepInfo {
  std::string key;
  std::string val;
  bool operator==(const StepInfo&) const = default;
};

struct ViewInfo {
  std::vector<ViewColumn> schema;
  std::uint64_t offset = 0;  // the first visible row
  std::uint64_t rendered_rows = 0;
  StepInfo description;
  bool operator==(const ViewInfo&) const = default;
};

// The base view first, the current view last.
struct TabInfo {
  std::vector<ViewInfo> table_stack;
  bool operator==(const TabInfo&) const = default;
};

// Every registered table by name, in catalogue order.
using SchemaMap = sql::OrderedMap<std::string, sql::TableInfo>;

// Which reader the target runs on `source`, the text exactly as the user typed it.
namespace import_spec {
struct Csv {
  std::string source;
  char32_t separator = U',';
  char32_t quote_char = U'"';
  bool no_header = false;
  bool ignore_errors = false;
  bool truncate_ragged_lines = false;
  std::optional<std::uint64_t> max_rows;
  bool operator==(const Csv&) const = default;
};
struct Parquet {
  std::string source;
  std::optional<std::uint64_t> max_rows;
  bool operator==(const Parquet&) const = default;
};
struct Json {
  std::string source;
  bool ignore_errors = false;
  std::optional<std::uint64_t> max_rows;
  bool operator==(const Json&) const = default;
};
struct Jsonl {
  std::string source;
  bool ignore_errors = false;
  std::optional<std::uint64_t> max_rows;
  bool operator==(const Jsonl&) const = default;
};
struct Arrow {
  std::string source;
  std::optional<std::uint64_t> max_rows;
  bool operator==(const Arrow&) const = default;
};
struct Avro {
  std::string source;
  std::optional<std::uint64_t> max_rows;
  bool operator==(const Avro&) const = default;
};
struct Fwf {
  std::string source;
  std::string widths;  // comma-separated, parsed by the target
  std::uint64_t separator_length = 1;
  bool no_flexible_width = false;
  bool no_header = false;
  bool operator==(const Fwf&) const = default;
};
struct Sqlite {
  std::string source;
  std::optional<std::string> sqlite_key;
  bool operator==(const Sqlite&) const = default;
};
struct Excel {
  std::string source;
  bool operator==(const Excel&) const = default;
};
struct Logfmt {
  std::string source;
  bool operator==(const Logfmt&) const = default;
};
struct Html {
  std::string source;
  bool operator==(const Html&) const = default;
};
struct Markdown {
  std::string source;
  bool operator==(const Markdown&) const = default;
};
}  // namespace import_spec

using ImportSpec = std::variant<import_spec::Csv, import_spec::Parquet, import_spec::Json, import_spec::Jsonl,
                                import_spec::Arrow, import_spec::Avro, import_spec::Fwf, import_spec::Sqlite,
                                import_spec::Excel, import_spec::Logfmt, import_spec::Html, import_spec::Markdown>;

// Which writer the target runs on its current view; `path` is absolute (the client resolves it).
namespace export_spec {
struct Csv {
  std::string path;
  char32_t separator = U',';
  char32_t quote_char = U'"';
  bool no_header = false;
  bool operator==(const Csv&) const = default;
};
struct Tsv {
  std::string path;
  char32_t quote_char = U'"';
  bool no_header = false;
  bool operator==(const Tsv&) const = default;
};
struct Json {
  std::string path;
  bool operator==(const Json&) const = default;
};
struct Jsonl {
  std::string path;
  bool operator==(const Jsonl&) const = default;
};
struct Parquet {
  std::string path;
  bool operator==(const Parquet&) const = default;
};
struct Arrow {
  std::string path;
  bool operator==(const Arrow&) const = default;
};
struct Avro {
  std::string path;
  bool operator==(const Avro&) const = default;
};
struct Markdown {
  std::string path;
  bool operator==(const Markdown&) const = default;
};
}  // namespace export_spec

using ExportSpec = std::variant<export_spec::Csv, export_spec::Tsv, export_spec::Json, export_spec::Jsonl,
                                export_spec::Parquet, export_spec::Arrow, export_spec::Avro, export_spec::Markdown>;

// The spec of a parsed `ctl import` / `ctl export` command; the export path is taken as given.
ImportSpec import_spec_of(const CtlImportFormat& format);
ExportSpec export_spec_of(const CtlExportFormat& format, std::string path);

struct PsRequest {
  bool operator==(const PsRequest&) const = default;
};
struct PsReply {
  Pid pid = 0;
  bool operator==(const PsReply&) const = default;
};
struct SchemaRequest {
  Pid pid = 0;
  bool operator==(const SchemaRequest&) const = default;
};
struct SchemaReply {
  Pid pid = 0;
  SchemaMap schema;
  bool operator==(const SchemaReply&) const = default;
};
struct SqlRequest {
  Pid pid = 0;
  std::string query;
  bool operator==(const SqlRequest&) const = default;
};
struct SqlReply {
  Pid pid = 0;
  Outcome<TableShape> result;
  bool operator==(const SqlReply&) const = default;
};
struct ImportRequest {
  Pid pid = 0;
  ImportSpec spec;
  bool operator==(const ImportRequest&) const = default;
};
struct ImportReply {
  Pid pid = 0;
  Outcome<std::vector<std::string>> result;  // the registered table names
  bool operator==(const ImportReply&) const = default;
};
struct TabsRequest {
  Pid pid = 0;
  bool operator==(const TabsRequest&) const = default;
};
struct TabsReply {
  Pid pid = 0;
  std::vector<TabInfo> tabs;
  std::uint64_t selected = 0;
  bool operator==(const TabsReply&) const = default;
};
struct TabSwitchRequest {
  Pid pid = 0;
  std::uint64_t tab_idx = 0;
  bool operator==(const TabSwitchRequest&) const = default;
};
struct TabSwitchReply {
  Pid pid = 0;
  std::optional<std::uint64_t> tab_idx;  // none: no such tab
  bool operator==(const TabSwitchReply&) const = default;
};
struct RmTabRequest {
  Pid pid = 0;
  std::uint64_t tab_idx = 0;
  bool operator==(const RmTabRequest&) const = default;
};
struct RmTabReply {
  Pid pid = 0;
  std::optional<std::uint64_t> removed_tab_idx;
  bool operator==(const RmTabReply&) const = default;
};
struct RowSelectRequest {
  Pid pid = 0;
  std::uint64_t row_idx = 0;
  bool operator==(const RowSelectRequest&) const = default;
};
struct RowSelectReply {
  Pid pid = 0;
  std::optional<std::uint64_t> row_idx;  // none: no tab, or no such row
  bool operator==(const RowSelectReply&) const = default;
};
struct RowsRequest {
  Pid pid = 0;
  std::optional<std::uint64_t> offset;  // none: the first visible row
  std::optional<std::uint64_t> count;   // none: the rows on screen
  bool operator==(const RowsRequest&) const = default;
};
struct RowsReply {
  Pid pid = 0;
  Outcome<RowsPage> result;
  bool operator==(const RowsReply&) const = default;
};
struct FilterRequest {
  Pid pid = 0;
  std::string filter;
  bool operator==(const FilterRequest&) const = default;
};
struct FilterReply {
  Pid pid = 0;
  Outcome<TableShape> result;
  bool operator==(const FilterReply&) const = default;
};
struct SelectRequest {
  Pid pid = 0;
  std::string columns;
  bool operator==(const SelectRequest&) const = default;
};
struct SelectReply {
  Pid pid = 0;
  Outcome<TableShape> result;
  bool operator==(const SelectReply&) const = default;
};
struct OrderRequest {
  Pid pid = 0;
  std::string order_by;
  bool operator==(const OrderRequest&) const = default;
};
struct OrderReply {
  Pid pid = 0;
  Outcome<TableShape> result;
  bool operator==(const OrderReply&) const = default;
};
struct ExportRequest {
  Pid pid = 0;
  ExportSpec spec;
  bool operator==(const ExportRequest&) const = default;
};
struct ExportReply {
  Pid pid = 0;
  Outcome<std::string> result;  // the path written
  bool operator==(const ExportReply&) const = default;
};

using CtlMessage =
    std::variant<PsRequest, PsReply, SchemaRequest, SchemaReply, SqlRequest, SqlReply, ImportRequest, ImportReply,
                 TabsRequest, TabsReply, TabSwitchRequest, TabSwitchReply, RmTabRequest, RmTabReply, RowSelectRequest,
                 RowSelectReply, RowsRequest, RowsReply, FilterRequest, FilterReply, SelectRequest, SelectReply,
                 OrderRequest, OrderReply, ExportRequest, ExportReply>;
static_assert(std::variant_size_v<CtlMessage> == 26);

inline bool is_request(const CtlMessage& message) { return message.index() % 2 == 0; }

// The process id the message starts with; none for `PsRequest`.
std::optional<Pid> message_pid(const CtlMessage& message);

// Whether a server with process id `own` acts on the message: a request addressed to it, or any `PsRequest`.
bool is_addressed_to(const CtlMessage& message, Pid own);

// Whether `reply` answers `request`: the next variant, from the process the request names. Every `PsReply`
// answers a `PsRequest`.
bool is_reply_to(const CtlMessage& reply, const CtlMessage& request);

}  // namespace velmor::ctl
