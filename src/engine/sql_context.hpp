#pragma once
// Named frames that SQL can see, and the running of one query against them.
// Names are matched exactly (case-sensitive), unlike DuckDB's own catalogue.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/frame.hpp"
#include "util/error.hpp"

namespace velmor::engine {

class SqlContext {
public:
  // Adds or replaces a name.
  void register_frame(std::string name, Frame frame);
  // Nothing happens for a name that is not there.
  void unregister(std::string_view name);
  std::optional<Frame> find(std::string_view name) const;
  std::size_t size() const { return tables_.size(); }

  // Runs exactly one statement, which must be a query; anything else fails before it runs.
  // "SELECT * FROM <name>" of a registered frame returns that frame itself (no copy).
  Result<Frame> query(std::string_view sql) const;

private:
  std::map<std::string, Frame, std::less<>> tables_;
};

}  // namespace velmor::engine
