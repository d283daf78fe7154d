// The extraction's own errors arise only when a definition and the extraction disagree; these tests break a
// definition on purpose to see them.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "app/command_line.hpp"

namespace velmor {
namespace {

// Parses args and returns the error that args_from_matches reports. CLI11 takes a vector of
// arguments from its back, hence the reversed copy. The parser throws on errors of its own, so a
// changed definition must still accept args for the extraction to be reached. A successful
// extraction counts as a test failure and gives a default error.
CommandLineError extraction_error(CLI::App& command, std::vector<std::string> args) {
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  command.parse(reversed);
  auto extracted = args_from_matches(command);
  if (auto* error = std::get_if<CommandLineError>(&extracted)) return *error;
  ADD_FAILURE() << "extraction succeeded";
  return {};
}

TEST(ArgsFromMatches, AnArgumentWithoutDefaultOrValueIsMissing) {
  auto command = args_command();
  command->remove_option(command->get_option("--separator"));
  command->add_option("--separator");  // declared again, without its default
  CommandLineError e = extraction_error(*command, {});
  EXPECT_EQ(e.kind, CommandLineError::Kind::MissingRequiredArgument);
  EXPECT_EQ(e.message, "the following required argument was not provided: separator");
}

TEST(ArgsFromMatches, AControlFormatOptionWithoutDefaultIsMissing) {
  auto command = args_command();
  CLI::App* csv = command->get_subcommand("ctl")->get_subcommand("import")->get_subcommand("csv");
  // The option is removed and not declared again, so the extraction asks for a name the command no
  // longer knows. The message uses the field name quote_char, not the spelling of the option.
  csv->remove_option(csv->get_option("--quote-char"));
  CommandLineError e = extraction_error(*command, {"ctl", "import", "csv", "--pid", "1", "a.csv"});
  EXPECT_EQ(e.message, "the following required argument was not provided: quote_char");
}

TEST(ArgsFromMatches, AMissingPositionalIsNamedByItsField) {
  auto command = args_command();
  CLI::App* order = command->get_subcommand("ctl")->get_subcommand("order");
  // While ORDER_BY is required, the parser itself refuses its absence. Lifting that lets the
  // missing value through to the extraction.
  order->get_option("ORDER_BY")->required(false);
  CommandLineError e = extraction_error(*command, {"ctl", "order", "--pid", "1"});
  EXPECT_EQ(e.message, "the following required argument was not provided: order_by");
}

TEST(ArgsFromMatches, ControlWithoutSubcommand) {
  auto command = args_command();
  // A minimum of 0 lets "ctl" parse alone.
  command->get_subcommand("ctl")->require_subcommand(0);
  CommandLineError e = extraction_error(*command, {"ctl"});
  EXPECT_EQ(e.kind, CommandLineError::Kind::MissingSubcommand);
  EXPECT_EQ(e.message, "a subcommand is required but one was not provided");
}

TEST(ArgsFromMatches, UnknownControlSubcommand) {
  auto command = args_command();
  // Once declared, "bogus" is accepted by the parser, but the extraction has no command to turn it
  // into.
  command->get_subcommand("ctl")->add_subcommand("bogus");
  CommandLineError e = extraction_error(*command, {"ctl", "bogus"});
  EXPECT_EQ(e.kind, CommandLineError::Kind::InvalidSubcommand);
  EXPECT_EQ(e.message, "the subcommand 'bogus' wasn't recognized");
}

TEST(ArgsFromMatches, UnknownExportFormat) {
  auto command = args_command();
  // The same one level deeper: an unknown export format gets the wording of an unknown subcommand.
  command->get_subcommand("ctl")->get_subcommand("export")->add_subcommand("xml");
  CommandLineError e = extraction_error(*command, {"ctl", "export", "xml"});
  EXPECT_EQ(e.message, "the subcommand 'xml' wasn't recognized");
}

}  // namespace
}  // namespace velmor
