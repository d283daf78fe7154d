/*
 * Sends a source to the reader its options pick: standard input and files are read directly, while
 * a URL is handed to the download code, which picks the reader once the body is on disk.
 */
#include "net/load_source.hpp"

#include "readers/inferred_read.hpp"
#include "readers/reader_choice.hpp"

namespace velmor::net {

Result<readers::NamedFrames> load_source(const readers::ReaderOptions& options, const readers::Source& source,
                                         const ProgressWatcher& watch, const readers::TypeInference* inference) {
  if (std::holds_alternative<readers::source::Stdin>(source))
    return readers::read_maybe_inferred(readers::reader_for_path(options, ""), readers::input::Stdin{}, inference);
  if (const auto* file = std::get_if<readers::source::File>(&source))
    return readers::read_maybe_inferred(readers::reader_for_path(options, file->path), readers::input::File{file->path},
                                        inference);
  // std::get throws for a different alternative, so a new kind of source needs its own branch
  // above.
  return load_url_source(options, std::get<readers::source::Remote>(source).url, watch, inference);
}

}  // namespace velmor::net
