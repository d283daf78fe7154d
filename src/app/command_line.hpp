#pragma once
// The viewer's command line: its definition for the parser and the extraction into Args.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/args.hpp"
#include "config/command_line_error.hpp"

namespace CLI {
class App;
}

namespace velmor {

// How the process ends instead of running: what goes to standard output and standard error, and the status.
struct CommandLineExit {
  int status = 0;
  std::string out;
  std::string err;
};

using CommandLineOutcome = std::variant<Args, CommandLineExit>;

// The command named "velmor" with every argument, the `ctl` subcommand, the about text and the version.
std::unique_ptr<CLI::App> args_command();
CLI::App& define_args(CLI::App& command);

// From the parser's matches of a definition made by args_command.
Extracted<Args> args_from_matches(const CLI::App& matches);

// Parses an argument vector whose first element is the program's path.
CommandLineOutcome parse_command_line(const std::vector<std::string>& argv);

// Parses the process's arguments; help, version and every command-line error end the process (status 0 or 2).
Args parse_args(int argc, char** argv);

}  // namespace velmor
