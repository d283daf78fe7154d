/*
 * Walks import wizards from the source choice through the options of each format and checks the
 * outcome in the queue of posted actions. A file or standard input is read at once: the popup
 * closes, then a table tab and a status follow, or an error. A URL import ends by posting a
 * download that carries the reader record, so the option tests use that route to inspect the
 * record without fetching anything. The action queue, the icon setting and the SQL catalogue are
 * shared by the whole process; the fixture resets the first two, while registered table names
 * stay.
 */
#include "tui/popups/import_wizard/import_wizard.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/settings.hpp"
#include "engine/value_text.hpp"
#include "misc/sql/catalogue.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"
#include "tui/popups/import_wizard/import_options.hpp"
#include "tui/popups/path_input/file_path_input.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using Ids = std::vector<ActionId>;

// Every cell of a frame as text, row by row.
std::vector<std::vector<std::string>> cells(const engine::Frame& frame) {
  // A failed read is recorded as a test failure and gives an empty result, since the rows of a
  // failed Result must not be touched.
  std::vector<std::vector<std::string>> out;
  Result<std::vector<std::vector<engine::Value>>> rows = frame.row_window(0, frame.height());
  EXPECT_TRUE(rows.ok());
  if (!rows.ok()) return out;
  for (const auto& row : *rows) {
    out.emplace_back();
    for (const engine::Value& v : row) out.back().push_back(engine::value_text(v));
  }
  return out;
}

class ImportWizardTest : public ::testing::Test {
protected:
  void SetUp() override {
    set_use_nerd_font(false);
    // Actions left by an earlier test would be counted as this one's.
    take_posted();
    char pattern[] = "/tmp/velmor-import-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    set_use_nerd_font(false);
    fs::remove_all(dir_);
  }

  // Returns the full path, because this fixture leaves the working directory alone. The temporary
  // stream is destroyed at the end of its statement, so the text is flushed and the file closed
  // before a wizard opens it.
  std::string file(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
    return (dir_ / name).string();
  }

  static std::unique_ptr<ImportWizard> wizard(ActionId action) {
    std::unique_ptr<ImportWizard> w = new_import_wizard(action);
    EXPECT_NE(w, nullptr);
    return w;
  }
  // The step name is evaluated only on failure and after the key was handled, so the message names
  // the step the wizard ended on.
  static void enter(ImportWizard& w) { EXPECT_TRUE(w.handle(key(KeyKind::Enter))) << w.step().name(); }
  static void down(ImportWizard& w) { EXPECT_TRUE(w.handle(key(KeyKind::Down))) << w.step().name(); }
  // Chooses File and puts `path` into the path step.
  static void choose_file(ImportWizard& w, const std::string& path) {
    // File is the preselected source, so Enter alone picks it.
    enter(w);
    ASSERT_EQ(w.step().name(), "PathInput");
    // Replaces whatever the path step was prefilled with. The cast throws std::bad_cast if the
    // component is of another type.
    dynamic_cast<FilePathInput&>(w.step().component()).input.set_value(path);
  }
  // Chooses Url and types `url` into the URL step.
  static void choose_url(ImportWizard& w, std::string_view url) {
    // Two steps down the list: File, Stdin, Url.
    down(w);
    down(w);
    enter(w);
    ASSERT_EQ(w.step().name(), "UrlInput");
    // Goes through the key handler one character at a time, unlike set_value, which replaces the
    // whole text.
    type_into(w, url);
  }
  // Works on steps built from a text dialog, such as URL, separator, widths and password. The
  // reference belongs to the current step, so fetch it again after moving on.
  static TextInput& text_input(ImportWizard& w) { return dynamic_cast<TextInputDialog&>(w.step().component()).input; }
  // The reader record of the StartDownload a URL import posted, after its ClosePopup.
  static readers::ReaderConfig downloaded_reader() {
    std::vector<AppAction> posted = take_posted();
    EXPECT_EQ(posted.size(), 2u);
    // ASSERT macros need a void function, so the bad case is reported by hand and a default record
    // returned. This also keeps posted[1] from being read when it doesn't exist.
    if (posted.size() != 2 || posted[1].id() != ActionId::StartDownload) {
      ADD_FAILURE() << "no download";
      return {};
    }
    EXPECT_EQ(posted[0].id(), ActionId::ClosePopup);
    // Returned by value, since the posted actions are gone once the function ends.
    return *posted[1].as<payload::Download>().reader;
  }

