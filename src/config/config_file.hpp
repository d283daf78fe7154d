#pragma once
// config.toml: where it lives, how it is read into an AppConfig and how the settings are written back.

#include <filesystem>
#include <string>
#include <string_view>

#include "config/app_config.hpp"
#include "util/error.hpp"

namespace velmor {

// ~/.config/velmor/config.toml; "Home dir not found" when the system names no home directory. Creates nothing.
Result<std::filesystem::path> config_path();

// Parses a TOML text and reads it with read_config.
Result<AppConfig> read_config_text(std::string_view text);

// Reads the whole file (it must be UTF-8), parses it and reads it with read_config.
Result<AppConfig> read_config_file(const std::filesystem::path& path);

// The configuration at start-up: the defaults without a home directory or without a readable file entry, else the
// file's contents. Its errors are fatal to the caller.
Result<AppConfig> load_startup_config();

// The text save_config writes for these values, in the file's key order.
std::string config_text(const AppConfig& config);

// Writes the current settings to config.toml, creating its folder; the file is replaced whole, never torn.
Status save_config();

// Reads config.toml again and replaces the current settings; a missing file is an error here and any error leaves
// the settings unchanged.
Status reload_settings();

// The error of the external-editor action when EDITOR is absent or not valid Unicode.
Error editor_not_set_error();

}  // namespace velmor
