/*
 * Turns a parsed control command into one request, sends it over a CtlChannel and shapes the
 * matching answer into JSON. ctl_request builds the message; reply_value encodes it as a trial,
 * joins, sends and waits; reply_json picks the printed form by the type of the reply.
 * ctl_command_output returns the result as text, while run_ctl_command writes it to standard
 * output. Joining comes before sending, and sending before receiving, because about_request
 * compares incoming items with the number that send returned.
 */
#include "ctl/client.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ctl/codec.hpp"
#include "ctl/endpoint.hpp"
#include "ctl/json_forms.hpp"
#include "ctl/overload.hpp"
#include "util/json_text.hpp"

namespace velmor::ctl {

namespace {

// For "out.csv" typed in /data this gives "/data/out.csv"; the file need not exist yet. The
// error-code form of absolute is used so that an unreadable current directory falls back to the
// typed text instead of throwing.
std::string absolute_path(const std::string& typed) {
  if (typed.empty()) return typed;
  std::error_code error;
  auto absolute = std::filesystem::absolute(typed, error);
  if (error) return typed;
  return absolute.string();
}

// The lambda spells out its reference return type: with a deduced one, std::visit would yield a
// copy and this function a dangling reference. The result lives as long as the format passed in,
// and each alternative needs a member named common.
const CtlExportCommon& export_common(const CtlExportFormat& format) {
  return std::visit([](const auto& f) -> const CtlExportCommon& { return f.common; }, format);
}
const CtlImportCommon& import_common(const CtlImportFormat& format) {
  return std::visit([](const auto& f) -> const CtlImportCommon& { return f.common; }, format);
}

JsonValue u64(std::uint64_t v) { return JsonValue::unsigned_integer(v); }

JsonValue table_shape_json(const TableShape& shape) {
  return JsonObject{{"height", u64(shape.height)}, {"width", u64(shape.width)}};
}

// A Failure carries the target's own words, which become the error text unchanged. The SQL,
// filter, select and order replies share this path.
Result<JsonValue> shape_or_failure(const Outcome<TableShape>& result) {
  if (const auto* failure = std::get_if<Failure>(&result)) return Error(failure->message);
  return table_shape_json(std::get<TableShape>(result));
}

// A one-key object of the index, or the command's own words for an index the target did not accept.
Result<JsonValue> index_or(const std::optional<std::uint64_t>& index, const char* key, Error missing) {
  if (!index) return missing;
  return json_tagged(key, u64(*index));
}

Result<JsonValue> rows_json(const Outcome<RowsPage>& result) {
  if (const auto* failure = std::get_if<Failure>(&result)) return Error(failure->message);
  const auto& page = std::get<RowsPage>(result);
  // The rows arrive as JSON text and are parsed so that they nest as a value; added as a string
  // they would print quoted and escaped. Text that does not parse fails the whole reply.
  auto rows = parse_json(page.rows);
  if (!rows) return std::move(rows).error();
  return JsonValue(JsonObject{{"offset", u64(page.offset)}, {"rows", std::move(*rows)}, {"total", u64(page.total)}});
}

// A target that reports no table names gives {"tables": []}, not an error.
Result<JsonValue> tables_json(const Outcome<std::vector<std::string>>& result) {
  if (const auto* failure = std::get_if<Failure>(&result)) return Error(failure->message);
  JsonArray names;
  for (const auto& name : std::get<std::vector<std::string>>(result)) names.emplace_back(name);
  return json_tagged("tables", std::move(names));
}

Result<JsonValue> path_json(const Outcome<std::string>& result) {
  if (const auto* failure = std::get_if<Failure>(&result)) return Error(failure->message);
  return json_tagged("path", std::get<std::string>(result));
}

// The printed value of an accepted reply to the command.
Result<JsonValue> reply_json(const CtlCommand& command, const CtlMessage& reply) {
  // std::visit needs the same return type from each lambda, so those whose body yields something
  // else spell out Result<JsonValue>. The generic lambda at the end takes the message types not
  // named here, requests among them.
  return std::visit(
      Overload{
          [](const SchemaReply& r) { return schema_json(r.schema); },
          [](const SqlReply& r) { return shape_or_failure(r.result); },
          [](const FilterReply& r) { return shape_or_failure(r.result); },
          [](const SelectReply& r) { return shape_or_failure(r.result); },
          [](const OrderReply& r) { return shape_or_failure(r.result); },
          [](const TabsReply& r) -> Result<JsonValue> { return tabs_json(r.tabs, r.selected); },
          [&](const TabSwitchReply& r) {
            // The reply does not repeat the index and pid that were asked for, so they come from
            // the command. std::get throws if command and reply do not belong together;
            // reply_value rules that out with is_reply_to before calling.
            const auto& c = std::get<command::TabSwitch>(command);
            return index_or(r.tab_idx, "tab_idx", Error::format("Tab {} does not exist in {}", c.tab_idx, c.pid));
          },
          [&](const RmTabReply& r) {
            const auto& c = std::get<command::RmTab>(command);
            return index_or(r.removed_tab_idx, "removed_tab_idx",
                            Error::format("Tab {} does not exist in {}", c.tab_idx, c.pid));
          },
          [&](const RowSelectReply& r) {
            const auto& c = std::get<command::RowSelect>(command);
            return index_or(r.row_idx, "row_idx", Error::format("Row {} does not exist in {}", c.row_idx, c.pid));
          },
          [](const RowsReply& r) { return rows_json(r.result); },
          [](const ImportReply& r) { return tables_json(r.result); },
          [](const ExportReply& r) { return path_json(r.result); },
          [](const auto&) -> Result<JsonValue> { return Error("not a reply to this command"); },
      },
      reply);
}

using Clock = std::chrono::steady_clock;

// Whether the header belongs to what the target (any instance for 0) sends about request `number`.
bool about_request(const misc::ipc::Header& header, Pid target, std::uint64_t number) {
  // A request sample with the same number is not an answer, so it is left out by its kind.
  return header.request == number && header.kind != misc::ipc::SampleKind::request &&
         (target == 0 || header.sender_pid == target);
}

// Every process id that answers, in arrival order, until `quiet` passes without a reply or sign.
Result<JsonValue> collect_ps_replies(const CtlChannel& channel, std::uint64_t number, std::chrono::milliseconds quiet) {
  JsonArray pids;
  // The deadline moves with each item about this request. With a quiet of 2 s and answers after
  // 0.5 s and 1.8 s, it goes from 2 s to 2.5 s and then 3.8 s, where the collection ends.
  auto deadline = Clock::now() + quiet;
  while (auto item = channel.recv(deadline)) {
    if (!about_request(item->header, 0, number)) continue;
    deadline = Clock::now() + quiet;
    // A sign without a message has already prolonged the wait but adds no process id.
    if (item->message)
      if (const auto* reply = std::get_if<PsReply>(&*item->message)) pids.push_back(u64(reply->pid));
  }
  // recv returns nothing both on a timeout and on a channel that has ended, and failure() tells
  // the two apart. On a failure the ids gathered so far are dropped; without one, an empty list is
  // a valid result.
  if (auto failure = channel.failure()) return unavailable_error(std::move(*failure));
  return JsonValue(std::move(pids));
}

// Finds the value to print, or the reason there is none. An error from encoding comes before
// joining, so it shows even when the channel is down.
Result<JsonValue> reply_value(const CtlCommand& command, const CtlChannel& channel, std::chrono::milliseconds quiet) {
  CtlMessage request = ctl_request(command);
  // A request that cannot be encoded would never leave: say so rather than wait for an answer.
  if (auto bytes = encode_ctl_message(request); !bytes)
    return std::move(bytes).error().context("Cannot send the request");
  if (Status joined = channel.join(); !joined) return unavailable_error(std::move(joined).error());
  const Pid target = message_pid(request).value_or(0);
  const std::uint64_t number = channel.send(target, request);
  // A listing has no single target and no single final reply, so it collects until silence instead
  // of returning at the first answer.
  if (std::holds_alternative<command::Ps>(command)) return collect_ps_replies(channel, number, quiet);
  auto deadline = Clock::now() + quiet;
  while (auto item = channel.recv(deadline)) {
    if (!about_request(item->header, target, number)) continue;
    if (!item->message) {
      // With a quiet of 2 s, a sign after 1.5 s moves the deadline to 3.5 s. A message from the
      // target that is not a reply to this request falls through both branches and leaves the
      // deadline alone.
      deadline = Clock::now() + quiet;  // still at work on it
    } else if (is_reply_to(*item->message, request)) {
      return reply_json(command, *item->message);
    }
  }
  // The channel's own failure is reported first, since it explains the silence better than a
  // missing reply.
  if (auto failure = channel.failure()) return unavailable_error(std::move(*failure));
  return no_reply_error(target);
}

}  // namespace

// Joining is quick; the wait only keeps a client from waiting for ever on a service that never gets ready.
constexpr std::chrono::seconds kJoinWait{5};

CtlChannel process_ctl_channel() {
  return {
      []() -> Status {
        auto joined = ctl_endpoint().wait_joined(kJoinWait);
        // An empty result means the wait ran out; otherwise it holds the outcome of joining, which
        // may itself be an error.
        if (!joined) return Error::format("joining the channel takes longer than {} seconds", kJoinWait.count());
        return *joined;
      },
      [](Pid target, CtlMessage request) { return send_ctl_request(target, std::move(request)); },
      [](Clock::time_point deadline) { return recv_ctl_message(deadline); },
      [] { return ctl_endpoint().failure(); },
  };
}

CtlMessage ctl_request(const CtlCommand& command) {
  return std::visit(Overload{
                        [](const command::Ps&) -> CtlMessage { return PsRequest{}; },
                        [](const command::Sql& c) -> CtlMessage {
                          return SqlRequest{c.pid, c.query};
                        },
                        [](const command::Schema& c) -> CtlMessage { return SchemaRequest{c.pid}; },
                        [](const command::Tabs& c) -> CtlMessage { return TabsRequest{c.pid}; },
                        [](const command::TabSwitch& c) -> CtlMessage {
                          return TabSwitchRequest{c.pid, c.tab_idx};
                        },
                        [](const command::RmTab& c) -> CtlMessage {
                          return RmTabRequest{c.pid, c.tab_idx};
                        },
                        [](const command::RowSelect& c) -> CtlMessage {
                          return RowSelectRequest{c.pid, c.row_idx};
                        },
                        [](const command::Rows& c) -> CtlMessage {
                          // Absent values stay absent in the request rather than becoming 0, since
                          // a count of 0 and no count are different requests.
                          std::optional<std::uint64_t> offset, count;
                          if (c.offset) offset = *c.offset;
                          if (c.count) count = *c.count;
                          return RowsRequest{c.pid, offset, count};
                        },
                        [](const command::Filter& c) -> CtlMessage {
                          return FilterRequest{c.pid, c.filter};
                        },
                        [](const command::Select& c) -> CtlMessage {
                          return SelectRequest{c.pid, c.columns};
                        },
                        [](const command::Order& c) -> CtlMessage {
                          return OrderRequest{c.pid, c.order_by};
                        },
                        [](const command::Import& c) -> CtlMessage {
                          return ImportRequest{import_common(c.format).pid, import_spec_of(c.format)};
                        },
                        [](const command::Export& c) -> CtlMessage {
                          // The path is resolved here because the target may run in another
                          // directory and would place a relative path there.
                          const auto& common = export_common(c.format);
                          return ExportRequest{common.pid, export_spec_of(c.format, absolute_path(common.path))};
                        },
                    },
                    command);
}

Result<std::string> ctl_command_output(const CtlCommand& command, const CtlChannel& channel,
                                       std::chrono::milliseconds quiet) {
  auto value = reply_value(command, channel, quiet);
  if (!value) return std::move(value).error();
  return pretty_json(*value) + "\n";
}

Status run_ctl_command(const CtlCommand& command) {
  auto value = reply_value(command, process_ctl_channel(), kQuietLimit);
  if (!value) return std::move(value).error();
  return print_json_value(*value);
}

Error no_reply_error(Pid pid) {
  return Error::format("No reply received from {} within {} seconds", pid, kReplyWaitSeconds);
}

// The fixed parts are written by hand and the call between them appends the escaped string, which
// keeps the object on a single line.
std::string error_json_line(const Error& error) {
  std::string line = "{\"error\":";
  append_terminal_json_string(line, error.alternate());
  return line + "}\n";
}

Error unavailable_error(Error why) { return std::move(why).context("remote control is unavailable"); }

Status print_json_value(const JsonValue& value) {
  std::string text = pretty_json(value) + "\n";
  // Standard output is buffered, so a full disk or closed pipe may show up at the flush rather
  // than at the write; both are checked before success is reported.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    return Error("Cannot write the reply to standard output");
  return ok_status();
}

}  // namespace velmor::ctl
