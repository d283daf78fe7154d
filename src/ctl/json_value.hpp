#pragma once
// The JSON that `zv ctl` prints: a small value tree whose objects keep their members in the order they were
// added (callers that want sorted keys add them sorted), and its pretty text.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ctl/wire.hpp"
#include "util/error.hpp"

namespace velmor::ctl {

class JsonValue;

struct JsonMember;
using JsonArray = std::vector<JsonValue>;
using JsonObject = std::vector<JsonMember>;

// A number already in its JSON text.
struct JsonNumber {
  std::string text;
  bool operator==(const JsonNumber&) const = default;
};

class JsonValue {
public:
  using Data = std::variant<std::nullptr_t, bool, JsonNumber, std::string, JsonArray, JsonObject>;

  // Defined below JsonMember: building the variant needs every alternative complete.
  JsonValue();
  JsonValue(std::nullptr_t);
  JsonValue(bool b);
  JsonValue(std::string s);
  JsonValue(const char* s);
  JsonValue(JsonArray a);
  JsonValue(JsonObject o);

  static JsonValue integer(Int128 v);
  static JsonValue unsigned_integer(UInt128 v);
  // Shortest text that reads back as the same number at that width; always with a fraction or an exponent,
  // so it reads back as a floating-point number. Not-a-number and infinities have no JSON form: null.
  static JsonValue float64(double v);
  static JsonValue float32(float v);
  static JsonValue float16(std::uint16_t bits);

  const Data& data() const { return data_; }
  bool operator==(const JsonValue&) const;

private:
  explicit JsonValue(JsonNumber n);
  Data data_;
};

struct JsonMember {
  std::string key;
  JsonValue value;
  bool operator==(const JsonMember&) const = default;
};

inline JsonValue::JsonValue() : data_(nullptr) {}
inline JsonValue::JsonValue(std::nullptr_t) : data_(nullptr) {}
inline JsonValue::JsonValue(bool b) : data_(b) {}
inline JsonValue::JsonValue(std::string s) : data_(std::move(s)) {}
inline JsonValue::JsonValue(const char* s) : data_(std::string(s)) {}
inline JsonValue::JsonValue(JsonNumber n) : data_(std::move(n)) {}
inline JsonValue::JsonValue(JsonArray a) : data_(std::move(a)) {}
inline JsonValue::JsonValue(JsonObject o) : data_(std::move(o)) {}
inline bool JsonValue::operator==(const JsonValue& other) const { return data_ == other.data_; }

// An object of one member.
JsonValue json_tagged(std::string key, JsonValue value);

// Two spaces of indent per level, one member per line, ": " after keys; "{}" and "[]" when empty. Strings are
// escaped as in JSON (\" \\ \b \t \n \f \r, other C0 controls \u00xx) and so are DEL, the C1 controls and
// the bidirectional controls (\u007f, \u009b, \u202e, ...), so that no text of the reply can steer the terminal;
// no line feed at the end.
std::string pretty_json(const JsonValue& value);

// Parses one JSON value followed by nothing but white space. Objects come out with their keys in ascending
// byte order (a repeated key keeps its last value); integers within 64 bits stay integers, other numbers
// become floating-point numbers. The error is the reader's own text.
Result<JsonValue> parse_json(std::string_view text);

}  // namespace velmor::ctl
