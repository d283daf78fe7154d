#pragma once
// The user's home directory, as the operating system names it.

#include <filesystem>
#include <optional>

namespace velmor {

// $HOME when set and not empty, else the password database's entry for the current user; none when neither names one.
std::optional<std::filesystem::path> home_dir();

}  // namespace velmor
