#pragma once
// Compound files (the OLE2 container of .xls workbooks): the streams inside, read in place with every
// sector chain checked against the file, so a damaged or hostile file costs no more than its own size.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace velmor::workbook {

class CompoundFile {
public:
  static Result<CompoundFile> open(std::string_view bytes);
  // The names of the streams, in directory order.
  std::vector<std::string> stream_names() const;
  // A stream by name (ASCII case ignored); nothing when there is none.
  Result<std::optional<std::string>> read_stream(std::string_view name) const;

private:
  struct Entry {
    std::string name;
    int type;
    std::uint32_t start;
    std::uint64_t size;
  };
  CompoundFile(std::string_view bytes) : bytes_(bytes) {}
  Result<std::string> read_chain(std::uint32_t start, std::uint64_t size, bool mini) const;
  Result<std::vector<std::uint32_t>> chain(const std::vector<std::uint32_t>& table, std::uint32_t start) const;
  std::optional<std::string_view> sector(std::uint32_t index) const;

  std::string_view bytes_;
  unsigned sector_shift_ = 9;
  unsigned mini_shift_ = 6;
  std::uint32_t mini_cutoff_ = 4096;
  std::vector<std::uint32_t> fat_, mini_fat_;
  std::vector<Entry> entries_;
  std::string mini_stream_;
};

}  // namespace velmor::workbook
