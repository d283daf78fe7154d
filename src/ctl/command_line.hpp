#pragma once
// The `zv ctl` command family: its definitions for the command-line parser and the extraction of a CtlCommand.

#include "config/command_line_error.hpp"
#include "ctl/command.hpp"

namespace CLI {
class App;
}

namespace velmor::ctl {

// Each takes a definition under construction and returns it with its additions.
CLI::App& define_ctl_commands(CLI::App& ctl);
CLI::App& define_ctl_import_formats(CLI::App& import);
CLI::App& define_ctl_export_formats(CLI::App& exporting);
CLI::App& define_ctl_import_common(CLI::App& format);
CLI::App& define_ctl_export_common(CLI::App& format);

// From the matches of the "ctl" subcommand.
Extracted<CtlCommand> ctl_command_from_matches(const CLI::App& ctl);

}  // namespace velmor::ctl
