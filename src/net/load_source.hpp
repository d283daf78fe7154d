#pragma once
// Reading a source named on the command line with the reader the command line chooses for it; URLs are
// downloaded first. Inference and registration are the caller's.

#include "config/args.hpp"
#include "readers/reader.hpp"
#include "readers/source.hpp"

namespace velmor::net {

Result<readers::NamedFrames> load_source(const Args& args, const readers::Source& source);

}  // namespace velmor::net