  fs::path dir_;
};

TEST_F(ImportWizardTest, OneWizardPerImportAction) {
  for (ActionId id :
       {ActionId::ImportArrow, ActionId::ImportAvro, ActionId::ImportCsv, ActionId::ImportExcel, ActionId::ImportFwf,
        ActionId::ImportHtml, ActionId::ImportJson, ActionId::ImportJsonl, ActionId::ImportLogfmt,
        ActionId::ImportMarkdown, ActionId::ImportParquet, ActionId::ImportSqlite, ActionId::ImportTsv}) {
    std::unique_ptr<ImportWizard> w = new_import_wizard(id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->step().name(), "SourcePick");
  }
  // An action that names no format yields null instead of a wizard.
  EXPECT_EQ(new_import_wizard(ActionId::ShowImportPicker), nullptr);
}

TEST_F(ImportWizardTest, SourcePickerLabelsAndTitle) {
  ListPicker<SourceKind> p = new_import_source_picker();
  EXPECT_EQ(p.labels, (std::vector<std::string>{"File", "Stdin", "Url"}));
  EXPECT_EQ(p.title, std::optional<std::string>("Import Source"));
  EXPECT_EQ(p.list_state.selected, 0u);
  set_use_nerd_font(true);
  // The labels are stored text, so the picker is built again after the setting changes.
  p = new_import_source_picker();
  EXPECT_EQ(p.labels, (std::vector<std::string>{" \xEF\x85\x9B  File", " \xEF\x84\xA0  Stdin", " \xEF\x82\xAC  Url"}));
  EXPECT_EQ(p.title, std::optional<std::string>("\xEF\x82\x90  Import Source"));  // U+F090
}

TEST_F(ImportWizardTest, YesNoListLabels) {
  // The list has no title of its own.
  ListPicker<YesNo> p = new_yes_no_list();
  EXPECT_EQ(p.labels, (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(p.title, std::nullopt);
  set_use_nerd_font(true);
  // The No label has one space less before its word.
  EXPECT_EQ(new_yes_no_list().labels, (std::vector<std::string>{" \xEF\x80\x8C  Yes", " \xEF\x80\x8D No"}));
}

TEST_F(ImportWizardTest, DrawsTheSourceList) {
  TestThemeScope theme;
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportParquet);
  kit::Buffer buf = draw_on_screen(*w, 100, 40);
  EXPECT_THAT(row_text(buf, 3).substr(10), ::testing::StartsWith("╭ Import Source ─"));
  EXPECT_EQ(list_rows(buf, 4, 3, 10, 80), (std::vector<std::string>{"File", "Stdin", "Url"}));
  // Three entries fill rows 4 to 6, so the bottom border is on row 7. The corner takes three bytes
  // in UTF-8, hence the length 3.
  EXPECT_EQ(row_text(buf, 7).substr(10, 3), "╰");
}

TEST_F(ImportWizardTest, CsvFromAFileWithTheDefaults) {
  std::string path = file("people.csv", "id,name\n1,\"a,b\"\n2,c\n");
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportCsv);
  choose_file(*w, path);
  enter(*w);
  EXPECT_EQ(w->step().name(), "HasHeader");
  // Yes is preselected, so Enter takes the first line as the header.
  enter(*w);
  EXPECT_EQ(w->step().name(), "Separator");
  EXPECT_EQ(text_input(*w).value(), ",");
  enter(*w);
  EXPECT_EQ(w->step().name(), "Quote");
  EXPECT_EQ(text_input(*w).value(), "\"");
  // Nothing is read or reported while questions remain; the import runs on the Enter that answers
  // the last one.
  EXPECT_EQ(posted_ids(), Ids{});
  enter(*w);
  std::vector<AppAction> posted = take_posted();
  // A successful import posts three actions in this order: close the popup, open the table in a
  // tab, show the status.
  ASSERT_EQ(posted.size(), 3u);
  EXPECT_EQ(posted[0].id(), ActionId::ClosePopup);
  ASSERT_EQ(posted[1].id(), ActionId::OpenTableTab);
  const auto& named = posted[1].as<payload::NamedFrame>();
  EXPECT_EQ(named.frame.column_names(), (std::vector<std::string>{"id", "name"}));
  // No inference: the columns stay text.
  EXPECT_EQ(cells(named.frame), (std::vector<std::vector<std::string>>{{"1", "a,b"}, {"2", "c"}}));
  EXPECT_EQ(posted[2].as<payload::Text>().text, "1 data frame(s) were imported from " + path);
  {
    // The guard lives in its own block, so the catalogue is released before the test goes on.
    sql::CatalogueGuard catalogue = sql::lock_catalogue();
    const sql::TableInfo* info = catalogue->tables().find(named.name);
    ASSERT_NE(info, nullptr);
    // The registered table remembers the file it came from, under the name that was posted with
    // the tab.
    EXPECT_EQ(std::get<readers::origin::File>(info->origin).path, path);
  }
  // After the import the wizard is back at its first step.
  EXPECT_EQ(w->step().name(), "SourcePick");
}

