/*
 * Walks the fields of a record through a callback, so that one list serves both reading and
 * writing. Overload resolution picks the `each` for the record's type, and the comma operator runs
 * the calls strictly left to right, which makes the order written here the wire order. The walk
 * goes one level deep: a nested record, vector, optional or variant reaches `f` whole, and `f` has
 * to descend into it. Adding, removing or swapping a call changes the format for both sides.
 */
#pragma once
// The fields of every message and record in wire order, as one visitor table that the encoder, the decoder
// and the repair of replies share. Internal to the control codec.

#include <concepts>
#include <cstddef>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "ctl/types.hpp"

namespace velmor::ctl::fields {

// Strips const so that `auto&` may bind to a const record being written as well as to a mutable
// one being filled; the match is otherwise exact, with no conversions.
template <typename M, typename T>
concept Is = std::same_as<std::remove_const_t<M>, T>;

// A text field that is a file-system path (named so in errors).
template <typename S>
struct Path {
  // A reference into the record, so a decoder can assign through it; the Path must not outlive the
  // record. For a const record S is itself const.
  S& text;
};
// Lets `Path{m.path}` deduce S, const included. The result is a temporary, so a callback that
// takes only non-const lvalue references does not compile.
template <typename S>
Path(S&) -> Path<S>;

// Records: each calls `f` on its fields in order. `f` is called with the field itself or a Path of it.
void each(Is<PsRequest> auto&, auto&&) {}
void each(Is<PsReply> auto& m, auto&& f) { f(m.pid); }
void each(Is<SchemaRequest> auto& m, auto&& f) { f(m.pid); }
void each(Is<SchemaReply> auto& m, auto&& f) { f(m.pid), f(m.schema); }
void each(Is<SqlRequest> auto& m, auto&& f) { f(m.pid), f(m.query); }
void each(Is<SqlReply> auto& m, auto&& f) { f(m.pid), f(m.result); }
void each(Is<ImportRequest> auto& m, auto&& f) { f(m.pid), f(m.spec); }
void each(Is<ImportReply> auto& m, auto&& f) { f(m.pid), f(m.result); }
void each(Is<TabsRequest> auto& m, auto&& f) { f(m.pid); }
void each(Is<TabsReply> auto& m, auto&& f) { f(m.pid), f(m.tabs), f(m.selected); }
void each(Is<TabSwitchRequest> auto& m, auto&& f) { f(m.pid), f(m.tab_idx); }
// Unlike the request's plain number, this tab_idx is an optional, so `f` must choose its encoding
// by the field's type, not by its name.
void each(Is<TabSwitchReply> auto& m, auto&& f) { f(m.pid), f(m.tab_idx); }
void each(Is<RmTabRequest> auto& m, auto&& f) { f(m.pid), f(m.tab_idx); }
void each(Is<RmTabReply> auto& m, auto&& f) { f(m.pid), f(m.removed_tab_idx); }
void each(Is<RowSelectRequest> auto& m, auto&& f) { f(m.pid), f(m.row_idx); }
void each(Is<RowSelectReply> auto& m, auto&& f) { f(m.pid), f(m.row_idx); }
void each(Is<RowsRequest> auto& m, auto&& f) { f(m.pid), f(m.offset), f(m.count); }
void each(Is<RowsReply> auto& m, auto&& f) { f(m.pid), f(m.result); }
void each(Is<FilterRequest> auto& m, auto&& f) { f(m.pid), f(m.filter); }
void each(Is<FilterReply> auto& m, auto&& f) { f(m.pid), f(m.result); }
void each(Is<SelectRequest> auto& m, auto&& f) { f(m.pid), f(m.columns); }
void each(Is<SelectReply> auto& m, auto&& f) { f(m.pid), f(m.result); }
void each(Is<OrderRequest> auto& m, auto&& f) { f(m.pid), f(m.order_by); }
void each(Is<OrderReply> auto& m, auto&& f) { f(m.pid), f(m.result); }
void each(Is<ExportRequest> auto& m, auto&& f) { f(m.pid), f(m.spec); }
// Here Path wraps the whole Outcome, not a string: S is a variant of the path and a Failure, so
// `f` needs to handle that form of Path too.
void each(Is<ExportReply> auto& m, auto&& f) { f(m.pid), f(Path{m.result}); }

void each(Is<Failure> auto& m, auto&& f) { f(m.message); }
void each(Is<TableShape> auto& m, auto&& f) { f(m.height), f(m.width); }
void each(Is<RowsPage> auto& m, auto&& f) { f(m.offset), f(m.total), f(m.rows); }
// engine::DataType has no overload in this table, so `f` must treat it as a case of its own.
void each(Is<ViewColumn> auto& m, auto&& f) { f(m.name), f(m.dtype); }
void each(Is<StepInfo> auto& m, auto&& f) { f(m.key), f(m.val); }
void each(Is<ViewInfo> auto& m, auto&& f) { f(m.schema), f(m.offset), f(m.rendered_rows), f(m.description); }
void each(Is<TabInfo> auto& m, auto&& f) { f(m.table_stack); }
void each(Is<sql::TableInfo> auto& m, auto&& f) {
  f(m.origin), f(m.height), f(m.width), f(m.total_null), f(m.total_est_size), f(m.schema);
}
void each(Is<sql::ColumnInfo> auto& m, auto&& f) { f(m.dtype), f(m.est_size), f(m.null_count), f(m.min), f(m.max); }

void each(Is<readers::origin::Url> auto& m, auto&& f) { f(m.url); }
void each(Is<readers::origin::File> auto& m, auto&& f) { f(Path{m.path}); }
// Nothing is visited, yet the overload is needed: without it the type would not satisfy Record.
void each(Is<readers::origin::Stdin> auto&, auto&&) {}
void each(Is<readers::origin::User> auto&, auto&&) {}

void each(Is<import_spec::Csv> auto& m, auto&& f) {
  f(m.source), f(m.separator), f(m.quote_char), f(m.no_header), f(m.ignore_errors), f(m.truncate_ragged_lines),
      f(m.max_rows);
}
// An import source is passed as plain text, not as a Path, since it is whatever the user typed;
// the export specs below wrap theirs.
void each(Is<import_spec::Parquet> auto& m, auto&& f) { f(m.source), f(m.max_rows); }
void each(Is<import_spec::Json> auto& m, auto&& f) { f(m.source), f(m.ignore_errors), f(m.max_rows); }
void each(Is<import_spec::Jsonl> auto& m, auto&& f) { f(m.source), f(m.ignore_errors), f(m.max_rows); }
void each(Is<import_spec::Arrow> auto& m, auto&& f) { f(m.source), f(m.max_rows); }
void each(Is<import_spec::Avro> auto& m, auto&& f) { f(m.source), f(m.max_rows); }
void each(Is<import_spec::Fwf> auto& m, auto&& f) {
  f(m.source), f(m.widths), f(m.separator_length), f(m.no_flexible_width), f(m.no_header);
}
void each(Is<import_spec::Sqlite> auto& m, auto&& f) { f(m.source), f(m.sqlite_key); }
void each(Is<import_spec::Excel> auto& m, auto&& f) { f(m.source); }
void each(Is<import_spec::Logfmt> auto& m, auto&& f) { f(m.source); }
void each(Is<import_spec::Html> auto& m, auto&& f) { f(m.source); }
void each(Is<import_spec::Markdown> auto& m, auto&& f) { f(m.source); }

void each(Is<export_spec::Csv> auto& m, auto&& f) { f(Path{m.path}), f(m.separator), f(m.quote_char), f(m.no_header); }
void each(Is<export_spec::Tsv> auto& m, auto&& f) { f(Path{m.path}), f(m.quote_char), f(m.no_header); }
void each(Is<export_spec::Json> auto& m, auto&& f) { f(Path{m.path}); }
void each(Is<export_spec::Jsonl> auto& m, auto&& f) { f(Path{m.path}); }
void each(Is<export_spec::Parquet> auto& m, auto&& f) { f(Path{m.path}); }
void each(Is<export_spec::Arrow> auto& m, auto&& f) { f(Path{m.path}); }
void each(Is<export_spec::Avro> auto& m, auto&& f) { f(Path{m.path}); }
void each(Is<export_spec::Markdown> auto& m, auto&& f) { f(Path{m.path}); }

// Builds an ordered map in one pass: a repeated key keeps its first position and takes its last value.
// The index is a tree, so no crafted set of keys can make the build slow.
template <typename V>
class MapBuilder {
public:
  // Adding a=1, b=2, a=3 leaves the entries a=3, b=2: the third call finds a at position 0 and
  // replaces only the value there.
  void add(std::string key, V value) {
    // entries_.size() is read before the append, so it is the position the new entry will get. The
    // index takes a copy of the key, which leaves `key` intact for the move below.
    auto [at, fresh] = index_.try_emplace(key, entries_.size());
    if (fresh)
      entries_.emplace_back(std::move(key), std::move(value));
    else
      entries_[at->second].second = std::move(value);
  }
  // Callable only on an rvalue, because it moves the keys and values out; the builder is not to be
  // used afterwards.
  sql::OrderedMap<std::string, V> finish() && {
    sql::OrderedMap<std::string, V> map;
    // add has already merged repeats, so no key comes up twice here.
    for (auto& [key, value] : entries_) map.append_new(std::move(key), std::move(value));
    return map;
  }

private:
  std::vector<std::pair<std::string, V>> entries_;
  // Holds positions rather than pointers, which stay right when entries_ grows and reallocates;
  // entries are not erased, so they do not shift either.
  std::map<std::string, std::size_t> index_;
};

// True for a type, const or not, that some `each` above accepts. The call is only checked for
// validity and does not run.
template <typename T>
concept Record = requires(T& t) {
  each(t, [](auto&&) {});
};

}  // namespace velmor::ctl::fields
