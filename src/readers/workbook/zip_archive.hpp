#pragma once
// A zip archive read in place from memory (libzip), its entries streamed in bounded chunks.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "readers/workbook/budget.hpp"
#include "util/error.hpp"

struct zip;

namespace velmor::workbook {

class ZipArchive {
public:
  // Nothing when the bytes are no readable zip archive.
  static std::optional<ZipArchive> open(std::string_view bytes);

  // An entry by name, ignoring ASCII case as package part names do.
  bool has(std::string_view name) const;
  // Calls `sink` with the decompressed bytes of an entry, chunk after chunk, each charged to `budget`.
  Status stream(std::string_view name, ExpansionBudget& budget,
                const std::function<Status(std::string_view)>& sink) const;
  Result<std::string> read(std::string_view name, ExpansionBudget& budget) const;

private:
  struct Close {
    void operator()(zip* archive) const;
  };
  explicit ZipArchive(zip* archive) : archive_(archive) {}
  std::optional<unsigned long long> index_of(std::string_view name) const;
  std::unique_ptr<zip, Close> archive_;
};

}  // namespace velmor::workbook
