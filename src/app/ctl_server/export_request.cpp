// A remote export: the current view's frame written to the requested path by the format's writer.

#include "actions/action_queue.hpp"
#include "app/ctl_server/handlers.hpp"
#include "writers/arrow_ipc_writer.hpp"
#include "writers/avro_writer.hpp"
#include "writers/csv_writer.hpp"
#include "writers/json_writer.hpp"
#include "writers/markdown_writer.hpp"
#include "writers/parquet_writer.hpp"

namespace velmor::ctl_server {
namespace {

using namespace writers;
namespace spec = ctl::export_spec;

// Visitor with one overload per export format, so a format added to the spec without a writer here
// fails to compile. It holds the frame by reference and must not outlive it.
struct Write {
  const engine::Frame& frame;

  ExportTarget target(const std::string& path) const { return ExportTarget::file(path); }
  Status operator()(const spec::Csv& s) const {
    // The request says "no header" while the writer's option says "header", hence the negation.
    return write_csv(CsvExportOptions{s.separator, s.quote_char, !s.no_header}, target(s.path), frame);
  }
  Status operator()(const spec::Tsv& s) const {
    // The separator is fixed to a tab here; only the quote character and the header flag come from
    // the request.
    return write_csv(CsvExportOptions{U'\t', s.quote_char, !s.no_header}, target(s.path), frame);
  }
  Status operator()(const spec::Json& s) const { return write_json(JsonLayout::Array, target(s.path), frame); }
  Status operator()(const spec::Jsonl& s) const { return write_json(JsonLayout::Lines, target(s.path), frame); }
  Status operator()(const spec::Parquet& s) const { return write_parquet(target(s.path), frame); }
  Status operator()(const spec::Arrow& s) const { return write_arrow_ipc(target(s.path), frame); }
  Status operator()(const spec::Avro& s) const { return write_avro(target(s.path), frame); }
  Status operator()(const spec::Markdown& s) const { return write_markdown(target(s.path), frame); }
};

Status write_view(const TabsState& state, const ctl::ExportSpec& spec) {
  const TableView* view = current_view_of(state);
  if (!view) return Error(std::string(no_tab_text));
  // Write only refers to the frame, so this copy has to be a named local that lives until the
  // visit returns.
  engine::Frame copy = view->frame;
  return std::visit(Write{copy}, spec);
}

}  // namespace

// The path is borrowed from the spec and returned as the reply's payload. The status message is
// posted only after the writer has succeeded; a missing tab and a writer's error both come back as
// the same kind of failure text, with no status posted.
ctl::Outcome<std::string> export_view(const TabsState& state, const ctl::ExportSpec& spec) {
  const std::string& path = std::visit([](const auto& s) -> const std::string& { return s.path; }, spec);
  Status written = write_view(state, spec);
  if (!written.ok()) return ctl::Failure{"Export to '" + path + "' failed: " + written.error().alternate()};
  post_action(AppAction::show_status("Data frame exported to '" + path + "'"));
  return path;
}

}  // namespace velmor::ctl_server
