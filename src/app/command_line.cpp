/*
 * Defines the program's command line with CLI11 and turns an argument list into either Args or an
 * exit status with its output texts. The arguments are first normalised, then parsed, then checked
 * for a help subcommand, and only then read into Args. Errors from the parser and from reading the
 * values take the same route to status 2. Up to that point all output is collected in strings;
 * parse_args alone writes it and ends the process.
 */
#include "app/command_line.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "config/cli_support.hpp"
#include "config/value_parsers.hpp"
#include "ctl/command_line.hpp"
#include "readers/reader_options.hpp"

namespace velmor {
namespace {

using cli::Matches;
using readers::InferType;
using readers::input_format_from_name;
using readers::input_format_names;
using readers::parse_infer_types;

// Names the root command and starts each help path; make_usage looks for this prefix to put the
// executable's name in its place.
constexpr const char* kProgramName = "velmor";
constexpr const char* kExecutableName = "zv";
constexpr const char* kVersion = "0.16.0";
constexpr const char* kAbout =
    "A lightweight TUI application to view and query tabular data files, such as CSV, TSV, and parquet.";

// Help in the style of the rest of the program: "[default: ...]" and "[possible values: ...]" after the help text,
// the executable's name in usage lines, and a command's long description in place of its short one.
class HelpFormatter : public CLI::Formatter {
public:
  // The footer of a command serves as the store for its long description, so it is printed here,
  // at the top, when there is one.
  std::string make_description(const CLI::App* app) const override {
    std::string text = app->get_footer().empty() ? app->get_description() : app->get_footer();
    return text.empty() ? std::string() : text + "\n\n";
  }

  // Empty because make_description has already printed the footer; otherwise the text would appear
  // twice.
  std::string make_footer(const CLI::App*) const override { return std::string(); }

  // Only the leading program name is exchanged: "velmor ctl" becomes "zv ctl". A name with another
  // beginning is kept.
  std::string make_usage(const CLI::App* app, std::string name) const override {
    const std::string program = kProgramName;
    if (name.compare(0, program.size(), program) == 0) name = kExecutableName + name.substr(program.size());
    return CLI::Formatter::make_usage(app, name);
  }

  // A flag shows nothing after its name, and a positional leaves out the value name. An option
  // with an open-ended number of values gets " ..." after it.
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_expected_max() == 0) return std::string();  // a flag
    std::string out = opt->get_positional() ? std::string() : " " + value_name(*opt);
    if (opt->get_expected_max() == CLI::detail::expected_max_vector_size) out += " ...";
    if (opt->get_required()) out += " (required)";
    return out;
  }

  std::string make_option_desc(const CLI::Option* opt) const override {
    std::string out = opt->get_description();
    std::string values = possible_values(*opt);
    if (!values.empty()) out += " [possible values: " + values + "]";
    // A default is shown only if it was captured at definition and has a text.
    if (opt->get_always_capture_default() && !opt->get_default_str().empty())
      out += " [default: " + opt->get_default_str() + "]";
    return out;
  }

private:
  // CLI11 appends the description of a member check as ":{a,b,c}" to the value name.
  static std::string value_name(const CLI::Option& opt) {
    // "FORMAT:{a,b}" is cut to "FORMAT"; without ":{" find returns npos and the whole name is
    // kept.
    std::string full = opt.get_type_name();
    return full.substr(0, full.find(":{"));
  }
  // For "FORMAT:{a,b}", 12 characters long, open is 6, so the slice starts at 8, takes 12 - 6 - 3
  // = 3 characters, "a,b", and comes out as "a, b".
  static std::string possible_values(const CLI::Option& opt) {
    std::string full = opt.get_type_name();
    std::size_t open = full.find(":{");
    // The closing brace has to be the last character, because the slice below drops exactly one
    // from the end.
    if (open == std::string::npos || full.back() != '}') return std::string();
    std::string inner = full.substr(open + 2, full.size() - open - 3);
    std::string out;
    for (char c : inner) out += c == ',' ? std::string(", ") : std::string(1, c);
    return out;
  }
};

