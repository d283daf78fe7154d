/*
 * Converts parsed commands into the specs that requests carry, and decides which messages belong
 * together. The conversions visit the format variant and build the spec of the same kind. The
 * routing tests rest on two things: a message's position in CtlMessage, where a request's reply
 * comes right after it, and the process id that message_pid extracts.
 */
#include "ctl/types.hpp"

#include "ctl/overload.hpp"

namespace velmor::ctl {

namespace {

// Gives the limit the fixed 64-bit width of the specs. None stays none, distinct from a limit of
// 0.
std::optional<std::uint64_t> widen(const std::optional<std::size_t>& n) {
  if (!n) return std::nullopt;
  return static_cast<std::uint64_t>(*n);
}

}  // namespace

ImportSpec import_spec_of(const CtlImportFormat& format) {
  namespace in = import_format;
  namespace out = import_spec;
  // There is no catch-all lambda, so a new format without a case fails to compile. Each lambda
  // names ImportSpec as its result because std::visit needs one common return type.
  return std::visit(
      Overload{
          [](const in::Csv& f) -> ImportSpec {
            // Filled by position, so this order must follow the struct's: two swapped bools would
            // still compile.
            return out::Csv{f.common.source,         f.separator,      f.quote_char, f.no_header, f.ignore_errors,
                            f.truncate_ragged_lines, widen(f.max_rows)};
          },
          [](const in::Parquet& f) -> ImportSpec {
            return out::Parquet{f.common.source, widen(f.max_rows)};
          },
          [](const in::Json& f) -> ImportSpec {
            return out::Json{f.common.source, f.ignore_errors, widen(f.max_rows)};
          },
          [](const in::Jsonl& f) -> ImportSpec {
            return out::Jsonl{f.common.source, f.ignore_errors, widen(f.max_rows)};
          },
          [](const in::Arrow& f) -> ImportSpec {
            return out::Arrow{f.common.source, widen(f.max_rows)};
          },
          [](const in::Avro& f) -> ImportSpec {
            return out::Avro{f.common.source, widen(f.max_rows)};
          },
          [](const in::Fwf& f) -> ImportSpec {
            return out::Fwf{f.common.source, f.widths, f.separator_length, f.no_flexible_width, f.no_header};
          },
          [](const in::Sqlite& f) -> ImportSpec {
            return out::Sqlite{f.common.source, f.sqlite_key};
          },
          [](const in::Excel& f) -> ImportSpec { return out::Excel{f.common.source}; },
          [](const in::Logfmt& f) -> ImportSpec { return out::Logfmt{f.common.source}; },
          [](const in::Html& f) -> ImportSpec { return out::Html{f.common.source}; },
          [](const in::Markdown& f) -> ImportSpec { return out::Markdown{f.common.source}; },
      },
      format);
}

// `path` is taken by value and captured by reference; just one lambda runs, so it is moved from
// once.
ExportSpec export_spec_of(const CtlExportFormat& format, std::string path) {
  namespace in = export_format;
  namespace out = export_spec;
  return std::visit(Overload{
                        [&](const in::Csv& f) -> ExportSpec {
                          return out::Csv{std::move(path), f.separator, f.quote_char, f.no_header};
                        },
                        [&](const in::Tsv& f) -> ExportSpec {
                          return out::Tsv{std::move(path), f.quote_char, f.no_header};
                        },
                        [&](const in::Json&) -> ExportSpec { return out::Json{std::move(path)}; },
                        [&](const in::Jsonl&) -> ExportSpec { return out::Jsonl{std::move(path)}; },
                        [&](const in::Parquet&) -> ExportSpec { return out::Parquet{std::move(path)}; },
                        [&](const in::Arrow&) -> ExportSpec { return out::Arrow{std::move(path)}; },
                        [&](const in::Avro&) -> ExportSpec { return out::Avro{std::move(path)}; },
                        [&](const in::Markdown&) -> ExportSpec { return out::Markdown{std::move(path)}; },
                    },
                    format);
}

std::optional<Pid> message_pid(const CtlMessage& message) {
  return std::visit(
      [](const auto& m) -> std::optional<Pid> {
        // Decided at compile time, as a plain `if` would not compile for PsRequest. A new message
        // type without a pid would also give none, and is_addressed_to would then accept such a
        // request in every process.
        if constexpr (requires { m.pid; }) return m.pid;
        return std::nullopt;
      },
      message);
}

bool is_addressed_to(const CtlMessage& message, Pid own) {
  // Must come first: a reply carries its sender's id, so a server's own reply would otherwise pass
  // as addressed to it.
  if (!is_request(message)) return false;
  auto pid = message_pid(message);
  return !pid || *pid == own;
}

bool is_reply_to(const CtlMessage& reply, const CtlMessage& request) {
  // SqlRequest is at 4 and SqlReply at 5. The request test is needed as well: PsReply at 1 and
  // SchemaRequest at 2 are also neighbours, but not a pair.
  if (!is_request(request) || reply.index() != request.index() + 1) return false;
  auto target = message_pid(request);
  return !target || message_pid(reply) == target;
}

}  // namespace velmor::ctl
