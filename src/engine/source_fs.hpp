#pragma once
// Engine-internal: makes a ByteSource readable by DuckDB's file readers under a private path.

#include <string>

#include "engine/byte_source.hpp"

namespace velmor::engine::detail {

// Registers the source for as long as it lives; path() is what DuckDB is given.
class SourceRegistration {
public:
  explicit SourceRegistration(const ByteSource& source);
  ~SourceRegistration();
  SourceRegistration(const SourceRegistration&) = delete;
  SourceRegistration& operator=(const SourceRegistration&) = delete;
  const std::string& path() const { return path_; }

private:
  std::uint64_t id_;
  std::string path_;
};

}  // namespace velmor::engine::detail
