#pragma once
// The JSON forms in which `zv ctl` prints what replies carry: data types, scalars, table origins, the
// catalogue of `schema` and the tabs of `tabs`. Their names are those of the wire forms.

#include "ctl/json_value.hpp"
#include "ctl/types.hpp"
#include "engine/data_type.hpp"
#include "engine/value.hpp"
#include "readers/source.hpp"
#include "util/error.hpp"

namespace velmor::ctl {

// "Int64", {"List": "String"}, {"Datetime": ["Microseconds", "UTC"]}, {"Struct": [{"name", "dtype"}, ...]}...
JsonValue data_type_json(const engine::DataType& dtype);

// {"Int64": 42}, {"Null": data type}, {"Datetime": [count, unit, zone]}...; fails, with the encoder's text,
// for a value that has no scalar form.
Result<JsonValue> scalar_json(const engine::Value& value);

// {"Url": text}, {"File": path}, "Stdin" or "User".
JsonValue origin_json(const readers::TableOrigin& origin);

// {"schema": {table: {"origin", "height", "width", "total_null", "total_est_size", "schema": {column: ...}}}}
Result<JsonValue> schema_json(const SchemaMap& schema);

// {"tabs": [{"table_stack": [view, ...]}, ...], "selected": n}
JsonValue tabs_json(const std::vector<TabInfo>& tabs, std::uint64_t selected);

}  // namespace velmor::ctl