// The name comes from the file name without its extension. The catalogue outlives the wizard, so
// the second import finds "twice" taken and gets "twice_2". The test needs "twice" to be free when
// it begins.
TEST_F(ImportWizardTest, ImportingTheSameFileTwiceRegistersTheNextFreeName) {
  std::string path = file("twice.tsv", "x\ty\n");
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportTsv);
    choose_file(*w, path);
    enter(*w);
    std::vector<AppAction> posted = take_posted();
    ASSERT_EQ(posted.size(), 3u);
    names.push_back(posted[1].as<payload::NamedFrame>().name);
    // TSV: tab separated, the first line is data.
    EXPECT_EQ(cells(posted[1].as<payload::NamedFrame>().frame), (std::vector<std::vector<std::string>>{{"x", "y"}}));
  }
  EXPECT_EQ(names[0], "twice");
  EXPECT_EQ(names[1], "twice_2");
}

TEST_F(ImportWizardTest, CsvOptionsReachTheReader) {
  // Both options are needed to read this line: split at semicolons and with ' as quote, 'x;y';2
  // gives the two cells x;y and 2. With the prefilled comma and double quote it would be a single
  // field.
  std::string path = file("semi.csv", "a;b\n'x;y';2\n");
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportCsv);
  choose_file(*w, path);
  enter(*w);
  enter(*w);  // Has Header: Yes
  // The separator holds one character: typing is refused until the comma is deleted.
  EXPECT_TRUE(w->handle(ch(';')));
  EXPECT_EQ(text_input(*w).value(), ",");
  EXPECT_TRUE(w->handle(key(KeyKind::Backspace)));
  type_into(*w, ";");
  enter(*w);
  // The quote field is prefilled as well and has to be emptied before another character fits.
  EXPECT_TRUE(w->handle(key(KeyKind::Backspace)));
  type_into(*w, "'");
  enter(*w);
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 3u);
  const engine::Frame& frame = posted[1].as<payload::NamedFrame>().frame;
  EXPECT_EQ(frame.column_names(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cells(frame), (std::vector<std::vector<std::string>>{{"x;y", "2"}}));
}

TEST_F(ImportWizardTest, CsvRecordFromTheAnswers) {
  struct Case {
    const char* name;
    bool header_no;
    std::string separator;
    std::string quote;
    // The record lists the quote before the separator, the reverse of the order in which the steps
    // ask for them.
    readers::CsvToDataFrame expected;
  };
  // The last case shows that characters are stored as code points: é and » take two bytes each in
  // UTF-8 but fill one char32_t.
  const Case cases[] = {
      {"defaults", false, ",", "\"", {U'"', U',', false, true, false, std::nullopt}},
      {"no header", true, ",", "\"", {U'"', U',', true, true, false, std::nullopt}},
      {"semicolon and single quote", false, ";", "'", {U'\'', U';', false, true, false, std::nullopt}},
      {"characters beyond ASCII as typed", false, "é", "»", {U'»', U'é', false, true, false, std::nullopt}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportCsv);
    // The URL is only carried in the posted action; no download takes place here.
    choose_url(*w, "https://example.com/a.csv");
    enter(*w);
    // Down moves from Yes to No, which the record stores as no_header = true.
    if (c.header_no) down(*w);
    enter(*w);
    text_input(*w).set_value(c.separator);
    enter(*w);
    text_input(*w).set_value(c.quote);
    enter(*w);
    readers::ReaderConfig reader = downloaded_reader();
    ASSERT_TRUE(std::holds_alternative<readers::CsvToDataFrame>(reader)) << c.name;
    const auto& csv = std::get<readers::CsvToDataFrame>(reader);
    EXPECT_EQ(csv.quote_char, c.expected.quote_char) << c.name;
    EXPECT_EQ(csv.separator_char, c.expected.separator_char) << c.name;
    EXPECT_EQ(csv.no_header, c.expected.no_header) << c.name;
    // The wizard doesn't ask for the next three values, so they are the same in each case.
    EXPECT_TRUE(csv.ignore_errors) << c.name;
    EXPECT_FALSE(csv.truncate_ragged_lines) << c.name;
    EXPECT_EQ(csv.max_rows, std::nullopt) << c.name;
  }
}

