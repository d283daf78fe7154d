#pragma once
// The reader of a parsed config.toml. Includes toml++: only the configuration code and its tests need it.

#include <toml++/toml.h>

#include "config/app_config.hpp"
#include "util/error.hpp"

namespace velmor {

// Unknown keys are skipped; a value of the wrong kind or range fails with a text that names the key path.
Result<AppConfig> read_config(const toml::table& document);

}  // namespace velmor
