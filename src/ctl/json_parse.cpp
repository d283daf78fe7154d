// Reading JSON goes through nlohmann's event parser straight into our value tree; nothing else of the client
// includes its header.

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ctl/json_value.hpp"

namespace velmor::ctl {

namespace {

// Deeper input is refused before the tree (and the recursive writer) would hold it.
constexpr std::size_t kMaxJsonDepth = 512;

// A container whose end has not been read yet. The object flag decides whether members or items is
// filled; key holds the latest member name until its value arrives.
struct Open {
  bool object = false;
  JsonArray items;
  JsonObject members;
  std::string key;
};

// Sorted by key in byte order; of equal keys the last one stays.
JsonObject sorted_members(JsonObject members) {
  // The sort has to be stable: equal keys stay in input order, which lets the loop below keep the
  // last. {"b":1,"a":2,"b":3} becomes a = 2, b = 3.
  std::stable_sort(members.begin(), members.end(),
                   [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; });
  JsonObject out;
  out.reserve(members.size());
  for (auto& m : members) {
    // Equal keys are neighbours after sorting, so comparing with the last member written is
    // enough.
    if (!out.empty() && out.back().key == m.key)
      out.back().value = std::move(m.value);
    else
      out.push_back(std::move(m));
  }
  return out;
}

// The reader's messages start with an exception tag such as "[json.exception.parse_error.101] ".
std::string reader_message(const std::string& what) {
  if (!what.empty() && what.front() == '[') {
    auto end = what.find("] ");
    if (end != std::string::npos) return what.substr(end + 2);
  }
  return what;
}

// Builds the tree from parser events, with the innermost open container at the back of stack_. A
// callback that returns false stops the parse.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(JsonValue::integer(v)); }
  bool number_unsigned(number_unsigned_t v) override { return add(JsonValue::unsigned_integer(v)); }
  bool number_float(number_float_t v, const string_t&) override { return add(JsonValue::float64(v)); }
  bool string(string_t& v) override { return add(std::move(v)); }
  bool binary(binary_t&) override { return add(nullptr); }  // not produced when parsing text
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& v) override {
    stack_.back().key = std::move(v);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = reader_message(e.what());
    return false;
  }

  // Moves the tree or the error out, so the builder is spent afterwards. An empty error_ counts as
  // success.
  Result<JsonValue> result() && {
    if (!error_.empty()) return Error(std::move(error_));
    return std::move(root_);
  }

private:
  bool open(bool object) {
    // Checked before the push: 512 open containers are accepted and the 513th is refused.
    if (stack_.size() >= kMaxJsonDepth) {
      error_ = fmt::format("JSON nested more than {} levels deep", kMaxJsonDepth);
      return false;
    }
    stack_.push_back({});
    stack_.back().object = object;
    return true;
  }
  bool close() {
    // The finished container must leave the stack before add runs, so that it lands in its parent,
    // or becomes the root when none is open.
    Open done = std::move(stack_.back());
    stack_.pop_back();
    if (done.object) return add(sorted_members(std::move(done.members)));
    return add(std::move(done.items));
  }
  bool add(JsonValue value) {
    if (stack_.empty()) {
      root_ = std::move(value);
    } else if (stack_.back().object) {
      // The parser reports a key before its value, so the stored key belongs to this value; moving
      // it out is fine because the next key overwrites it.
      stack_.back().members.push_back({std::move(stack_.back().key), std::move(value)});
    } else {
      stack_.back().items.push_back(std::move(value));
    }
    return true;
  }

  std::vector<Open> stack_;
  JsonValue root_;
  std::string error_;
};

}  // namespace

Result<JsonValue> parse_json(std::string_view text) {
  TreeBuilder builder;
  try {
    // Strict mode also refuses text left over after the first complete value.
    bool done = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                          /*strict=*/true, /*ignore_comments=*/false);
    auto result = std::move(builder).result();
    // Covers a parse that stopped without leaving a message, so an unfinished tree is never
    // returned as a success.
    if (!done && result) return Error("JSON text could not be read");
    return result;
  } catch (const std::exception& e) {
    return Error(reader_message(e.what()));
  }
}

}  // namespace velmor::ctl