TEST_F(ImportWizardTest, EmptySeparatorOrQuoteStaysWithAStatus) {
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportCsv);
  choose_url(*w, "https://example.com/a.csv");
  enter(*w);
  enter(*w);
  // Deletes the prefilled comma. The export wizard ignores Enter on an empty field silently; this
  // one also posts a status.
  EXPECT_TRUE(w->handle(key(KeyKind::Backspace)));
  enter(*w);
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].as<payload::Text>().text, "Invalid separator");
  EXPECT_EQ(w->step().name(), "Separator");
  EXPECT_EQ(text_input(*w).value(), "");
  // The step can still be used after the refusal: a new character lets Enter move on to the quote.
  type_into(*w, "|");
  enter(*w);
  EXPECT_TRUE(w->handle(key(KeyKind::Backspace)));
  enter(*w);
  posted = take_posted();
  // Accepting the separator posted nothing, so the one action is the complaint about the quote.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].as<payload::Text>().text, "Invalid quote char");
  EXPECT_EQ(w->step().name(), "Quote");
}

TEST_F(ImportWizardTest, FixedWidthRecordFromTheAnswers) {
  struct Case {
    const char* name;
    std::string widths;
    bool header_no;
    std::string separator_length;
    bool flexible_no;
    // An empty list asks the reader to detect the widths.
    std::vector<std::size_t> expected_widths;
    std::size_t expected_separator_length;
  };
  // Widths are split at single blanks, and one unreadable part drops the whole list: "4  8" has an
  // empty part in the middle and "4 8 " one at the end, so both fall back to detection, while "+4
  // 5" reads as 4 and 5. An empty separator length means 1 and "007" means 7. A text that isn't a
  // number that fits gives 0, such as a lone "+" or 18446744073709551616, which is 2^64 and one
  // too many for 64 bits. The detecting cases use lengths that read as 1, since another would be
  // refused.
  const Case cases[] = {
      // Every default reads as the command line does: detected widths, a header, one blank between columns.
      {"defaults", "", false, "", false, {}, 1},
      {"widths", "4 8 12", true, "3", true, {4, 8, 12}, 3},
      {"empty length with widths", "4 8", false, "", false, {4, 8}, 1},
      {"zero with widths", "4 8", false, "0", false, {4, 8}, 0},
      {"leading zeros", "4", false, "007", false, {4}, 7},
      {"two spaces", "4  8", false, "1", false, {}, 1},
      {"trailing space", "4 8 ", false, "+1", false, {}, 1},
      {"leading space", " 4", false, "01", false, {}, 1},
      {"lone plus", "4", false, "+", false, {4}, 0},
      {"plus sign", "+4 5", false, "18446744073709551616", false, {4, 5}, 0},
      {"non-ASCII digit", "4 \xD9\xA3", false, "", false, {}, 1},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportFwf);
    choose_url(*w, "http://example.com/t.txt");
    enter(*w);
    ASSERT_EQ(w->step().name(), "Widths") << c.name;
    // Set directly rather than typed, so this checks how the text is read and not which keys the
    // field accepts.
    text_input(*w).set_value(c.widths);
    enter(*w);
    ASSERT_EQ(w->step().name(), "HasHeader") << c.name;
    if (c.header_no) down(*w);
    enter(*w);
    ASSERT_EQ(w->step().name(), "SeparatorLength") << c.name;
    text_input(*w).set_value(c.separator_length);
    enter(*w);
    ASSERT_EQ(w->step().name(), "FlexibleWidth") << c.name;
    if (c.flexible_no) down(*w);
    enter(*w);
    readers::ReaderConfig reader = downloaded_reader();
    ASSERT_TRUE(std::holds_alternative<readers::FwfToDataFrame>(reader)) << c.name;
    const auto& fwf = std::get<readers::FwfToDataFrame>(reader);
    EXPECT_EQ(fwf.widths, c.expected_widths) << c.name;
    // This record stores the positive answer, while the CSV record stores no_header.
    EXPECT_EQ(fwf.has_header, !c.header_no) << c.name;
    EXPECT_EQ(fwf.separator_length, c.expected_separator_length) << c.name;
    EXPECT_EQ(fwf.flexible_width, !c.flexible_no) << c.name;
  }
}

