#pragma once
// Where the engine writes the data that does not fit its memory: a folder of this process only, in the cache
// folder's tmp/ (util/private_folder.hpp), with files that only the user can read. Processes never share a spill
// file, and the folder goes with the process. When no such folder can be made safely the engine spills nowhere.

#include <filesystem>
#include <optional>

#include "util/error.hpp"

namespace velmor::engine {

// The folder once the engine has made it (when it first spills, or for a memory budget); none before, and when it
// spills nowhere. Opens the engine.
std::optional<std::filesystem::path> spill_folder();

// Why the engine spills nowhere, as a text for the user; none when it has a folder. Opens the engine.
std::optional<Error> spill_folder_problem();

}  // namespace velmor::engine
