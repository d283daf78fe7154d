#pragma once
// The viewer's parsed command line. Plain data: the parser that fills it is the app's command line. The readers see
// only its reader and inference parts, which it is made of.

#include <optional>
#include <string>
#include <vector>

#include "ctl/command.hpp"
#include "readers/reader_options.hpp"

namespace velmor {

struct Args : readers::ReaderOptions, readers::InferenceOptions {
  std::optional<ctl::CtlCommand> ctl;
  std::vector<std::string> sources;
  std::vector<std::string> multiparts;
};

}  // namespace velmor