// Detected widths leave one blank between columns; another length would cut every field after the first.
TEST_F(ImportWizardTest, DetectedWidthsRefuseAnotherSeparatorLength) {
  // "0" and "2" are plain numbers other than 1. "+" and 2^64 can't be read and count as 0, so they
  // are refused as well.
  for (const std::string length : {"0", "2", "+", "18446744073709551616"}) {
    std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportFwf);
    choose_url(*w, "http://example.com/t.txt");
    // The three Enters accept the URL, leave the widths empty, which selects detection, and keep
    // the header at Yes.
    enter(*w);
    enter(*w);
    enter(*w);
    text_input(*w).set_value(length);
    // Empties the queue so that the count below covers the refusal alone.
    take_posted();
    enter(*w);
    std::vector<AppAction> posted = take_posted();
    ASSERT_EQ(posted.size(), 1u) << length;
    EXPECT_EQ(posted[0].as<payload::Text>().text, "Detected widths need a separator length of 1");
    EXPECT_EQ(w->step().name(), "SeparatorLength") << length;
    // The refused text stays in the field to be corrected.
    EXPECT_EQ(text_input(*w).value(), length);
    text_input(*w).set_value("1");
    enter(*w);
    EXPECT_EQ(w->step().name(), "FlexibleWidth") << length;
  }
}

TEST_F(ImportWizardTest, FixedWidthInputsFilterAndPlaceholder) {
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportFwf);
  choose_url(*w, "http://example.com/t.txt");
  enter(*w);
  EXPECT_EQ(text_input(*w).placeholder, "4 8 12 or leave empty to auto detect");
  type_into(*w, "4a 8");
  // The letter is dropped while typing, and digits and blanks pass.
  EXPECT_EQ(text_input(*w).value(), "4 8");
  enter(*w);
  // A Has Header list without a selection keeps the step.
  dynamic_cast<ListPicker<YesNo>&>(w->step().component()).list_state.selected.reset();
  enter(*w);
  EXPECT_EQ(w->step().name(), "HasHeader");
  // Down works without a selection too: it picks an entry, and the next Enter moves on.
  down(*w);
  enter(*w);
  type_into(*w, "1 2");
  // This field drops the blank as well, since it holds one number and not a list. It also starts
  // empty, or the text would be longer.
  EXPECT_EQ(text_input(*w).value(), "12");
}

TEST_F(ImportWizardTest, ReadersOfTheFormatsWithoutOptions) {
  struct Case {
    ActionId action;
    // Position of the reader in the ReaderConfig variant. Reordering its alternatives breaks this
    // table.
    std::size_t reader_index;
  };
  const Case cases[] = {
      {ActionId::ImportParquet, 1}, {ActionId::ImportJson, 2},  {ActionId::ImportJsonl, 3},
      {ActionId::ImportArrow, 4},   {ActionId::ImportAvro, 5},  {ActionId::ImportExcel, 7},
      {ActionId::ImportLogfmt, 9},  {ActionId::ImportHtml, 10}, {ActionId::ImportMarkdown, 11},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ImportWizard> w = wizard(c.action);
    choose_url(*w, "https://example.com/x");
    // These formats ask nothing after the source, so the Enter on the URL posts the download.
    enter(*w);
    readers::ReaderConfig reader = downloaded_reader();
    EXPECT_EQ(reader.index(), c.reader_index);
    if (auto* json = std::get_if<readers::JsonToDataFrame>(&reader)) {
      // The two JSON readers differ: a whole JSON document must be free of errors, while JSON
      // lines may skip bad ones.
      EXPECT_FALSE(json->ignore_errors);
    }
    if (auto* lines = std::get_if<readers::JsonLineToDataFrame>(&reader)) {
      EXPECT_TRUE(lines->ignore_errors);
    }
    std::visit(
        [](const auto& r) {
          // Not each reader has a row limit. The check is made at compile time for each
          // alternative, and those without the field are passed over.
          if constexpr (requires { r.max_rows; }) {
            EXPECT_EQ(r.max_rows, std::nullopt);
          }
        },
        reader);
  }
}

