#pragma once
// An error found while the parser's matches are turned into records; it ends the process like a parser error.

#include <string>
#include <variant>

namespace velmor {

struct CommandLineError {
  enum class Kind { MissingRequiredArgument, MissingSubcommand, InvalidSubcommand };
  Kind kind;
  std::string message;

  bool operator==(const CommandLineError&) const = default;
};

template <typename T>
using Extracted = std::variant<T, CommandLineError>;

}  // namespace velmor
