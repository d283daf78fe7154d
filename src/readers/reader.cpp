#include "readers/reader.hpp"

namespace velmor::readers {

namespace {

template <typename... R>
constexpr bool all_readers(std::variant<R...>*) {
  return (ReadToDataFrames<R> && ...);
}
static_assert(all_readers(static_cast<ReaderConfig*>(nullptr)));

// Formats whose readers are not part of this build yet: choosing one is a clear error, never a crash.
Error not_yet(const char* format) { return Error::format("{} files can't be read yet", format); }

}  // namespace

Result<NamedFrames> read(const ReaderConfig& reader, ReaderInput input) {
  return std::visit([&](const auto& r) { return r.read(std::move(input)); }, reader);
}

Result<NamedFrames> SqliteToDataFrames::read(ReaderInput) const { return not_yet("SQLite"); }

}  // namespace velmor::readers