TEST_F(ImportWizardTest, UrlStepReportsTheParserAndKeepsTheText) {
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportJson);
  // Without a scheme the text parses only as a relative URL, which has nothing to be resolved
  // against.
  choose_url(*w, "example.com/data.json");
  enter(*w);
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowStatus);
  EXPECT_EQ(posted[0].as<payload::Text>().text, "relative URL without a base");
  EXPECT_EQ(w->step().name(), "UrlInput");
  EXPECT_EQ(text_input(*w).value(), "example.com/data.json");
  // Corrected, it downloads the normalised URL.
  text_input(*w).set_value("HTTPS://Example.COM:443/a b");
  enter(*w);
  posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  // The scheme and host are lower-cased, port 443 is dropped as the default of https, and the
  // blank becomes %20.
  EXPECT_EQ(posted[1].as<payload::Download>().url.text, "https://example.com/a%20b");
}

TEST_F(ImportWizardTest, SqlitePasswordKeyAndSource) {
  struct Case {
    std::string typed;
    std::optional<std::string> key;
  };
  // Only an empty text means no key. Blanks count as part of a password: three of them are a key,
  // and those around s3cret are kept.
  for (const Case& c : {Case{"", std::nullopt}, Case{"   ", "   "}, Case{" s3cret ", " s3cret "}}) {
    std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportSqlite);
    choose_url(*w, "https://example.com/db.sqlite");
    enter(*w);
    ASSERT_EQ(w->step().name(), "Password");
    // The password is asked before the download starts, so the URL step alone posts nothing.
    EXPECT_EQ(posted_ids(), Ids{});
    EXPECT_TRUE(text_input(*w).masked);
    EXPECT_EQ(text_input(*w).placeholder, "Leave empty for no password");
    type_into(*w, c.typed);
    enter(*w);
    readers::ReaderConfig reader = downloaded_reader();
    ASSERT_TRUE(std::holds_alternative<readers::SqliteToDataFrames>(reader));
    EXPECT_EQ(std::get<readers::SqliteToDataFrames>(reader).key, c.key) << "[" << c.typed << "]";
  }
}

TEST_F(ImportWizardTest, ThePasswordIsDrawnMasked) {
  TestThemeScope theme;
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportSqlite);
  choose_url(*w, "https://example.com/db");
  enter(*w);
  type_into(*w, "abc");
  kit::Buffer buf = draw_on_screen(*w, 100, 40);
  EXPECT_THAT(row_text(buf, 3).substr(10), ::testing::StartsWith("╭ Password ─"));
  // One asterisk is drawn for each typed character.
  EXPECT_EQ(list_rows(buf, 4, 1, 10, 80), (std::vector<std::string>{"***"}));
}

TEST_F(ImportWizardTest, AFailedReadOnlyReportsTheError) {
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportParquet);
  choose_file(*w, (dir_ / "missing.parquet").string());
  enter(*w);
  std::vector<AppAction> posted = take_posted();
  // The popup closes before the error is shown, so the user starts again from the menu; a failed
  // export keeps its wizard open instead.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].id(), ActionId::ClosePopup);
  EXPECT_EQ(posted[1].id(), ActionId::ShowError);
  EXPECT_FALSE(posted[1].as<payload::Text>().text.empty());
}

// The load reads on the main thread: a FIFO would freeze the screen until a writer comes, a device feed it without
// end. Both are refused with the error popup; nothing is registered.
TEST_F(ImportWizardTest, AFifoOrADeviceIsRefused) {
  std::string fifo = (dir_ / "pipe").string();
  // Nothing opens the other end of the pipe, so a plain open for reading would block this test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<std::string, std::string> cases[] = {
      {fifo, fifo + " is a FIFO, not a regular file"},
      {"/dev/zero", "/dev/zero is a character device, not a regular file"},
  };
  for (const auto& [source, text] : cases) {
    std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportLogfmt);
    choose_file(*w, source);
    enter(*w);
    std::vector<AppAction> posted = take_posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id(), ActionId::ClosePopup);
    EXPECT_EQ(posted[1].id(), ActionId::ShowError);
    EXPECT_EQ(posted[1].as<payload::Text>().text, text);
  }
}