// Built once and shared by every later definition, like the other default texts.
const std::string& infer_types_default_text() {
  // Static because the option definitions are given a pointer to this text.
  static const std::string text = readers::infer_types_text({InferType::Int, InferType::Float});
  return text;
}

// The names --format accepts come from the readers' own list, the same source that
// args_from_matches uses to turn a name back into a format.
std::vector<std::string> format_names() {
  std::vector<std::string> names;
  for (std::string_view name : input_format_names()) names.emplace_back(name);
  return names;
}

// Every command with subcommands also gets the parser's "help" subcommand.
void add_help_subcommands(CLI::App& app) {
  // With an empty filter this lists the subcommands that are defined; called without an argument,
  // get_subcommands lists those chosen in the parse. A command without any returns here, which
  // ends the recursion.
  auto subs = app.get_subcommands({});
  if (subs.empty()) return;
  for (CLI::App* sub : subs) add_help_subcommands(*sub);
  CLI::App* help = app.add_subcommand("help", "Print this message or the help of the given subcommand(s)");
  // Required, so that the names after "help" are taken as its values and not as the subcommands they name; the
  // parse outcome treats a bare "help" as a request for the help of its parent.
  cli::add_text(*help, "COMMAND", "COMMAND", "Print help for the subcommand(s)")
      ->expected(1, CLI::detail::expected_max_vector_size)
      ->allow_extra_args(true)
      ->required();
}

// The chosen subcommands from the root down.
std::vector<const CLI::App*> chosen_chain(const CLI::App& root) {
  // Entry 0 is the root, so the chain is never empty. At each level the first chosen subcommand is
  // followed: "zv ctl" gives the root and ctl.
  std::vector<const CLI::App*> chain{&root};
  while (!chain.back()->get_subcommands().empty()) chain.push_back(chain.back()->get_subcommands().front());
  return chain;
}

std::string help_of(const CLI::App& app, const std::string& path) {
  return app.get_formatter()->make_help(&app, path, CLI::AppFormatMode::Normal);
}

// The help of the command named by `names` below the root, from a fresh definition; none when a name is unknown.
std::optional<std::string> help_of_path(const std::vector<std::string>& names) {
  // `app` points into this definition, which must live until the help text has been built.
  auto fresh = args_command();
  const CLI::App* app = fresh.get();
  // With no names the loop is skipped and the root's help is returned. With "ctl" the path becomes
  // "velmor ctl", which the formatter shows as "zv ctl".
  std::string path = kProgramName;
  for (const auto& name : names) {
    const CLI::App* next = nullptr;
    // "help" is not accepted as a name, so asking for the help of "help" finds nothing.
    for (const CLI::App* sub : app->get_subcommands({}))
      if (sub->get_name() == name && name != "help") next = sub;
    if (!next) return std::nullopt;
    app = next;
    path += " " + name;
  }
  return help_of(*app, path);
}

// Starts at 1 to leave out the root, and `count` is an exclusive end in the chain, root included.
std::vector<std::string> names_of(const std::vector<const CLI::App*>& chain, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i < count; ++i) names.push_back(chain[i]->get_name());
  return names;
}

// A chosen "help" subcommand: the help of the command it names, below its parent, on standard output.
std::optional<CommandLineExit> help_request(const CLI::App& command) {
  auto chain = chosen_chain(command);
  for (std::size_t i = 1; i < chain.size(); ++i) {
    if (chain[i]->get_name() != "help") continue;
    // The names above "help" come first, then the typed ones: "ctl help x" asks for the help of
    // "ctl x", and a bare "help" for that of its parent.
    std::vector<std::string> names = names_of(chain, i);
    const auto& typed = chain[i]->get_option("COMMAND")->results();
    names.insert(names.end(), typed.begin(), typed.end());
    if (auto help = help_of_path(names)) return CommandLineExit{0, *help, ""};
    std::ostringstream out, err;
    // This ExtrasError joins its list from back to front, so the names are passed reversed to
    // appear in the order typed.
    command.exit(CLI::ExtrasError(std::vector<std::string>(typed.rbegin(), typed.rend())), out, err);
    return CommandLineExit{2, out.str(), err.str()};
  }
  return std::nullopt;
}

