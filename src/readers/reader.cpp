/*
 * Hands the input to whichever reader the variant holds.
 */
#include "readers/reader.hpp"

namespace velmor::readers {

namespace {

template <typename... R>
constexpr bool all_readers(std::variant<R...>*) {
  return (ReadToDataFrames<R> && ...);
}
// Adding a record without a matching read to ReaderConfig fails here, at compile time.
static_assert(all_readers(static_cast<ReaderConfig*>(nullptr)));

}  // namespace

Result<NamedFrames> read(const ReaderConfig& reader, ReaderInput input) {
  return std::visit([&](const auto& r) { return r.read(std::move(input)); }, reader);
}

}  // namespace velmor::readers