// A damaged input that the engine alone would read in part fails in the wizard as everywhere else.
TEST_F(ImportWizardTest, ACutJsonArrayIsAnError) {
  std::string path = file("cut.json", "[{\"a\": 1},\n{\"a\": 2},");
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportJson);
  choose_file(*w, path);
  enter(*w);
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].id(), ActionId::ShowError);
  EXPECT_EQ(posted[1].as<payload::Text>().text,
            path + ": the JSON array is cut short: the input ends on line 2 before the array is closed");
}

TEST_F(ImportWizardTest, APathStepEnterTakesTheHighlightedFile) {
  file("cities.csv", "city\nLima\n");
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportMarkdown);
  // Written after the wizard was built but before the path step opens, and still offered there.
  file("table.md", "| a |\n|---|\n| 1 |\n");
  // "ta" is no file itself; it matches table.md and not cities.csv.
  choose_file(*w, (dir_ / "ta").string());
  draw_on_screen(*w, 100, 40);
  enter(*w);
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 3u);
  // The status names the highlighted file, not the typed text.
  EXPECT_EQ(posted[2].as<payload::Text>().text, "1 data frame(s) were imported from " + (dir_ / "table.md").string());
}

TEST_F(ImportWizardTest, EnterOnADirectoryStaysInThePathStep) {
  fs::create_directory(dir_ / "inner");
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportCsv);
  choose_file(*w, dir_.string() + "/");
  draw_on_screen(*w, 100, 40);
  enter(*w);
  EXPECT_EQ(w->step().name(), "PathInput");
  // The highlighted subdirectory is taken over into the field with a trailing slash, ready for the
  // next choice, instead of being opened as a file.
  EXPECT_EQ(dynamic_cast<FilePathInput&>(w->step().component()).value(), dir_.string() + "/inner/");
  EXPECT_EQ(posted_ids(), Ids{});
}

TEST_F(ImportWizardTest, EscClosesFromEveryStepModifiedKeysDoNothing) {
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportCsv);
  choose_url(*w, "https://exa");
  // The same keys without a modifier would close or confirm; with one they are left unhandled and
  // post nothing.
  EXPECT_FALSE(w->handle(key(KeyKind::Esc, Mods::SHIFT)));
  EXPECT_FALSE(w->handle(key(KeyKind::Enter, Mods::CONTROL)));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(w->handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ClosePopup}));
  std::unique_ptr<ImportWizard> fresh = wizard(ActionId::ImportFwf);
  EXPECT_TRUE(fresh->handle(key(KeyKind::Esc)));
  // Reading the ids emptied the queue, so these two come from the second wizard, closed at its
  // very first step.
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ClosePopup}));
}

TEST_F(ImportWizardTest, EnterWithoutASourceSelectedStays) {
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportCsv);
  // The list has three entries, so index 5 points past its end and counts as no selection.
  dynamic_cast<ListPicker<SourceKind>&>(w->step().component()).list_state.selected = 5;
  enter(*w);
  EXPECT_EQ(w->step().name(), "SourcePick");
  EXPECT_EQ(posted_ids(), Ids{});
}

// Last: standard input is read once per process.
TEST_F(ImportWizardTest, TsvFromStandardInputLoadsAtOnce) {
  std::string path = file("stdin.tsv", "a\tb\n1\t2\n");
  // Keeps a second descriptor for the real standard input, so that it can be put back after the
  // import.
  int saved = ::dup(0);
  int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::dup2(fd, 0);
  ::close(fd);
  std::unique_ptr<ImportWizard> w = wizard(ActionId::ImportTsv);
  // One Down from File reaches Stdin.
  down(*w);
  // TSV has no options and standard input needs no path, so this Enter already reads. It has to
  // happen while descriptor 0 still points at the file.
  enter(*w);
  ::dup2(saved, 0);
  ::close(saved);
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 3u);
  // rfind from position 0 tests for a prefix, which leaves room for a suffix if the plain name is
  // already registered.
  EXPECT_EQ(posted[1].as<payload::NamedFrame>().name.rfind("Stdin", 0), 0u);
  // The first line is data here too, as for a TSV file.
  EXPECT_EQ(cells(posted[1].as<payload::NamedFrame>().frame),
            (std::vector<std::vector<std::string>>{{"a", "b"}, {"1", "2"}}));
  EXPECT_EQ(posted[2].as<payload::Text>().text, "1 data frame(s) were imported from Stdin");
  EXPECT_EQ(w->step().name(), "SourcePick");
}

}  // namespace
}  // namespace velmor
