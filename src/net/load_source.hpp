#pragma once
// Reading a source named on the command line with the reader its options choose for it; URLs are
// downloaded first. Registration is the caller's, and so is inference unless `inference` is given.

#include "net/remote_load.hpp"
#include "readers/reader.hpp"
#include "readers/reader_options.hpp"
#include "readers/source.hpp"
#include "readers/type_inference.hpp"

namespace velmor::net {

// `watch` follows the download of a URL source (net/remote_load.hpp).
Result<readers::NamedFrames> load_source(const readers::ReaderOptions& options, const readers::Source& source,
                                         const ProgressWatcher& watch = {},
                                         const readers::TypeInference* inference = nullptr);

}  // namespace velmor::net
