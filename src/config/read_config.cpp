/*
 * Turns a parsed TOML document into an AppConfig, stopping at the first value it cannot accept.
 * read_config walks the top-level keys in document order and passes each to Reader::key, which
 * converts the value or descends into the http table and from there into its durations. The dotted
 * key path is passed down along the way, so that an error can name the place. Fields whose keys
 * are absent keep their defaults, except that a missing theme is built at the end.
 */
#include "config/read_config.hpp"

#include <algorithm>
#include <limits>
#include <sstream>
#include <vector>

#include "util/toml_text.hpp"

namespace velmor {
namespace {

// The keys of a table in the order the document gives them (toml++ keeps them sorted).
std::vector<std::pair<std::string_view, const toml::node*>> in_document_order(const toml::table& table) {
  std::vector<std::pair<std::string_view, const toml::node*>> entries;
  for (const auto& [key, node] : table) entries.emplace_back(key.str(), &node);
  // Being stable, the sort leaves nodes with equal positions, such as those of a table built in
  // code without any source, in key order.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto& pa = a.second->source().begin;
    const auto& pb = b.second->source().begin;
    return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
  });
  return entries;
}

// What a value is, in the words of the error texts.
std::string unexpected(const toml::node& node) {
  std::ostringstream out;
  switch (node.type()) {
    case toml::node_type::string: return "string " + toml_quoted(node.as_string()->get());
    case toml::node_type::integer: out << "integer `" << node.as_integer()->get() << "`"; return out.str();
    case toml::node_type::floating_point:
      out << "floating point `" << node.as_floating_point()->get() << "`";
      return out.str();
    case toml::node_type::boolean: return node.as_boolean()->get() ? "boolean `true`" : "boolean `false`";
    case toml::node_type::table: return "map";
    case toml::node_type::array: return "sequence";
    // Dates, times and date-times all end up here.
    default: return "datetime";
  }
}

// Holds no state: each method gets the node and its key path, and returns either the converted
// value or an Error that already carries the path and position.
class Reader {
public:
  Error at(const std::string& message, const std::string& path, const toml::node* node) const {
    std::string text = message + "\nfor key `" + path + "`";
    // A node that did not come from parsed text has no valid position; the message then ends after
    // the key path.
    if (node && node->source().begin) {
      text += " at line " + std::to_string(node->source().begin.line) + ", column " +
              std::to_string(node->source().begin.column);
    }
    return Error(text);
  }
  Error invalid_type(const toml::node& node, const std::string& expected, const std::string& path) const {
    return at("invalid type: " + unexpected(node) + ", expected " + expected, path, &node);
  }
  // For a value of the right kind but outside its range; a value of another kind goes to
  // invalid_type.
  Error invalid_value(const toml::node& node, const std::string& expected, const std::string& path) const {
    return at("invalid value: " + unexpected(node) + ", expected " + expected, path, &node);
  }

  Result<bool> boolean(const toml::node& node, const std::string& path) const {
    // value_exact does not convert between kinds, so `use_nerd_font = 1` is an invalid type and
    // not true.
    if (auto v = node.value_exact<bool>()) return *v;
    return invalid_type(node, "a boolean", path);
  }
  Result<std::string> string(const toml::node& node, const std::string& path) const {
    if (auto v = node.value_exact<std::string>()) return *v;
    return invalid_type(node, "a string", path);
  }
  // An integer of the range [lo, hi], named like the record's integer type.
  Result<std::int64_t> integer(const toml::node& node, std::int64_t lo, std::int64_t hi, const std::string& type,
                               const std::string& path) const {
    auto v = node.value_exact<std::int64_t>();
    if (!v) return invalid_type(node, type, path);
    // The range check needs the full 64-bit value, before any caller narrows it. With fp_precision
    // = 300 the kind is right but 300 > 127, which gives "invalid value: integer `300`, expected
    // i8".
    if (*v < lo || *v > hi) return invalid_value(node, type, path);
    return *v;
  }

