/*
 * Gives read access to the parts of a zip archive held in memory. Both stream and read unpack
 * through the same loop, which charges the caller's budget for each chunk before passing it on.
 */
#include "readers/workbook/zip_archive.hpp"

#include <zip.h>

#include <vector>

namespace velmor::workbook {

// Discarding frees the archive without trying to write anything back.
void ZipArchive::Close::operator()(zip* archive) const { zip_discard(archive); }

std::optional<ZipArchive> ZipArchive::open(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer; it isn't copied either, so bytes must outlive the
  // archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return std::nullopt;
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!archive) {
    // A successful open takes over the source, but after a failed one it is still ours to free.
    zip_source_free(source);
    return std::nullopt;
  }
  return ZipArchive(archive);
}

std::optional<unsigned long long> ZipArchive::index_of(std::string_view name) const {
  // libzip needs a terminated string, which a view doesn't promise. The lookup ignores case.
  std::string key(name);
  zip_int64_t index = zip_name_locate(archive_.get(), key.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
  if (index < 0) return std::nullopt;
  return static_cast<unsigned long long>(index);
}

bool ZipArchive::has(std::string_view name) const { return index_of(name).has_value(); }

Status ZipArchive::stream(std::string_view name, ExpansionBudget& budget,
                          const std::function<Status(std::string_view)>& sink) const {
  auto index = index_of(name);
  if (!index) return Error::format("the workbook has no part {}", name);
  zip_file_t* file = zip_fopen_index(archive_.get(), *index, 0);
  if (!file) return Error::format("the workbook's part {} can't be opened: {}", name, zip_strerror(archive_.get()));
  std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> closer(file, zip_fclose);
  std::vector<char> chunk(1 << 16);
  for (;;) {
    zip_int64_t got = zip_fread(file, chunk.data(), chunk.size());
    if (got < 0) return Error::format("the workbook's part {} is damaged: {}", name, zip_file_strerror(file));
    if (got == 0) return ok_status();
    // Charged by unpacked size and before the sink runs, so a part that swells is stopped within
    // one chunk of 65,536 bytes. The sink must copy what it keeps, as the next read overwrites the
    // chunk.
    VELMOR_TRY(budget.charge(static_cast<std::size_t>(got)));
    VELMOR_TRY(sink(std::string_view(chunk.data(), static_cast<std::size_t>(got))));
  }
}

Result<std::string> ZipArchive::read(std::string_view name, ExpansionBudget& budget) const {
  std::string bytes;
  auto done = stream(name, budget, [&](std::string_view chunk) {
    bytes += chunk;
    return ok_status();
  });
  if (!done.ok()) return std::move(done).error();
  return bytes;
}

}  // namespace velmor::workbook
