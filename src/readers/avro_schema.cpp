/*
 * Turns the JSON text of an Avro schema into a flat list of nodes that refer to each other by
 * index. parse_schema first bounds the nesting of the raw text, then parses the JSON and lets a
 * Parser walk it recursively. The Parser's named_ table ties each full type name to its node, so a
 * name must be defined before it is used, and a record may refer to itself. Logical types that do
 * not suit their base type are dropped, not reported. branch_name gives the label of a union
 * branch.
 */
#include "readers/avro_schema.hpp"

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

namespace velmor::readers::avro {

namespace {

using Json = nlohmann::json;

constexpr int MAX_DEPTH = 128;

// Deeper nesting than any real schema is refused before the JSON parser and our own recursion see it.
bool nesting_within(std::string_view text, int limit) {
  // Counts brackets outside strings. Unbalanced ones need no care here, as the JSON parser rejects
  // them afterwards.
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      // Skips the escaped character, so that \" does not end the string and let later brackets in
      // it be counted.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

const std::map<std::string, Kind, std::less<>>& primitives() {
  static const std::map<std::string, Kind, std::less<>> table = {
      {"null", Kind::Null},   {"boolean", Kind::Boolean}, {"int", Kind::Int},     {"long", Kind::Long},
      {"float", Kind::Float}, {"double", Kind::Double},   {"bytes", Kind::Bytes}, {"string", Kind::String}};
  return table;
}

Logical logical_of(const std::string& name, Kind kind, std::int64_t size) {
  static const std::map<std::string, std::pair<Kind, Logical>, std::less<>> table = {
      {"date", {Kind::Int, Logical::Date}},
      {"time-millis", {Kind::Int, Logical::TimeMillis}},
      {"time-micros", {Kind::Long, Logical::TimeMicros}},
      {"timestamp-millis", {Kind::Long, Logical::TimestampMillis}},
      {"timestamp-micros", {Kind::Long, Logical::TimestampMicros}},
      {"timestamp-nanos", {Kind::Long, Logical::TimestampNanos}},
      {"local-timestamp-millis", {Kind::Long, Logical::LocalTimestampMillis}},
      {"local-timestamp-micros", {Kind::Long, Logical::LocalTimestampMicros}},
      {"local-timestamp-nanos", {Kind::Long, Logical::LocalTimestampNanos}},
  };
  // Kept out of the table because it also depends on the size: three 32-bit numbers make 12 bytes.
  if (name == "duration") return kind == Kind::Fixed && size == 12 ? Logical::Duration : Logical::None;
  auto it = table.find(name);
  // An unknown name or a wrong base type gives None, so "date" on a long is read as a plain long.
  return it != table.end() && it->second.first == kind ? it->second.second : Logical::None;
}

// Decimal needs a precision that the bytes can hold; otherwise the column keeps its raw bytes.
void apply_decimal(const Json& j, Node& node) {
  // Each early return leaves node.logical as it was. Precision must be an integer, while a missing
  // scale counts as 0.
  auto p = j.find("precision");
  if (p == j.end() || !p->is_number_integer()) return;
  auto precision = p->get<std::int64_t>();
  std::int64_t scale = 0;
  if (auto s = j.find("scale"); s != j.end()) {
    if (!s->is_number_integer()) return;
    scale = s->get<std::int64_t>();
  }
  if (precision <= 0 || scale < 0 || scale > precision) return;
  if (node.kind == Kind::Fixed) {
    if (node.size <= 0 || node.size > 128) return;
    // The most decimal digits that fit beside the sign bit: 4 bytes give 31 bits and 9 digits, 16
    // bytes give 127 bits and 38 digits.
    double digits = std::floor(std::log10(2.0) * static_cast<double>(8 * node.size - 1));
    if (static_cast<double>(precision) > digits) return;
  }
  node.logical = Logical::Decimal;
  node.precision = static_cast<int>(precision);
  node.scale = static_cast<int>(scale);
}

// Builds one Schema. Indices stay valid while nodes are added, but references into the node list
// do not, so the methods pass indices around. run() moves the result out, so a Parser serves one
// schema.
class Parser {
public:
  Result<Schema> run(const Json& root) {
    auto index = parse(root, "", 0);
    if (!index.ok()) return std::move(index).error();
    schema_.root = *index;
    return std::move(schema_);
  }

private:
  Schema schema_;
  std::map<std::string, int> named_;

  int add(Node node) {
    schema_.nodes.push_back(std::move(node));
    return static_cast<int>(schema_.nodes.size() - 1);
  }

  Result<int> reference(const std::string& name, const std::string& space) {
    // Primitive names are looked up first, and each use gets a node of its own. Defined types
    // share the node of their definition.
    if (auto p = primitives().find(name); p != primitives().end()) {
      Node node;
      node.kind = p->second;
      return add(std::move(node));
    }
    // A name without a dot is tried in the enclosing namespace first, then as it stands.
    if (name.find('.') == std::string::npos && !space.empty())
      if (auto it = named_.find(space + "." + name); it != named_.end()) return it->second;
    if (auto it = named_.find(name); it != named_.end()) return it->second;
    return Error::format("the Avro schema uses the undefined type \"{}\"", name);
  }

  // The full name of a named type, and the namespace its own definitions default to.
  static Result<std::pair<std::string, std::string>> full_name(const Json& j, const std::string& space) {
    auto n = j.find("name");
    if (n == j.end() || !n->is_string() || n->get<std::string>().empty())
      return Error("an Avro named type has no name");
    std::string name = n->get<std::string>();
    // A dotted name brings its own namespace and "namespace" is ignored: "a.b.C" yields "a.b" for
    // the types inside it.
    if (auto dot = name.rfind('.'); dot != std::string::npos) return std::pair{name, name.substr(0, dot)};
    std::string own = space;
    // Without a namespace of its own the type inherits the enclosing one. "C" in "a.b" becomes
    // "a.b.C".
    if (auto s = j.find("namespace"); s != j.end() && s->is_string()) own = s->get<std::string>();
    return std::pair{own.empty() ? name : own + "." + name, own};
  }

  Result<int> define(const Json& j, const std::string& space, Node node, std::string* own_space) {
    auto names = full_name(j, space);
    if (!names.ok()) return std::move(names).error();
    auto& [full, inner] = *names;
    if (named_.count(full)) return Error::format("the Avro schema defines the type \"{}\" twice", full);
    auto dot = full.rfind('.');
    // The node keeps just the last part of the name; the full name serves as the key for lookups
    // and duplicates.
    node.name = dot == std::string::npos ? full : full.substr(dot + 1);
    int index = add(std::move(node));
    named_[full] = index;
    // Only records ask for this, since enums and fixed types hold no inner definitions.
    if (own_space) *own_space = inner;
    return index;
  }

  Result<int> parse(const Json& j, const std::string& space, int depth) {
    if (depth > MAX_DEPTH) return Error("the Avro schema is nested too deeply");
    if (j.is_string()) return reference(j.get<std::string>(), space);
    if (j.is_array()) return parse_union(j, space, depth);
    if (!j.is_object()) return Error("the Avro schema holds a type that is neither a name, a list nor an object");
    auto t = j.find("type");
    if (t == j.end()) return Error("an Avro type object has no \"type\"");
    // The inner type decides alone; other attributes of the outer object, such as a logicalType,
    // are not looked at.
    if (!t->is_string()) return parse(*t, space, depth + 1);
    const std::string type = t->get<std::string>();
    if (type == "record" || type == "error") return parse_record(j, space, depth);
    if (type == "enum") return parse_enum(j, space);
    if (type == "fixed") return parse_fixed(j, space);
    if (type == "array" || type == "map") {
      auto child = j.find(type == "array" ? "items" : "values");
      if (child == j.end()) return Error::format("an Avro {} has no {}", type, type == "array" ? "items" : "values");
      // The child is parsed first, so its index is known when the array or map node is added.
      auto items = parse(*child, space, depth + 1);
      if (!items.ok()) return std::move(items).error();
      Node node;
      node.kind = type == "array" ? Kind::Array : Kind::Map;
      node.items = *items;
      return add(std::move(node));
    }
    auto p = primitives().find(type);
    // Any other word must be a type defined earlier, so {"type": "Foo"} means the same as "Foo".
    if (p == primitives().end()) return reference(type, space);
    Node node;
    node.kind = p->second;
    if (auto l = j.find("logicalType"); l != j.end() && l->is_string()) {
      // Decimal depends on precision and scale, hence its own function. On other primitives
      // "decimal" reaches logical_of, which does not list it, and gives None.
      if (*l == "decimal" && node.kind == Kind::Bytes)
        apply_decimal(j, node);
      else
        node.logical = logical_of(l->get<std::string>(), node.kind, 0);
    }
    return add(std::move(node));
  }

  Result<int> parse_union(const Json& j, const std::string& space, int depth) {
    Node node;
    node.kind = Kind::Union;
    for (const auto& branch : j) {
      auto b = parse(branch, space, depth + 1);
      if (!b.ok()) return std::move(b).error();
      // Checked on the parsed node, so it holds however the branch was written.
      if (schema_.node(*b).kind == Kind::Union) return Error("an Avro union holds another union");
      // Branches keep their schema order, because encoded values choose one by its position.
      node.branches.push_back(*b);
    }
    if (node.branches.empty()) return Error("an Avro union has no branches");
    return add(std::move(node));
  }

  Result<int> parse_record(const Json& j, const std::string& space, int depth) {
    Node node;
    node.kind = Kind::Record;
    std::string inner;
    // Registered before its fields are parsed, so that a field can name the record itself, as in a
    // linked list.
    auto index = define(j, space, std::move(node), &inner);
    if (!index.ok()) return index;
    auto fields = j.find("fields");
    if (fields == j.end() || !fields->is_array()) return Error("an Avro record has no list of fields");
    for (const auto& f : *fields) {
      if (!f.is_object()) return Error("an Avro record field is not an object");
      auto name = f.find("name");
      auto type = f.find("type");
      if (name == f.end() || !name->is_string() || type == f.end())
        return Error("an Avro record field lacks its name or type");
      auto child = parse(*type, inner, depth + 1);
      if (!child.ok()) return std::move(child).error();
      // Looked up by index again for each field, since parsing the child may have grown the list
      // and moved the nodes.
      schema_.nodes[static_cast<std::size_t>(*index)].fields.emplace_back(name->get<std::string>(), *child);
    }
    return index;
  }

  Result<int> parse_enum(const Json& j, const std::string& space) {
    Node node;
    node.kind = Kind::Enum;
    auto symbols = j.find("symbols");
    if (symbols == j.end() || !symbols->is_array()) return Error("an Avro enum has no list of symbols");
    for (const auto& s : *symbols) {
      if (!s.is_string()) return Error("an Avro enum symbol is not a string");
      // Order matters: an encoded enum value is the position of its symbol.
      node.symbols.push_back(s.get<std::string>());
    }
    return define(j, space, std::move(node), nullptr);
  }

  Result<int> parse_fixed(const Json& j, const std::string& space) {
    Node node;
    node.kind = Kind::Fixed;
    auto size = j.find("size");
    // A size of 0 is allowed; the upper limit is 2^30 bytes.
    if (size == j.end() || !size->is_number_integer() || size->get<std::int64_t>() < 0 ||
        size->get<std::int64_t>() > (std::int64_t{1} << 30))
      return Error("an Avro fixed type has no usable size");
    // Must be set before the logical type is worked out, because both decimal and duration check
    // it.
    node.size = size->get<std::int64_t>();
    if (auto l = j.find("logicalType"); l != j.end() && l->is_string()) {
      if (*l == "decimal")
        apply_decimal(j, node);
      else
        node.logical = logical_of(l->get<std::string>(), node.kind, node.size);
    }
    return define(j, space, std::move(node), nullptr);
  }
};

}  // namespace

Result<Schema> parse_schema(std::string_view json) {
  // Runs on the raw text, so excessive nesting is refused before a JSON tree is built.
  if (!nesting_within(json, MAX_DEPTH)) return Error("the Avro schema is nested too deeply");
  // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
  Json root = Json::parse(json, nullptr, false);
  if (root.is_discarded()) return Error("the Avro schema is not valid JSON");
  return Parser().run(root);
}

std::string branch_name(const Schema& schema, int index) {
  const Node& node = schema.node(index);
  switch (node.kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Int: return "int";
    case Kind::Long: return "long";
    case Kind::Float: return "float";
    case Kind::Double: return "double";
    case Kind::Bytes: return "bytes";
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Map: return "map";
    case Kind::Union: return "union";
    case Kind::Record:
    case Kind::Enum:
    // Named types are labelled with their own short name, the others with the name of their kind.
    case Kind::Fixed: return node.name;
  }
  return "value";
}

}  // namespace velmor::readers::avro
