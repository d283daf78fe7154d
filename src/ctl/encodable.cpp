// Repair of replies that would not encode. Only taken when encoding failed, so each data type and scalar is
// simply tried on a scratch writer first.

#include <optional>
#include <string>
#include <utility>

#include "ctl/codec.hpp"
#include "ctl/engine_forms.hpp"
#include "ctl/message_fields.hpp"
#include "readers/source.hpp"
#include "util/unicode.hpp"

namespace velmor::ctl {

namespace {

using engine::DataType;
using engine::TypeId;
using engine::Value;

constexpr char32_t kReplacement = 0xFFFD;

std::string valid_text(const std::string& text) {
  return unicode::valid_utf8(text) ? text : unicode::replace_invalid_utf8(text);
}

// `depth` takes part in the trial, so a type that fits at the top of a message may still be
// refused here for being nested too deep.
bool type_fits(const DataType& t, int depth) {
  WireWriter scratch;
  return write_data_type(scratch, t, depth).ok();
}

bool value_fits(const Value& v, int depth) {
  WireWriter scratch;
  return write_scalar(scratch, v, depth).ok();
}

DataType encodable_type(const DataType& t, int depth);

// Rebuilt from repaired parts; a type whose children would sit past the nesting limit becomes Unknown.
DataType rebuilt_type(const DataType& t, int depth) {
  // write_data_type puts a type at `depth` on level `depth` + 1 and its children one further.
  // There is room for children only if `level` + 1 is still within the limit, which is also what
  // encodable_type requires for them.
  const int level = depth + 1;
  const bool room = level + 1 <= kMaxNesting;
  switch (t.id()) {
    case TypeId::List: return room ? DataType::list(encodable_type(t.inner(), level)) : TypeId::Unknown;
    case TypeId::Array:
      return room ? DataType::array(encodable_type(t.inner(), level), t.array_width()) : DataType(TypeId::Unknown);
    case TypeId::Struct: {
      if (!room) return TypeId::Unknown;
      std::vector<engine::Field> fields;
      for (const auto& f : t.fields()) fields.push_back({valid_text(f.name), encodable_type(f.dtype, level)});
      return DataType::structure(std::move(fields));
    }
    case TypeId::Datetime:
      if (!t.time_zone()) return t;
      return DataType::datetime(t.time_unit(), valid_text(*t.time_zone()));
    case TypeId::Enum: {
      std::vector<std::string> categories;
      for (const auto& c : t.categories()) categories.push_back(valid_text(c));
      return DataType::enumeration(std::move(categories));
    }
    default: return t;
  }
}

// `depth` + 1 must be within the nesting limit.
DataType encodable_type(const DataType& t, int depth) {
  if (type_fits(t, depth)) return t;
  DataType rebuilt = rebuilt_type(t, depth);
  // The rebuilt type is tried again because valid texts and shallower nesting may not be all that
  // the writer asks for. Unknown has no parts, so it fits wherever one level is left.
  return type_fits(rebuilt, depth) ? rebuilt : DataType(TypeId::Unknown);
}

// Binary keeps its bytes, since they are written without a text check. Children of a list or array
// are copied unrepaired, so such a value that still fails ends as a null in encodable_value.
Value::Payload valid_payload(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v.payload()); s && v.dtype().id() != TypeId::Binary)
    return valid_text(*s);
  return v.payload();
}

Value encodable_value(const Value& v, int depth);

// Gives none when a child would lack room for a null and its type, or when children and fields
// differ in number; encodable_value then falls back to a null.
std::optional<Value> rebuilt_struct(const Value& v, int depth) {
  const int level = depth + 1;
  const auto& children = v.children();
  if (level + 2 > kMaxNesting || children.size() != v.dtype().fields().size()) return std::nullopt;
  std::vector<engine::Field> fields;
  std::vector<Value> values;
  for (std::size_t i = 0; i < children.size(); ++i) {
    values.push_back(encodable_value(children[i], level));
    // The field takes its type from the repaired child, which may have become a null of another
    // type than the struct declared.
    fields.push_back({valid_text(v.dtype().fields()[i].name), values.back().dtype()});
  }
  return Value(DataType::structure(std::move(fields)), std::move(values));
}

// `depth` + 2 must be within the nesting limit, so that a null keeps room for its type.
Value encodable_value(const Value& v, int depth) {
  if (value_fits(v, depth)) return v;
  if (!v.is_null()) {
    std::optional<Value> rebuilt = v.dtype().id() == TypeId::Struct
                                       ? rebuilt_struct(v, depth)
                                       : Value(encodable_type(v.dtype(), depth), valid_payload(v));
    if (rebuilt && value_fits(*rebuilt, depth)) return std::move(*rebuilt);
  }
  // A null's type is written one level below the null itself, hence `depth` + 1. A value that was
  // null from the start comes straight here when its type did not fit.
  return Value::null(encodable_type(v.dtype(), depth + 1));
}

// Repairs every field in place.
struct Repair {
  template <typename T>
  requires std::is_arithmetic_v<T>
  void operator()(T&) {}
  // char32_t is arithmetic too, but a plain overload wins over the equally good template above, so
  // characters do get checked: 0xD800 becomes U+FFFD, U+1F600 stays.
  void operator()(char32_t& c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  }
  void operator()(std::string& s) { s = valid_text(s); }
  template <typename S>
  void operator()(fields::Path<S> p) {
    (*this)(p.text);
  }
  void operator()(DataType& t) { t = encodable_type(t, 0); }
  // Kept as a source text rather than dropped: it is what the user loaded.
  void operator()(readers::TableOrigin& origin) {
    // The File is built from the text before the assignment replaces the Url that `url` points
    // into; the visit below then repairs the text.
    if (const auto* url = std::get_if<readers::origin::Url>(&origin); url && !readers::parse_url(url->url))
      origin = readers::origin::File{url->url};
    std::visit([&](auto& alternative) { (*this)(alternative); }, origin);
  }
  void operator()(Value& v) { v = encodable_value(v, 0); }
  template <typename T>
  void operator()(std::optional<T>& o) {
    if (o) (*this)(*o);
  }
  template <typename T>
  void operator()(std::vector<T>& items) {
    for (auto& item : items) (*this)(item);
  }
  // Keys need repair as well, so a new map is built in the old order. It replaces the old one only
  // after the loop that reads from it.
  template <typename V>
  void operator()(sql::OrderedMap<std::string, V>& map) {
    fields::MapBuilder<V> builder;
    for (const auto& [key, value] : map) {
      V repaired = value;
      (*this)(repaired);
      builder.add(valid_text(key), std::move(repaired));
    }
    map = std::move(builder).finish();
  }
  template <typename... T>
  void operator()(std::variant<T...>& v) {
    std::visit([&](auto& alternative) { (*this)(alternative); }, v);
  }
  template <fields::Record R>
  void operator()(R& record) {
    fields::each(record, *this);
  }
};

}  // namespace

// encode_for_channel calls this once a reply has failed to encode and then encodes the result; if
// that fails too, its caller gets the error.
CtlMessage make_encodable(CtlMessage message) {
  Repair{}(message);
  return message;
}

}  // namespace velmor::ctl
