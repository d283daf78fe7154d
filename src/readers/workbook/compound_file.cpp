/*
 * Opens a compound file, a container of named streams cut into sectors, and reads streams from it.
 * open works in a fixed order: the list of allocation table sectors, the table itself, the
 * directory, and then the mini table and mini stream, which need both table and directory. After
 * that, read_stream looks up a name and read_chain follows the sector numbers through one of the
 * two tables, joining the data. Sizes and sector numbers come from the file itself, so they are
 * tested before use.
 */
#include "readers/workbook/compound_file.hpp"

#include <cctype>
#include <cstring>

#include "readers/workbook/cell_text.hpp"

namespace velmor::workbook {

namespace {

constexpr std::uint32_t END_OF_CHAIN = 0xFFFFFFFE;
constexpr std::uint32_t MAX_REGULAR = 0xFFFFFFFA;
constexpr int STREAM = 2;
constexpr int ROOT = 5;

// Neither this nor u32_at tests bounds; the caller first makes sure that the bytes are there.
std::uint16_t u16_at(std::string_view b, std::size_t at) {
  auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t u32_at(std::string_view b, std::size_t at) {
  auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

Error damaged(const char* what) { return Error::format("the workbook's compound file is damaged: {}", what); }

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::optional<std::string_view> CompoundFile::sector(std::uint32_t index) const {
  std::size_t size = std::size_t{1} << sector_shift_;
  // The header takes up the first sector, so sector 0 starts one sector into the file: at 512 with
  // a shift of 9.
  std::size_t at = (std::size_t{index} + 1) << sector_shift_;
  if (index > MAX_REGULAR || at >= bytes_.size()) return std::nullopt;
  return bytes_.substr(at, size);  // the last sector may be short
}

Result<std::vector<std::uint32_t>> CompoundFile::chain(const std::vector<std::uint32_t>& table,
                                                       std::uint32_t start) const {
  std::vector<std::uint32_t> sectors;
  for (std::uint32_t s = start; s != END_OF_CHAIN;) {
    // A chain without repeats can't be longer than the table, so reaching that length means a
    // loop. Markers for free or special sectors lie beyond the table and fail the first test.
    if (s >= table.size() || sectors.size() >= table.size()) return damaged("a sector chain leaves the file or loops");
    sectors.push_back(s);
    s = table[s];
  }
  return sectors;
}

Result<std::string> CompoundFile::read_chain(std::uint32_t start, std::uint64_t size, bool mini) const {
  auto sectors = chain(mini ? mini_fat_ : fat_, start);
  if (!sectors.ok()) return std::move(sectors).error();
  std::size_t unit = std::size_t{1} << (mini ? mini_shift_ : sector_shift_);
  // Tested before the reserve, so that a false size in the directory can't ask for more memory
  // than the sectors found could fill.
  if (size > std::uint64_t{sectors->size()} * unit) return damaged("a stream is longer than its sectors");
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  for (std::uint32_t s : *sectors) {
    std::string_view data;
    if (mini) {
      std::size_t at = std::size_t{s} << mini_shift_;
      if (at >= mini_stream_.size()) return damaged("a stream lies outside the mini stream");
      data = std::string_view(mini_stream_).substr(at, unit);
    } else {
      auto found = sector(s);
      if (!found) return damaged("a stream lies outside the file");
      data = *found;
    }
    // The stream may end inside its last sector; the cut keeps the padding after it out of the
    // result.
    out.append(data.substr(0, static_cast<std::size_t>(size - out.size())));
    if (out.size() == size) break;
  }
  if (out.size() < size) return damaged("a stream is cut short");
  return out;
}

Result<CompoundFile> CompoundFile::open(std::string_view bytes) {
  if (bytes.size() < 512) return damaged("the header is cut short");
  CompoundFile file(bytes);
  file.sector_shift_ = u16_at(bytes, 30);
  file.mini_shift_ = u16_at(bytes, 32);
  if ((file.sector_shift_ != 9 && file.sector_shift_ != 12) || file.mini_shift_ != 6)
    return damaged("unknown sector sizes");
  file.mini_cutoff_ = u32_at(bytes, 56);
  std::size_t per_sector = (std::size_t{1} << file.sector_shift_) / 4;
  std::size_t sectors_in_file = bytes.size() >> file.sector_shift_;

  // Where the allocation table lives: 109 places in the header, then a chain of further sectors.
  std::vector<std::uint32_t> fat_sectors;
  // 76 + 4 * 109 is 512, so the header length tested at the start covers all of these reads.
  for (std::size_t i = 0; i < 109; ++i) fat_sectors.push_back(u32_at(bytes, 76 + 4 * i));
  std::uint32_t next = u32_at(bytes, 68);
  // Each further sector holds one place fewer than it has room for, as its last four bytes name
  // the next sector. The hop count ends a list that loops.
  for (std::size_t hops = 0; next <= MAX_REGULAR && fat_sectors.size() < u32_at(bytes, 44); ++hops) {
    auto s = file.sector(next);
    if (!s || s->size() < per_sector * 4 || hops > sectors_in_file) return damaged("bad allocation table list");
    for (std::size_t i = 0; i + 1 < per_sector; ++i) fat_sectors.push_back(u32_at(*s, 4 * i));
    next = u32_at(*s, 4 * (per_sector - 1));
  }
  std::size_t fat_count = u32_at(bytes, 44);
  if (fat_count > fat_sectors.size() || fat_count > sectors_in_file) return damaged("bad allocation table size");
  fat_sectors.resize(fat_count);
  // The position in fat_ is the sector number, so the sectors must be added whole and in list
  // order; a short one would shift all later entries.
  for (std::uint32_t s : fat_sectors) {
    auto data = file.sector(s);
    if (!data || data->size() < per_sector * 4) return damaged("bad allocation table");
    for (std::size_t i = 0; i < per_sector; ++i) file.fat_.push_back(u32_at(*data, 4 * i));
  }

  auto dir_sectors = file.chain(file.fat_, u32_at(bytes, 48));
  if (!dir_sectors.ok()) return std::move(dir_sectors).error();
  for (std::uint32_t s : *dir_sectors) {
    auto data = file.sector(s);
    if (!data) return damaged("the directory lies outside the file");
    for (std::size_t at = 0; at + 128 <= data->size(); at += 128) {
      std::string_view e = data->substr(at, 128);
      // The stored length counts bytes and includes the closing zero: 22 bytes hold the ten
      // characters of "Root Entry".
      std::size_t name_bytes = std::min<std::size_t>(u16_at(e, 64), 64);
      std::string name;
      append_utf16le(name, reinterpret_cast<const unsigned char*>(e.data()), name_bytes >= 2 ? name_bytes / 2 - 1 : 0);
      std::uint64_t size = u32_at(e, 120);
      if (file.sector_shift_ == 12) size |= std::uint64_t{u32_at(e, 124)} << 32;
      file.entries_.push_back({std::move(name), static_cast<unsigned char>(e[66]), u32_at(e, 116), size});
    }
  }
  if (file.entries_.empty() || file.entries_[0].type != ROOT) return damaged("no root entry");

  std::uint32_t mini_fat_start = u32_at(bytes, 60);
  if (mini_fat_start <= MAX_REGULAR) {
    auto sectors = file.chain(file.fat_, mini_fat_start);
    if (!sectors.ok()) return std::move(sectors).error();
    for (std::uint32_t s : *sectors) {
      auto data = file.sector(s);
      if (!data) return damaged("the mini allocation table lies outside the file");
      for (std::size_t i = 0; i + 4 <= data->size(); i += 4) file.mini_fat_.push_back(u32_at(*data, i));
    }
    // The root entry describes the mini stream, which itself lies in ordinary sectors and is
    // therefore read through fat_.
    const Entry& root = file.entries_[0];
    auto mini = file.read_chain(root.start, root.size, false);
    if (!mini.ok()) return std::move(mini).error();
    file.mini_stream_ = std::move(*mini);
  }
  return file;
}

std::vector<std::string> CompoundFile::stream_names() const {
  std::vector<std::string> names;
  for (const auto& e : entries_)
    if (e.type == STREAM) names.push_back(e.name);
  return names;
}

// A name that isn't found gives an empty optional and no error; an error means damage. The search
// runs through the entries as one flat list, and the first stream that matches wins.
Result<std::optional<std::string>> CompoundFile::read_stream(std::string_view name) const {
  for (const auto& e : entries_) {
    if (e.type != STREAM || !same_name(e.name, name)) continue;
    auto data = read_chain(e.start, e.size, e.size < mini_cutoff_);
    if (!data.ok()) return std::move(data).error();
    return std::optional<std::string>(std::move(*data));
  }
  return std::optional<std::string>();
}

}  // namespace velmor::workbook