  Result<Duration> duration(const toml::node& node, const std::string& path) const {
    const toml::table* table = node.as_table();
    if (!table) return invalid_type(node, "struct Duration", path);
    std::optional<std::uint64_t> secs;
    std::optional<std::uint32_t> nanos;
    for (const auto& [key, value] : in_document_order(*table)) {
      if (key == "secs") {
        // TOML integers are signed 64-bit, so the upper bound is that type's maximum although the
        // field is unsigned; only negative numbers are refused here.
        auto v = integer(*value, 0, std::numeric_limits<std::int64_t>::max(), "u64", path + ".secs");
        if (!v) return std::move(v).error();
        secs = static_cast<std::uint64_t>(*v);
      } else if (key == "nanos") {
        // Values of a whole second and more are accepted at this point; duration_from_parts
        // carries them into the seconds.
        auto v = integer(*value, 0, std::numeric_limits<std::uint32_t>::max(), "u32", path + ".nanos");
        if (!v) return std::move(v).error();
        nanos = static_cast<std::uint32_t>(*v);
      }
    }
    // Checked after the loop because the two keys may come in either order. A bad value in one key
    // is thus reported before the absence of the other.
    if (!secs) return at("missing field `secs`", path, &node);
    if (!nanos) return at("missing field `nanos`", path, &node);
    auto d = duration_from_parts(*secs, *nanos);
    if (!d) return at(d.error().message(), path, &node);
    return d;
  }

  // Fills `out` key by key, so a failure leaves the earlier keys set. That does no harm as long as
  // the caller drops the whole configuration on an error, as read_config does.
  Status http(const toml::node& node, HttpConfig& out) const {
    const toml::table* table = node.as_table();
    if (!table) return invalid_type(node, "struct HttpConfig", "http");
    for (const auto& [key, value] : in_document_order(*table)) {
      std::string path = "http." + std::string(key);
      if (key == "user_agent") {
        auto v = string(*value, path);
        if (!v) return std::move(v).error();
        out.user_agent = *v;
      } else if (key == "connect_timeout" || key == "read_timeout" || key == "request_timeout") {
        // The three time-outs are read alike; only the field that receives the result depends on
        // the key.
        auto v = duration(*value, path);
        if (!v) return std::move(v).error();
        (key == "connect_timeout" ? out.connect_timeout
         : key == "read_timeout"  ? out.read_timeout
                                  : out.request_timeout) = *v;
      } else if (key == "max_redirects") {
        auto v = integer(*value, 0, std::numeric_limits<std::uint32_t>::max(), "u32", path);
        if (!v) return std::move(v).error();
        out.max_redirects = static_cast<std::uint32_t>(*v);
      } else if (key == "https_only") {
        auto v = boolean(*value, path);
        if (!v) return std::move(v).error();
        out.https_only = *v;
      }
    }
    return ok_status();
  }

  // Handles one top-level key, whose path is just its name. A key that matches no branch falls
  // through to success.
  Status key(std::string_view key, const toml::node& value, AppConfig& config) const {
    std::string path(key);
    if (key == "theme") {
      auto name = string(value, path);
      if (!name) return std::move(name).error();
      auto kind = theme_kind_from_name(*name);
      if (!kind) return at("Matching variant not found", path, &value);
      config.theme = build_theme(*kind);
    } else if (key == "show_table_row_numbers" || key == "use_nerd_font") {
      auto v = boolean(value, path);
      if (!v) return std::move(v).error();
      (key == "use_nerd_font" ? config.use_nerd_font : config.show_table_row_numbers) = *v;
    } else if (key == "fp_precision") {
      // The whole signed 8-bit range is let through, negative values included, so the cast below
      // cannot change the number.
      auto v = integer(value, -128, 127, "i8", path);
      if (!v) return std::move(v).error();
      config.fp_precision = static_cast<std::int8_t>(*v);
    } else if (key == "http") {
      VELMOR_TRY(http(value, config.http));
    }
    return ok_status();
  }
};

}  // namespace

Result<Duration> duration_from_parts(std::uint64_t secs, std::uint32_t nanos) {
  constexpr std::uint32_t kPerSecond = 1'000'000'000;
  std::uint64_t carry = nanos / kPerSecond;
  // Tests for overflow before adding, as an unsigned sum would wrap silently. The carry is at most
  // 4, so the subtraction itself cannot wrap. For 1 second and 2500000000 nanoseconds the carry is
  // 2 and the result is 3 seconds and 500000000 nanoseconds.
  if (secs > std::numeric_limits<std::uint64_t>::max() - carry) return Error("overflow deserializing Duration");
  return Duration{secs + carry, nanos % kPerSecond};
}

Result<AppConfig> read_config(const toml::table& document) {
  AppConfig config;
  bool theme_given = false;
  Reader reader;
  for (const auto& [key, value] : in_document_order(document)) {
    if (key == "theme") theme_given = true;
    VELMOR_TRY(reader.key(key, *value, config));
  }
  // Done last so that the default theme is built only when the document names none. An empty
  // document thus gives the same values as default_app_config.
  if (!theme_given) config.theme = build_theme(ThemeKind::Monokai);
  return config;
}

}  // namespace velmor