// The code that CLI11's exit returns is dropped: each failure ends with status 2, whatever its
// kind.
CommandLineExit failure(const CLI::App& app, const CLI::Error& error) {
  std::ostringstream out, err;
  app.exit(error, out, err);
  return CommandLineExit{2, out.str(), err.str()};
}

// Lets errors found while reading the values be printed like the parser's own. Returning by value
// cuts the derived types down to CLI::Error, which still holds the name, message and exit code
// that exit needs.
CLI::Error as_parser_error(const CommandLineError& e) {
  switch (e.kind) {
    case CommandLineError::Kind::MissingRequiredArgument:
      return CLI::RequiredError(e.message, CLI::ExitCodes::RequiredError);
    case CommandLineError::Kind::MissingSubcommand: return CLI::RequiredError(e.message, CLI::ExitCodes::RequiredError);
    case CommandLineError::Kind::InvalidSubcommand: return CLI::ExtrasError(e.message, CLI::ExitCodes::ExtrasError);
  }
  return CLI::ParseError(e.message, CLI::ExitCodes::BaseClass);
}

// Long names are stored without dashes, so these are put back to match the typed form. The list
// covers the whole tree: a name that is a flag in one command is refused with "=value" under every
// command.
void collect_flag_names(const CLI::App& app, std::vector<std::string>& names) {
  for (const CLI::Option* opt : app.get_options())
    if (opt->get_expected_max() == 0)
      for (const auto& name : opt->get_lnames()) names.push_back("--" + name);
  for (const CLI::App* sub : app.get_subcommands({})) collect_flag_names(*sub, names);
}

// Two forms CLI11 reads differently from the program's rules: "--flag=value" is refused (a flag takes no value),
// and "--option=" gives the option the empty value instead of taking the next argument.
std::variant<std::vector<std::string>, CLI::Error> normalised_arguments(const CLI::App& app,
                                                                        const std::vector<std::string>& argv) {
  std::vector<std::string> flags;
  collect_flag_names(app, flags);
  std::vector<std::string> out;
  bool options_end = false;
  // Starts at 1 because argv[0] is the program itself.
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--") options_end = true;
    std::size_t eq = arg.find('=');
    // Passed on unchanged are "--" and all that follows it, arguments that do not start with "--",
    // such as "-f=csv", and long options without "=".
    if (options_end || arg.rfind("--", 0) != 0 || eq == std::string::npos) {
      out.push_back(arg);
      continue;
    }
    std::string name = arg.substr(0, eq);
    // "--no-header=1" stops here with an error, before anything has been parsed.
    for (const auto& flag : flags)
      if (flag == name) return CLI::ArgumentMismatch::FlagOverride(name);
    // "--widths=" becomes the two arguments "--widths" and an empty one, while "--format=csv" goes
    // on in one piece.
    if (eq + 1 == arg.size()) {
      out.push_back(name);
      out.emplace_back();
    } else {
      out.push_back(arg);
    }
  }
  return out;
}

}  // namespace

