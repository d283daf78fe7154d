#pragma once
// Engine-internal: makes a ByteSource readable by DuckDB's file readers, and a ByteSink writable by its file
// writers, under private paths.

#include <cstdint>
#include <string>

#include "engine/byte_sink.hpp"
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

// Registers a sink for as long as it lives; a DuckDB writer given path() writes into it, in order. The path can
// be opened for writing once.
class SinkRegistration {
public:
  explicit SinkRegistration(ByteSink& sink);
  ~SinkRegistration();
  SinkRegistration(const SinkRegistration&) = delete;
  SinkRegistration& operator=(const SinkRegistration&) = delete;
  const std::string& path() const { return path_; }

private:
  std::uint64_t id_;
  std::string path_;
};

}  // namespace velmor::engine::detail
