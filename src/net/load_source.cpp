#include "net/load_source.hpp"

#include "readers/reader_choice.hpp"

namespace velmor::net {

Result<readers::NamedFrames> load_source(const readers::ReaderOptions& options, const readers::Source& source,
                                         const ProgressWatcher& watch) {
  if (std::holds_alternative<readers::source::Stdin>(source))
    return readers::read(readers::reader_for_path(options, ""), readers::input::Stdin{});
  if (const auto* file = std::get_if<readers::source::File>(&source))
    return readers::read(readers::reader_for_path(options, file->path), readers::input::File{file->path});
  return load_url_source(options, std::get<readers::source::Remote>(source).url, watch);
}

}  // namespace velmor::net
