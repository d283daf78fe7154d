/*
 * Runs a writer's produce function against a file or the clipboard and completes the target after
 * it succeeds. Two small sinks give both cases the same interface: one forwards bytes to a file
 * replacement, the other collects them in memory.
 */
#include "writers/export_target.hpp"

#include <string>

#include "util/file_io.hpp"
#include "util/special_files.hpp"
#include "writers/clipboard.hpp"

namespace velmor::writers {

namespace {

class FileSink final : public engine::ByteSink {
public:
  explicit FileSink(FileReplacement& file) : file_(file) {}
  Status write(std::string_view bytes) override { return file_.write(bytes); }

private:
  FileReplacement& file_;
};

class BufferSink final : public engine::ByteSink {
public:
  Status write(std::string_view bytes) override {
    bytes_.append(bytes);
    return ok_status();
  }
  const std::string& bytes() const { return bytes_; }

private:
  std::string bytes_;
};

}  // namespace

Status export_to(ExportTarget target, const std::function<Status(engine::ByteSink& out)>& produce) {
  if (std::holds_alternative<ExportTarget::Clipboard>(target.kind)) {
    BufferSink buffer;
    VELMOR_TRY(produce(buffer));
    copy_to_clipboard(buffer.bytes());
    return ok_status();
  }
  const auto& path = std::get<ExportTarget::File>(target.kind).path;
  // Exports run on the main thread: a FIFO without a reader would freeze it, a device swallow the output.
  VELMOR_TRY(refuse_special_file(path));
  auto file = FileReplacement::open(path);
  if (!file.ok()) return std::move(file).error();
  FileSink sink(*file);
  // A failure returns here, before the commit, so the existing file is not replaced.
  VELMOR_TRY(produce(sink));
  return file->commit();
}

}  // namespace velmor::writers