CLI::App& define_args(CLI::App& command) {
  CLI::App* ctl = command.add_subcommand("ctl", "");
  // Exactly one subcommand is needed. parse_command_line also reads this minimum to decide whether
  // a bare "ctl" shows its help.
  ctl->require_subcommand(1);
  ctl::define_ctl_commands(*ctl);
  cli::add_text(command, "SOURCES", "SOURCES", "Path(s) to the file(s) to be opened.")
      ->expected(1, CLI::detail::expected_max_vector_size)
      ->allow_extra_args(true);
  // TakeAll keeps the values of every occurrence when the option is repeated.
  cli::add_text(command, "--multiparts", "MULTIPARTS", "Paths to be opened and concatenated vertically.")
      ->expected(1, CLI::detail::expected_max_vector_size)
      ->allow_extra_args(true)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  command
      .add_option("-f,--format",
                  "Specifies the input format. By default, the format is selected based on the file "
                  "extension")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(format_names()));
  cli::add_text(command, "--sqlite-key", "SQLITE_KEY", "Sets the key for sqlite (if required)");
  cli::add_flag(command, "--no-header", "Specifies if the input does not contain a header row.");
  cli::add_flag(command, "--ignore-errors", "Ignores parsing errors while loading.");
  // An option declared with a parser here is read with the same parser in args_from_matches, so a
  // change of parser has to be made in both places.
  cli::add_value(command, "--separator", "SEPARATOR",
                 "Character used as the field separator or delimiter while loading DSV files.", parse_char,
                 &cli::comma_text());
  cli::add_value(command, "--quote-char", "QUOTE_CHAR", "Character used to quote fields while loading DSV files.",
                 parse_char, &cli::double_quote_text());
  cli::add_text(command, "--widths", "WIDTHS",
                "A comma-separated list of widths, which specifies the column widths for FWF files.",
                &cli::empty_text());
  cli::add_value(command, "--separator-length", "SEPARATOR_LENGTH", "Specifies the separator length for FWF files.",
                 parse_unsigned, &cli::one_text());
  cli::add_flag(command, "--no-flexible-width", "Sets strict column width restrictions for FWF files.");
  cli::add_flag(command, "--truncate-ragged-lines", "Truncate ragged lines while reading the file.");
  cli::add_value(command, "--infer-types", "INFER_TYPES", "Specifies the types to infer for text-based files.",
                 parse_infer_types, &infer_types_default_text());
  cli::add_flag(command, "--no-type-inference", "Disables type inference");
  // Has no default text and is therefore read with optional in args_from_matches; the options
  // above that carry a default are read with required.
  cli::add_value(command, "--max-rows", "MAX_ROWS",
                 "Limits the number of rows read from the input. Applies to CSV/DSV/TSV, Parquet, JSON, JSON Lines, "
                 "Arrow, and Avro files.",
                 parse_unsigned);
  command.description(kAbout);
  command.set_version_flag("-V,--version", std::string(kProgramName) + " " + kVersion);
  return command;
}

std::unique_ptr<CLI::App> args_command() {
  auto command = std::make_unique<CLI::App>("", kProgramName);
  // Subcommands copy the formatter of their parent when they are made.
  command->formatter(std::make_shared<HelpFormatter>());
  define_args(*command);
  // Has to follow define_args, because it walks the subcommands that exist at this moment; one
  // added later would get no "help".
  add_help_subcommands(*command);
  return command;
}

Extracted<Args> args_from_matches(const CLI::App& matches) {
  Args args;
  // Without a filter these are the subcommands chosen on the command line, so args.ctl stays empty
  // unless "ctl" was typed.
  for (const CLI::App* sub : matches.get_subcommands()) {
    if (sub->get_name() != "ctl") continue;
    VELMOR_EXTRACT(command, ctl::ctl_command_from_matches(*sub));
    args.ctl = std::move(command);
  }
  const Matches m(matches);
  args.sources = m.all("SOURCES");
  args.multiparts = m.all("--multiparts");
  // The format keeps its initial value when the option is absent. A name that gets this far has
  // passed the membership check made at parsing.
  if (auto name = m.text("--format")) args.format = input_format_from_name(*name);
  args.sqlite_key = m.optional("--sqlite-key", cli::text_rule);
  args.max_rows = m.optional("--max-rows", parse_unsigned);
  args.no_header = m.flag("--no-header");
  args.ignore_errors = m.flag("--ignore-errors");
  VELMOR_EXTRACT(separator, m.required("--separator", parse_char));
  VELMOR_EXTRACT(quote_char, m.required("--quote-char", parse_char));
  VELMOR_EXTRACT(widths, m.required("--widths", cli::text_rule));
  VELMOR_EXTRACT(separator_length, m.required("--separator-length", parse_unsigned));
  args.separator = separator;
  args.quote_char = quote_char;
  args.widths = std::move(widths);
  args.separator_length = separator_length;
  args.no_flexible_width = m.flag("--no-flexible-width");
  args.truncate_ragged_lines = m.flag("--truncate-ragged-lines");
  VELMOR_EXTRACT(infer_types, m.required("--infer-types", parse_infer_types));
  args.infer_types = std::move(infer_types);
  // Stored next to the list of types, not merged with it; which of the two wins is not decided
  // here.
  args.no_type_inference = m.flag("--no-type-inference");
  return args;
}

