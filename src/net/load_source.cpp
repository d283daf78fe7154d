#include "net/load_source.hpp"

#include "net/remote_load.hpp"
#include "readers/inferred_read.hpp"
#include "readers/reader_choice.hpp"

namespace velmor::net {

namespace {

Result<readers::NamedFrames> read_local(const readers::ReaderConfig& reader, readers::ReaderInput input,
                                        const readers::TypeInference* inference) {
  if (inference) return readers::read_inferred(reader, std::move(input), *inference);
  return readers::read(reader, std::move(input));
}

}  // namespace

Result<readers::NamedFrames> load_source(const Args& args, const readers::Source& source,
                                         const readers::TypeInference* inference) {
  if (std::holds_alternative<readers::source::Stdin>(source))
    return read_local(readers::reader_for_path(args, ""), readers::input::Stdin{}, inference);
  if (const auto* file = std::get_if<readers::source::File>(&source))
    return read_local(readers::reader_for_path(args, file->path), readers::input::File{file->path}, inference);
  return load_url_source(args, std::get<readers::source::Remote>(source).url, inference);
}

}  // namespace velmor::net
