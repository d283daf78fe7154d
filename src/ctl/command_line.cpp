/*
 * Declares the `zv ctl` subcommands on a CLI::App and, after parsing, turns the matches into a
 * CtlCommand. The define functions build the tree of commands, formats and options;
 * ctl_command_from_matches walks down the same tree, picking the chosen subcommand and reading its
 * options by name. Both halves are tied together by strings and value rules alone, so a new or
 * renamed command, format or option must be changed in its definition, in the list of names and in
 * the branch that reads it. The define half has to run before parsing, the extraction after it.
 */
#include "ctl/command_line.hpp"

#include <functional>
#include <string>

#include "config/cli_support.hpp"

namespace velmor::ctl {
namespace {

using cli::Matches;

// Shared by the commands that point the user to `zv ctl ps`; sql and the import formats use a
// shorter text.
const std::string kTargetPidHelp = "Process ID of the target velmor instance (see `zv ctl ps`)";

// The rule given here is the one the extraction names again when it reads --pid. If the two
// differed, a value accepted at parsing could be refused or read differently later.
void add_pid(CLI::App& app, const std::string& help) {
  cli::add_value(app, "--pid", "PID", help, parse_pid)->required();
}

// The comma is the default text, so the extraction can ask for the separator as a required value
// even when the user typed none.
void add_separator(CLI::App& app) {
  cli::add_value(app, "--separator", "SEPARATOR", "Character used as the field separator or delimiter.", parse_char,
                 &cli::comma_text());
}
// Defaults to a double quote, again so that reading it as required succeeds without the option.
void add_quote_char(CLI::App& app) {
  cli::add_value(app, "--quote-char", "QUOTE_CHAR", "Character used to quote fields.", parse_char,
                 &cli::double_quote_text());
}
// Has no default, so it is read as an optional and an absent limit stays distinguishable from a
// number.
void add_max_rows(CLI::App& app) {
  cli::add_value(app, "--max-rows", "MAX_ROWS", "Limits the number of rows read from the input.", parse_unsigned);
}
void add_ignore_errors(CLI::App& app) {
  cli::add_flag(app, "--ignore-errors", "Ignores parsing errors while loading.");
}

// The parent owns the new subcommand, so the returned reference is valid as long as the parent is.
CLI::App& add_command(CLI::App& parent, const std::string& name, const std::string& about,
                      const std::string& long_about = "") {
  CLI::App* sub = parent.add_subcommand(name, about);
  // The full help shows the long description in place of the short one (see the help formatter).
  if (!long_about.empty()) sub->footer(long_about);
  // Returned by reference so that callers can add options to it directly or pass it on in one
  // expression.
  return *sub;
}

// These long texts begin with the short description again because the full help shows them in its
// place.
const char* const kSchemaAbout =
    "Print the tables loaded in another velmor instance as JSON.\n\n"
    "For each table, the output includes its origin, row and column counts, null count and estimated size, and per "
    "column the data type, null count, and minimum and maximum values. Use `zv ctl ps` to find the process ID.";
const char* const kTabsAbout =
    "Print the open tabs of another velmor instance as JSON.\n\n"
    "For each tab, the output lists its stack of tables, from the original table to the current view. Each table "
    "includes its columns and data types, the first visible row, the number of rows on screen, and the step that "
    "produced it (e.g. a query or filter). Use `zv ctl ps` to find the process ID.";
// The numbering promised here holds because the typed index goes into the request unchanged, with
// no shift by one along the way.
const char* const kTabSwitchAbout =
    "Switch the selected tab of another velmor instance.\n\n"
    "Tabs are numbered from 0, in the order `zv ctl tabs` lists them. Use `zv ctl ps` to find the process ID.";
const char* const kRmTabAbout =
    "Close a tab of another velmor instance.\n\n"
    "Tabs are numbered from 0, in the order `zv ctl tabs` lists them. Unlike closing a tab from the instance itself, "
    "the last remaining tab can also be closed, which leaves the instance open with no tabs. Use `zv ctl ps` to find "
    "the process ID.";
const char* const kRowSelectAbout =
    "Select a row in the current table of another velmor instance.\n\n"
    "Moves the cursor of the selected tab's current table to the given row, scrolling it into view. Rows are numbered "
    "from 0, so the first row is 0 (unlike the go-to-line popup, which starts at 1). Use `zv ctl ps` to find the "
    "process ID.";
// The defaults described here are chosen by the target: an option left out is sent as absent, not
// as a number filled in by the client.
const char* const kRowsAbout =
    "Print rows of the current table of another velmor instance as JSON.\n\n"
    "By default, prints the rows currently on screen in the selected tab's current table (the view after any filter, "
    "selection or ordering). Use --offset and --count to read other rows. Rows are numbered from 0. The output "
    "includes `offset` (the first row returned), `total` (the number of rows in the table) and `rows` (one object per "
    "row, keyed by column name). Use `zv ctl ps` to find the process ID.";
// The example puts the condition in quotes because it is one positional argument; without them the
// shell would split it and treat > as a redirection.
const char* const kFilterAbout =
    "Filter the current table of another velmor instance.\n\n"
    "Works like the inline filter: the condition is used as the WHERE clause of `SELECT * FROM _ WHERE <FILTER>` on "
    "the selected tab's current table, and the result is added as a new view on that tab, e.g.\n\n"
    "  zv ctl filter --pid 1234 \"price > 5000000 AND bedrooms >= 3\"\n\n"
    "Use `zv ctl ps` to find the process ID.";
const char* const kSelectAbout =
    "Select columns from the current table of another velmor instance.\n\n"
    "Works like the inline column selection: the columns are used as the select list of `SELECT <COLUMNS> FROM _` on "
    "the selected tab's current table, and the result is added as a new view on that tab. Expressions and aliases "
    "are allowed, e.g.\n\n"
    "  zv ctl select --pid 1234 \"price, area, price / area AS price_per_area\"\n\n"
    "Use `zv ctl ps` to find the process ID.";
const char* const kOrderAbout =
    "Sort the current table of another velmor instance.\n\n"
    "Works like the inline ordering: the columns are used as the ORDER BY clause of `SELECT * FROM _ ORDER BY "
    "<ORDER_BY>` on the selected tab's current table, and the result is added as a new view on that tab. Add DESC to "
    "sort a column in descending order, e.g.\n\n"
    "  zv ctl order --pid 1234 \"price DESC, area\"\n\n"
    "Use `zv ctl ps` to find the process ID.";
const char* const kImportAbout =
    "Load a file into another velmor instance as a new table.\n\n"
    "Choose the file format as a subcommand, then pass the target instance's process ID and the file's path or URL, "
    "e.g.\n\n"
    "  zv ctl import csv --pid 1234 data.csv --separator ';'\n\n"
    "Run `zv ctl import <FORMAT> --help` to see the options for each format, and `zv ctl ps` to find the process ID.";
// The sentence on relative paths describes what ctl_request does with an export path, so the two
// must change together.
const char* const kExportAbout =
    "Save the current table of another velmor instance to a file.\n\n"
    "Writes the selected tab's current table, including any filter, ordering or column selection applied to it. "
    "Choose the file format as a subcommand, then pass the target instance's process ID and the output path, e.g.\n\n"
    "  zv ctl export csv --pid 1234 out.csv --separator ';'\n\n"
    "Relative paths are resolved against the current directory of this command, not the target instance. Run `zv ctl "
    "export <FORMAT> --help` to see the options for each format, and `zv ctl ps` to find the process ID.";

// Commands and format groups that require a subcommand show their help when given nothing.
void require_format(CLI::App& app) { app.require_subcommand(1); }

}  // namespace

// The names "--pid" and "SOURCE" are the keys by which import_common reads the values back. The
// same app is returned so that calls can be chained.
CLI::App& define_ctl_import_common(CLI::App& format) {
  add_pid(format, "Process ID");
  cli::add_text(format, "SOURCE", "SOURCE", "Path or URL of the file to be imported.")->required();
  return format;
}

// The counterpart for export, read back by export_common under "--pid" and "PATH".
CLI::App& define_ctl_export_common(CLI::App& format) {
  add_pid(format, kTargetPidHelp);
  cli::add_text(format, "PATH", "PATH", "Path of the file to write.")->required();
  return format;
}

// Adds one subcommand per file format. Each name must also be in the list of import_format_from,
// or a format that parses would be rejected at extraction.
CLI::App& define_ctl_import_formats(CLI::App& import) {
  // Gives each format the pid and source before its own options, so that no format can be added
  // without them.
  auto format = [&](const std::string& name, const std::string& about) -> CLI::App& {
    CLI::App& sub = add_command(import, name, about);
    define_ctl_import_common(sub);
    return sub;
  };
  CLI::App& csv = format("csv", "Import a CSV/DSV file into another velmor instance");
  add_separator(csv);
  add_quote_char(csv);
  cli::add_flag(csv, "--no-header", "Specifies if the input does not contain a header row.");
  add_ignore_errors(csv);
  cli::add_flag(csv, "--truncate-ragged-lines", "Truncate ragged lines while reading the file.");
  add_max_rows(csv);
  // Parquet has the row limit as its single extra option, so the new subcommand is passed straight
  // on.
  add_max_rows(format("parquet", "Import a Parquet file into another velmor instance"));
  // JSON and JSON Lines take the same options, so one pass of the loop defines each and they
  // cannot drift apart.
  for (auto [name, about] : {std::pair{"json", "Import a JSON file into another velmor instance"},
                             std::pair{"jsonl", "Import a JSON Lines file into another velmor instance"}}) {
    CLI::App& sub = format(name, about);
    add_ignore_errors(sub);
    add_max_rows(sub);
  }
  add_max_rows(format("arrow", "Import an Arrow IPC file into another velmor instance"));
  add_max_rows(format("avro", "Import an Avro file into another velmor instance"));
  CLI::App& fwf = format("fwf", "Import a fixed-width (FWF) file into another velmor instance");
  // The empty text is the default, which lets the extraction read the widths as required although
  // the user may leave them out.
  cli::add_text(fwf, "--widths", "WIDTHS", "A comma-separated list of widths, which specifies the column widths.",
                &cli::empty_text());
  // The default of one matches the initial value of separator_length in the Fwf struct.
  cli::add_value(fwf, "--separator-length", "SEPARATOR_LENGTH", "Specifies the separator length.", parse_unsigned,
                 &cli::one_text());
  cli::add_flag(fwf, "--no-flexible-width", "Sets strict column width restrictions.");
  cli::add_flag(fwf, "--no-header", "Specifies if the input does not contain a header row.");
  CLI::App& sqlite = format("sqlite", "Import a SQLite database into another velmor instance");
  // No default is given, so a missing key arrives as an empty optional and not as an empty text.
  cli::add_text(sqlite, "--sqlite-key", "SQLITE_KEY", "Sets the key for sqlite (if required)");
  // This format and the three after it need nothing beyond the pid and the source.
  format("excel", "Import an Excel workbook into another velmor instance");
  format("logfmt", "Import a logfmt file into another velmor instance");
  format("html", "Import tables from an HTML file into another velmor instance");
  format("markdown", "Import tables from a Markdown file into another velmor instance");
  return import;
}

// Same scheme as for import: each name here must be known to export_format_from.
CLI::App& define_ctl_export_formats(CLI::App& exporting) {
  auto format = [&](const std::string& name, const std::string& about) -> CLI::App& {
    CLI::App& sub = add_command(exporting, name, about);
    define_ctl_export_common(sub);
    return sub;
  };
  CLI::App& csv = format("csv", "Save as a CSV/DSV file");
  add_separator(csv);
  add_quote_char(csv);
  cli::add_flag(csv, "--no-header", "Do not write a header row.");
  // Tab-separated output offers the quote character and the header flag but no separator.
  CLI::App& tsv = format("tsv", "Save as a TSV file");
  add_quote_char(tsv);
  cli::add_flag(tsv, "--no-header", "Do not write a header row.");
  // The formats from here on take nothing beyond the pid and the path.
  format("json", "Save as a JSON file");
  format("jsonl", "Save as a JSON Lines file");
  format("parquet", "Save as a Parquet file");
  format("arrow", "Save as an Arrow IPC file");
  format("avro", "Save as an Avro file");
  format("markdown", "Save as a Markdown table");
  return exporting;
}

// Builds the whole `zv ctl` tree on the given app. The names must agree with the list in
// ctl_command_from_matches and with the comparisons in command_from.
CLI::App& define_ctl_commands(CLI::App& ctl) {
  // The one command without a pid, since finding the pids is its purpose.
  add_command(ctl, "ps", "List running velmor instances");
  CLI::App& sql = add_command(ctl, "sql", "Open a new tab in another velmor instance with a SQL query");
  add_pid(sql, "Process ID");
  cli::add_text(sql, "QUERY", "QUERY", "Query")->required();
  // Commands with no further options pass the new subcommand straight to add_pid.
  add_pid(add_command(ctl, "schema", "Print the tables loaded in another velmor instance as JSON", kSchemaAbout),
          kTargetPidHelp);
  add_pid(add_command(ctl, "tabs", "Print the open tabs of another velmor instance as JSON", kTabsAbout),
          kTargetPidHelp);
  CLI::App& tab_switch =
      add_command(ctl, "tab-switch", "Switch the selected tab of another velmor instance", kTabSwitchAbout);
  add_pid(tab_switch, kTargetPidHelp);
  // Required and without a default, so a forgotten index is refused instead of closing or
  // selecting tab 0.
  cli::add_value(tab_switch, "--tab-idx", "TAB_IDX", "Index of the tab to select, starting from 0", parse_unsigned)
      ->required();
  CLI::App& rm_tab = add_command(ctl, "rm-tab", "Close a tab of another velmor instance", kRmTabAbout);
  add_pid(rm_tab, kTargetPidHelp);
  cli::add_value(rm_tab, "--tab-idx", "TAB_IDX", "Index of the tab to close, starting from 0", parse_unsigned)
      ->required();
  CLI::App& row_select =
      add_command(ctl, "row-select", "Select a row in the current table of another velmor instance", kRowSelectAbout);
  add_pid(row_select, kTargetPidHelp);
  cli::add_value(row_select, "--row-idx", "ROW_IDX", "Index of the row to select, starting from 0", parse_unsigned)
      ->required();
  CLI::App& rows =
      add_command(ctl, "rows", "Print rows of the current table of another velmor instance as JSON", kRowsAbout);
  add_pid(rows, kTargetPidHelp);
  // The default is written into the help by hand because it depends on the target's screen and
  // cannot be given to the parser as a value.
  cli::add_value(rows, "--offset", "OFFSET",
                 "Index of the first row to print, starting from 0 [default: first row on screen]", parse_unsigned);
  cli::add_value(rows, "--count", "COUNT", "Number of rows to print [default: number of rows on screen]",
                 parse_unsigned);
  CLI::App& filter = add_command(ctl, "filter", "Filter the current table of another velmor instance", kFilterAbout);
  add_pid(filter, kTargetPidHelp);
  cli::add_text(filter, "FILTER", "FILTER", "SQL condition to filter rows by (the WHERE clause)")->required();
  CLI::App& select =
      add_command(ctl, "select", "Select columns from the current table of another velmor instance", kSelectAbout);
  add_pid(select, kTargetPidHelp);
  cli::add_text(select, "COLUMNS", "COLUMNS", "Comma-separated columns or expressions to select")->required();
  CLI::App& order = add_command(ctl, "order", "Sort the current table of another velmor instance", kOrderAbout);
  add_pid(order, kTargetPidHelp);
  cli::add_text(order, "ORDER_BY", "ORDER_BY", "Comma-separated columns to sort by (the ORDER BY clause)")->required();
  // The pid is not added to the group itself but to each format under it, so it is typed after the
  // format, as in `zv ctl import csv --pid 1234 data.csv`.
  CLI::App& import =
      add_command(ctl, "import", "Load a file into another velmor instance as a new table", kImportAbout);
  // Without this, `zv ctl import` alone would parse and leave no format for the extraction to
  // find.
  require_format(import);
  define_ctl_import_formats(import);
  CLI::App& exporting =
      add_command(ctl, "export", "Save the current table of another velmor instance to a file", kExportAbout);
  require_format(exporting);
  define_ctl_export_formats(exporting);
  return ctl;
}

namespace {

// The one subcommand the matches chose, or the error the parser would have raised for its absence.
Extracted<const CLI::App*> chosen_subcommand(const CLI::App& app, const std::vector<std::string>& names) {
  // After parsing, this call returns the subcommands that were given, not all those defined; the
  // order is that of the command line.
  auto chosen = app.get_subcommands();
  if (chosen.empty())
    return CommandLineError{CommandLineError::Kind::MissingSubcommand,
                            "a subcommand is required but one was not provided"};
  const CLI::App* sub = chosen.front();
  // Checking against the list is what allows the callers to end their chains of comparisons with a
  // plain return for the last name.
  for (const auto& name : names)
    if (sub->get_name() == name) return sub;
  return CommandLineError{CommandLineError::Kind::InvalidSubcommand,
                          "the subcommand '" + sub->get_name() + "' wasn't recognized"};
}

// Reads what the import formats have in common. The first value that cannot be extracted ends the
// function with its error, so a missing pid is reported before a missing source.
Extracted<CtlImportCommon> import_common(const Matches& m) {
  VELMOR_EXTRACT(pid, m.required("--pid", parse_pid));
  VELMOR_EXTRACT(source, m.required("SOURCE", cli::text_rule));
  return CtlImportCommon{pid, std::move(source)};
}

// Mirrors import_common with the output path, which is kept as typed here.
Extracted<CtlExportCommon> export_common(const Matches& m) {
  VELMOR_EXTRACT(pid, m.required("--pid", parse_pid));
  VELMOR_EXTRACT(path, m.required("PATH", cli::text_rule));
  return CtlExportCommon{pid, std::move(path)};
}

Extracted<CtlImportFormat> import_format_from(const CLI::App& import) {
  // Static, so the list is built once, on the first call. It has to cover each name that
  // define_ctl_import_formats adds.
  static const std::vector<std::string> names = {"csv", "parquet", "json",  "jsonl",  "arrow", "avro",
                                                 "fwf", "sqlite",  "excel", "logfmt", "html",  "markdown"};
  VELMOR_EXTRACT(sub, chosen_subcommand(import, names));
  // The matches are taken from the format's subcommand, since that is where the pid, the source
  // and the options were declared.
  const Matches m(*sub);
  VELMOR_EXTRACT(common, import_common(m));
  const std::string& name = sub->get_name();
  // Read once ahead of the comparisons for the formats that have a row limit; the others do not
  // pass it on.
  auto max_rows = m.optional("--max-rows", parse_unsigned);
  if (name == "csv") {
    // These two carry defaults from their definitions, so required succeeds even when the user
    // typed neither.
    VELMOR_EXTRACT(separator, m.required("--separator", parse_char));
    VELMOR_EXTRACT(quote_char, m.required("--quote-char", parse_char));
    // The values follow the field order of the struct. Three flags in a row are easy to swap
    // without a compile error, so compare them with the declaration when changing either.
    return import_format::Csv{std::move(common),
                              separator,
                              quote_char,
                              m.flag("--no-header"),
                              m.flag("--ignore-errors"),
                              m.flag("--truncate-ragged-lines"),
                              max_rows};
  }
  if (name == "parquet") return import_format::Parquet{std::move(common), max_rows};
  if (name == "json") return import_format::Json{std::move(common), m.flag("--ignore-errors"), max_rows};
  if (name == "jsonl") return import_format::Jsonl{std::move(common), m.flag("--ignore-errors"), max_rows};
  if (name == "arrow") return import_format::Arrow{std::move(common), max_rows};
  if (name == "avro") return import_format::Avro{std::move(common), max_rows};
  if (name == "fwf") {
    VELMOR_EXTRACT(widths, m.required("--widths", cli::text_rule));
    // Falls back to the default of one when the option was not typed.
    VELMOR_EXTRACT(separator_length, m.required("--separator-length", parse_unsigned));
    return import_format::Fwf{std::move(common), std::move(widths), separator_length, m.flag("--no-flexible-width"),
                              m.flag("--no-header")};
  }
  if (name == "sqlite") return import_format::Sqlite{std::move(common), m.optional("--sqlite-key", cli::text_rule)};
  if (name == "excel") return import_format::Excel{std::move(common)};
  if (name == "logfmt") return import_format::Logfmt{std::move(common)};
  if (name == "html") return import_format::Html{std::move(common)};
  // Reached by "markdown" alone, as chosen_subcommand refused names outside the list. A name added
  // to the list without a branch above would end up here and be imported as Markdown.
  return import_format::Markdown{std::move(common)};
}

// Works like import_format_from: choose the format, read the common part, then the options that
// format declares.
Extracted<CtlExportFormat> export_format_from(const CLI::App& exporting) {
  static const std::vector<std::string> names = {"csv", "tsv", "json", "jsonl", "parquet", "arrow", "avro", "markdown"};
  VELMOR_EXTRACT(sub, chosen_subcommand(exporting, names));
  const Matches m(*sub);
  VELMOR_EXTRACT(common, export_common(m));
  const std::string& name = sub->get_name();
  if (name == "csv") {
    VELMOR_EXTRACT(separator, m.required("--separator", parse_char));
    VELMOR_EXTRACT(quote_char, m.required("--quote-char", parse_char));
    return export_format::Csv{std::move(common), separator, quote_char, m.flag("--no-header")};
  }
  if (name == "tsv") {
    // The separator is not asked for, because this format does not declare it.
    VELMOR_EXTRACT(quote_char, m.required("--quote-char", parse_char));
    return export_format::Tsv{std::move(common), quote_char, m.flag("--no-header")};
  }
  if (name == "json") return export_format::Json{std::move(common)};
  if (name == "jsonl") return export_format::Jsonl{std::move(common)};
  if (name == "parquet") return export_format::Parquet{std::move(common)};
  if (name == "arrow") return export_format::Arrow{std::move(common)};
  if (name == "avro") return export_format::Avro{std::move(common)};
  // The remaining name is "markdown"; as with import, a listed name without its own branch would
  // land here.
  return export_format::Markdown{std::move(common)};
}

Extracted<CtlCommand> command_from(const CLI::App& sub) {
  const Matches m(sub);
  const std::string& name = sub.get_name();
  if (name == "ps") return command::Ps{};
  // Import and export are handled before the pid is read: theirs belongs to the nested format, and
  // asking for it at this level would look in the wrong place.
  if (name == "import") {
    VELMOR_EXTRACT(format, import_format_from(sub));
    return command::Import{std::move(format)};
  }
  if (name == "export") {
    VELMOR_EXTRACT(format, export_format_from(sub));
    return command::Export{std::move(format)};
  }
  // From here on each command has its own pid, so it is read once for all of them.
  VELMOR_EXTRACT(pid, m.required("--pid", parse_pid));
  if (name == "schema") return command::Schema{pid};
  if (name == "tabs") return command::Tabs{pid};
  if (name == "sql") {
    VELMOR_EXTRACT(query, m.required("QUERY", cli::text_rule));
    return command::Sql{pid, std::move(query)};
  }
  // The two tab commands share the option and its rule; the name then decides which type carries
  // the index.
  if (name == "tab-switch" || name == "rm-tab") {
    VELMOR_EXTRACT(tab_idx, m.required("--tab-idx", parse_unsigned));
    if (name == "tab-switch") return command::TabSwitch{pid, tab_idx};
    return command::RmTab{pid, tab_idx};
  }
  if (name == "row-select") {
    VELMOR_EXTRACT(row_idx, m.required("--row-idx", parse_unsigned));
    return command::RowSelect{pid, row_idx};
  }
  if (name == "rows")
    return command::Rows{pid, m.optional("--offset", parse_unsigned), m.optional("--count", parse_unsigned)};
  if (name == "filter") {
    VELMOR_EXTRACT(filter, m.required("FILTER", cli::text_rule));
    return command::Filter{pid, std::move(filter)};
  }
  if (name == "select") {
    VELMOR_EXTRACT(columns, m.required("COLUMNS", cli::text_rule));
    return command::Select{pid, std::move(columns)};
  }
  // The last name left is "order". A new command needs its branch above this line, or it would be
  // asked for an ORDER_BY argument.
  VELMOR_EXTRACT(order_by, m.required("ORDER_BY", cli::text_rule));
  return command::Order{pid, std::move(order_by)};
}

}  // namespace

Extracted<CtlCommand> ctl_command_from_matches(const CLI::App& ctl) {
  // Names missing from this list are refused as invalid subcommands even if they were defined and
  // parsed, so it has to follow define_ctl_commands.
  static const std::vector<std::string> names = {"ps",     "sql",        "schema", "tabs",   "tab-switch",
                                                 "rm-tab", "row-select", "rows",   "filter", "select",
                                                 "order",  "import",     "export"};
  VELMOR_EXTRACT(sub, chosen_subcommand(ctl, names));
  return command_from(*sub);
}

}  // namespace velmor::ctl