CommandLineOutcome parse_command_line(const std::vector<std::string>& argv) {
  auto command = args_command();
  auto normalised = normalised_arguments(*command, argv);
  // A refused flag ends the run before CLI11 sees the arguments, so "--no-header=1 --help" gives
  // the error and not the help.
  if (auto* error = std::get_if<CLI::Error>(&normalised)) return failure(*command, *error);
  auto& arguments = std::get<std::vector<std::string>>(normalised);
  // CLI11 takes the arguments of a vector from its back, so they have to be handed over in
  // reverse.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  // CallForHelp, CallForVersion and RequiredError all derive from ParseError, so their handlers
  // must stand before the general one.
  try {
    command->parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    std::ostringstream out, err;
    command->exit(e, out, err);
    return CommandLineExit{0, out.str(), err.str()};
  } catch (const CLI::CallForVersion& e) {
    std::ostringstream out, err;
    command->exit(e, out, err);
    return CommandLineExit{0, out.str(), err.str()};
  } catch (const CLI::RequiredError& e) {
    // A bare "help" lacks its required COMMAND and lands here, so the help request has to be
    // looked for before the error is reported: "zv help" prints the root's help with status 0.
    if (auto help = help_request(*command)) return *help;
    // A command that needs a subcommand and was given nothing at all shows its help instead.
    auto chain = chosen_chain(*command);
    const CLI::App* last = chain.back();
    // "zv ctl" alone has a chain of two, a minimum of one subcommand and nothing left over, so
    // ctl's help goes to standard error with status 2. With leftover arguments the ordinary error
    // is shown.
    if (chain.size() > 1 && last->get_require_subcommand_min() > 0 && last->remaining_size() == 0)
      if (auto help = help_of_path(names_of(chain, chain.size()))) return CommandLineExit{2, "", *help};
    return failure(*command, e);
  } catch (const CLI::ParseError& e) {
    return failure(*command, e);
  }
  // "zv help ctl" parses without an error, so it has to be caught here, before the values are read
  // as if the program were to run.
  if (auto help = help_request(*command)) return *help;
  auto extracted = args_from_matches(*command);
  // These errors come from reading values after the parser had accepted the arguments. The
  // definition made for the message is a temporary that lives until failure returns.
  if (auto* error = std::get_if<CommandLineError>(&extracted)) return failure(*args_command(), as_parser_error(*error));
  return std::get<Args>(std::move(extracted));
}

// Returns only when there are arguments to run with; help, version and errors end the process
// here.
Args parse_args(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  auto outcome = parse_command_line(arguments);
  if (auto* args = std::get_if<Args>(&outcome)) return std::move(*args);
  const auto& exit = std::get<CommandLineExit>(outcome);
  std::fwrite(exit.out.data(), 1, exit.out.size(), stdout);
  std::fwrite(exit.err.data(), 1, exit.err.size(), stderr);
  // _Exit runs no destructors or exit handlers and need not flush the streams, so without these
  // two calls the text could be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(exit.status);
}

}  // namespace velmor
