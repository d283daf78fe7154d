/*
 * Checks the path input against a real directory tree: how a path becomes text, which entries
 * complete it, and what Enter, Tab and the arrows do with the highlighted entry. path_completion
 * turns the text into entries, refresh stores them in the input, and the keys then act on that
 * stored list. Tests that don't draw therefore call refresh first, while drawing computes the
 * entries itself. The result of handle tells the owner whether the key was used up or the path is
 * ready to be taken from value.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "config/settings.hpp"
#include "support/key_events.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"
#include "tui/popups/path_input/file_path_input.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// A directory of its own per test: files "b.csv", "A.txt", "a.json", "notes.CSV.bak", ".env", directories "sub"
// and "Zed", and "link" pointing at "sub".
class PathInputTest : public ::testing::Test {
protected:
  void SetUp() override {
    set_use_nerd_font(false);
    // Has to be a writable array, because mkdtemp replaces the X's in place with the unique name.
    char pattern[] = "/tmp/velmor-path-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before a test lists them.
    for (const char* name : {"b.csv", "A.txt", "a.json", "notes.CSV.bak", ".env"}) std::ofstream(dir_ / name) << "x";
    fs::create_directory(dir_ / "sub");
    fs::create_directory(dir_ / "Zed");
    fs::create_directory_symlink(dir_ / "sub", dir_ / "link");
    // Some tests change into the directory; the old one is kept to return to.
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    set_use_nerd_font(false);
    // Must come before the removal, or the process would be left in a directory that no longer
    // exists.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  // The separator at the end matters: with it the text lists what is in the directory, without it
  // the text is the start of a name in the parent.
  std::string d() const { return dir_.string() + "/"; }

  std::vector<std::string> labels(std::string_view text) {
    std::vector<std::string> out;
    for (const PathCompletionEntry& e : path_completion(text)) out.push_back(e.label);
    return out;
  }

  // Not refreshed yet, so entries is empty until the caller refreshes or draws.
  FilePathInput input_at(const std::string& text) {
    return FilePathInput(TextInput(text), std::string("File Path"), path_completion);
  }

  fs::path dir_;
  fs::path old_cwd_;
};

TEST_F(PathInputTest, TextOfAPathEndsDirectoriesWithTheSeparator) {
  EXPECT_EQ(path_input_text(dir_.string()), d());
  // A separator that is already there is not doubled.
  EXPECT_EQ(path_input_text(d()), d());
  EXPECT_EQ(path_input_text(d() + "link"), d() + "link/");
  EXPECT_EQ(path_input_text(d() + "b.csv"), d() + "b.csv");
  // A path that doesn't exist stays as it is, since nothing shows it to be a directory.
  EXPECT_EQ(path_input_text(d() + "missing"), d() + "missing");
  // A byte that is not valid UTF-8 becomes the replacement character U+FFFD, so the text stays
  // valid.
  EXPECT_EQ(path_input_text("bad\xFF"), "bad\xEF\xBF\xBD");
}

TEST_F(PathInputTest, ListsDirectoriesFirstThenNamesByTheirBytes) {
  // "link" is a link to a directory: it sorts among the files but is shown and completed as a directory.
  EXPECT_EQ(labels(d()),
            (std::vector<std::string>{"Zed/", "sub/", ".env", "A.txt", "a.json", "b.csv", "link/", "notes.CSV.bak"}));
  std::vector<PathCompletionEntry> entries = path_completion(d());
  // The path lacks the separator that the label shows; it is added when the entry is taken. Zed
  // comes before sub because capitals have smaller byte values.
  EXPECT_EQ(entries[0].path, d() + "Zed");
  EXPECT_EQ(entries[6].path, d() + "link");
}

TEST_F(PathInputTest, TheRestOfTheNameFiltersWithoutCase) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  // The part behind the last separator is matched as the beginning of a name. An empty directory,
  // a missing one and an empty text all give an empty list, not an error.
  const Case cases[] = {
      {d() + "a", {"A.txt", "a.json"}},
      {d() + "A.", {"A.txt", "a.json"}},
      {d() + "Z", {"Zed/"}},
      // A directory named without its separator is one of its parent's entries.
      {d() + "sub", {"sub/"}},
      {d() + "nothing", {}},
      {d() + "sub/", {}},
      {d() + "missing/x", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(labels(c.text), c.expected) << c.text;
}

TEST_F(PathInputTest, ABareNameListsTheCurrentDirectoryWithBareNames) {
  fs::current_path(dir_);
  std::vector<PathCompletionEntry> entries = path_completion("b");
  ASSERT_EQ(entries.size(), 1u);
  // The text named no directory, so the entry stays relative and completing it doesn't turn it
  // into a full path.
  EXPECT_EQ(entries[0].path, "b.csv");
  EXPECT_EQ(labels("s"), (std::vector<std::string>{"sub/"}));
}

TEST_F(PathInputTest, IconsByKindAndExtension) {
  struct Case {
    std::string_view name;
    bool directory;
    char32_t glyph;
  };
  // The last extension decides, in either case: x.tar.csv and x.bak.CSV both count as csv. A name
  // such as .csv has no extension and gets the general file icon, as do unknown extensions and one
  // with an invalid byte.
  const Case cases[] = {
      {"data", true, 0xF07B},      {"x.parquet", false, 0xF1C0}, {"x.PQT", false, 0xF1C0},
      {"x.sqlite", false, 0xF1C0}, {"x.tar.csv", false, 0xF0CE}, {"x.bak.CSV", false, 0xF0CE},
      {"x.tsv", false, 0xF0CE},    {"x.md", false, 0xEB1D},      {"x.markdown", false, 0xEB1D},
      {"x.xlsb", false, 0xF1C3},   {"x.htm", false, 0xF121},     {"x.logfmt", false, 0xF0F6},
      {"x.txt", false, 0xF0F6},    {"x.jsonl", false, 0xE60B},   {".csv", false, 0xF15B},
      {"x", false, 0xF15B},        {"x.zip", false, 0xF15B},     {"x.c\xFFsv", false, 0xF15B},
  };
  for (const Case& c : cases) EXPECT_EQ(path_entry_glyph(c.name, c.directory), c.glyph) << c.name;
}

TEST_F(PathInputTest, NerdFontLabelsCarryTheIcon) {
  set_use_nerd_font(true);
  EXPECT_EQ(labels(d() + "b"), (std::vector<std::string>{" \xEF\x83\x8E  b.csv"}));          // U+F0CE
  EXPECT_EQ(labels(d() + "su"), (std::vector<std::string>{" \xEF\x81\xBB  sub/"}));          // U+F07B
  EXPECT_EQ(new_path_input().title, std::optional<std::string>("\xEF\x81\xBC  File Path"));  // U+F07C
}

TEST_F(PathInputTest, BuiltWithTheCurrentDirectory) {
  fs::current_path(dir_);
  FilePathInput input = new_path_input();
  EXPECT_EQ(input.value(), d());
  EXPECT_EQ(input.title, std::optional<std::string>("File Path"));
  EXPECT_EQ(input.list_state.selected, 0u);
  // Building the input reads no entries; the list stays empty until the first refresh.
  EXPECT_TRUE(input.entries.empty());
  input.refresh();
  EXPECT_EQ(input.entries.size(), 8u);
}

TEST_F(PathInputTest, EnterAtOnceEntersTheFirstDirectory) {
  FilePathInput input = input_at(d());
  input.refresh();
  // Claimed, because entering a directory continues the choice instead of ending it.
  EXPECT_TRUE(input.handle(key(KeyKind::Enter)));
  EXPECT_EQ(input.value(), d() + "Zed/");
}

TEST_F(PathInputTest, EnterOnAFileLeavesItToTheOwner) {
  FilePathInput input = input_at(d() + "b");
  input.refresh();
  // Not claimed, but the text has already been completed to b.csv, so the owner can read the
  // finished path.
  EXPECT_FALSE(input.handle(key(KeyKind::Enter)));
  EXPECT_EQ(input.value(), d() + "b.csv");
}

TEST_F(PathInputTest, EnterTakesTheHighlightedEntryNotTheTypedName) {
  // "a" matches A.txt first: the typed beginning is replaced by that entry.
  FilePathInput input = input_at(d() + "a");
  input.refresh();
  EXPECT_FALSE(input.handle(key(KeyKind::Enter)));
  EXPECT_EQ(input.value(), d() + "A.txt");
}

TEST_F(PathInputTest, EnterWithoutEntriesKeepsTheTypedText) {
  FilePathInput input = input_at(d() + "new.csv");
  input.refresh();
  // With no match the typed name is handed over as it is, which is how a new file can be named.
  EXPECT_FALSE(input.handle(key(KeyKind::Enter)));
  EXPECT_EQ(input.value(), d() + "new.csv");
  // An existing empty directory keeps the key: nothing to hand over yet.
  FilePathInput empty = input_at(d() + "sub/");
  empty.refresh();
  EXPECT_TRUE(empty.handle(key(KeyKind::Enter)));
  EXPECT_EQ(empty.value(), d() + "sub/");
}

// For a file to be written, a completion to an existing file needs a second Enter, with the question in the
// title; a name typed in full, or a new one, goes at the first.
TEST_F(PathInputTest, ATargetCompletedToAnExistingFileAsksFirst) {
  TestThemeScope theme;
  FilePathInput input = input_at(d() + "b");
  input.confirms_completed_files = true;
  input.refresh();
  // The completion happens at once, but the key is claimed, so the owner doesn't get the path
  // until the second Enter.
  EXPECT_TRUE(input.handle(key(KeyKind::Enter)));
  EXPECT_EQ(input.value(), d() + "b.csv");
  kit::Buffer buf = draw_on_screen(input, 100, 40);
  EXPECT_NE(row_text(buf, 3).find("╭ Replace b.csv? Enter to confirm ─"), std::string::npos) << row_text(buf, 3);
  EXPECT_FALSE(input.handle(key(KeyKind::Enter)));
  EXPECT_EQ(input.value(), d() + "b.csv");

  // Here the text already equals the highlighted entry, so Enter completes nothing and there is
  // nothing to ask.
  FilePathInput typed = input_at(d() + "b.csv");
  typed.confirms_completed_files = true;
  typed.refresh();
  EXPECT_FALSE(typed.handle(key(KeyKind::Enter)));
  FilePathInput fresh = input_at(d() + "new.csv");
  fresh.confirms_completed_files = true;
  fresh.refresh();
  EXPECT_FALSE(fresh.handle(key(KeyKind::Enter)));
}

TEST_F(PathInputTest, EditingDropsTheQuestion) {
  TestThemeScope theme;
  FilePathInput input = input_at(d() + "b");
  input.confirms_completed_files = true;
  input.refresh();
  EXPECT_TRUE(input.handle(key(KeyKind::Enter)));
  // Removes the v, leaving b.cs. The question named a file that the text no longer holds, so the
  // ordinary title has to return.
  EXPECT_TRUE(input.handle(key(KeyKind::Backspace)));
  kit::Buffer buf = draw_on_screen(input, 100, 40);
  EXPECT_NE(row_text(buf, 3).find("╭ File Path ─"), std::string::npos) << row_text(buf, 3);
}

TEST_F(PathInputTest, EnterResetsTheSelectionTabKeepsIt) {
  FilePathInput input = input_at(d());
  input.refresh();
  EXPECT_TRUE(input.handle(key(KeyKind::Down)));  // sub/
  EXPECT_TRUE(input.handle(key(KeyKind::Tab)));
  EXPECT_EQ(input.value(), d() + "sub/");
  // The row number survives although the text now names another directory, so it can point beyond
  // the next list.
  EXPECT_EQ(input.list_state.selected, 1u);
  input.refresh();  // sub/ is empty: a selection beyond the list takes nothing
  EXPECT_TRUE(input.entries.empty());
  EXPECT_TRUE(input.handle(key(KeyKind::Tab)));
  EXPECT_EQ(input.value(), d() + "sub/");
  // The directory exists but is empty, so Enter is claimed; it leaves the text and still resets
  // the row.
  EXPECT_TRUE(input.handle(key(KeyKind::Enter)));
  EXPECT_EQ(input.list_state.selected, 0u);
}

TEST_F(PathInputTest, MovesWrapAround) {
  FilePathInput input = input_at(d());
  input.refresh();
  EXPECT_TRUE(input.handle(key(KeyKind::Up)));
  EXPECT_EQ(input.list_state.selected, 7u);
  EXPECT_TRUE(input.handle(key(KeyKind::Down)));
  EXPECT_EQ(input.list_state.selected, 0u);
  // Ctrl+N twice goes from 0 to 2 and Ctrl+P back to 1.
  EXPECT_TRUE(input.handle(ctrl('n')));
  EXPECT_TRUE(input.handle(ctrl('n')));
  EXPECT_TRUE(input.handle(ctrl('p')));
  EXPECT_EQ(input.list_state.selected, 1u);
  // Without a selection Up starts at the last entry and Down at the first.
  input.list_state.selected.reset();
  EXPECT_TRUE(input.handle(key(KeyKind::Up)));
  EXPECT_EQ(input.list_state.selected, 7u);
  input.list_state.selected.reset();
  EXPECT_TRUE(input.handle(key(KeyKind::Down)));
  EXPECT_EQ(input.list_state.selected, 0u);
}

TEST_F(PathInputTest, ModifiedKeysAreNotConsumed) {
  FilePathInput input = input_at(d());
  input.refresh();
  // With these modifiers the keys are left to the owner, and neither the text nor the row may
  // change on the way.
  for (const kit::KeyEvent& k :
       {key(KeyKind::Enter, Mods::SHIFT), key(KeyKind::Tab, Mods::CONTROL), key(KeyKind::Up, Mods::SHIFT),
        key(KeyKind::Down, Mods::ALT), key(KeyKind::Esc), key(KeyKind::PageDown)})
    EXPECT_FALSE(input.handle(k)) << kit::describe(k);
  EXPECT_EQ(input.value(), d());
  EXPECT_EQ(input.list_state.selected, 0u);
  // Typing goes to the text.
  type_into(input, "Ze");
  EXPECT_EQ(input.value(), d() + "Ze");
}

TEST_F(PathInputTest, DrawsTheInputOverTheList) {
  TestThemeScope theme;
  FilePathInput input = input_at(d() + "a");
  kit::Buffer buf = draw_on_screen(input, 100, 40);
  // Two entries: 6 rows from row 3, the list box closing the input box.
  EXPECT_EQ(row_text(buf, 3), std::string(10, ' ') + "╭ File Path " + repeat("─", 67) + "╮" + std::string(10, ' '));
  EXPECT_EQ(list_rows(buf, 4, 1, 10, 80), (std::vector<std::string>{d() + "a"}));
  EXPECT_EQ(row_text(buf, 5).substr(10), "├" + repeat("─", 78) + "┤" + std::string(10, ' '));
  EXPECT_EQ(list_rows(buf, 6, 2, 10, 80), (std::vector<std::string>{"A.txt", "a.json"}));
  EXPECT_EQ(row_text(buf, 8).substr(10), "╰" + repeat("─", 78) + "╯" + std::string(10, ' '));
  EXPECT_EQ(trimmed_row(buf, 9), "");
  // Column 11 is the first inside the border; the red background marks the selected row.
  EXPECT_EQ(buf.cell({11, 6})->bg, kit::Color::named(kit::Color::Kind::Red));
  // The entries were computed for the drawn text.
  EXPECT_EQ(input.computed_text, d() + "a");
}

TEST_F(PathInputTest, AnEmptyListDrawsAnEmptyBox) {
  TestThemeScope theme;
  FilePathInput input = input_at(d() + "zzz");
  kit::Buffer buf = draw_on_screen(input, 100, 40);
  // The list has no rows, so the line below the input is followed directly by the bottom border:
  // four rows in all.
  EXPECT_EQ(row_text(buf, 5).substr(10, 3), "├");
  EXPECT_EQ(row_text(buf, 6).substr(10, 3), "╰");
  EXPECT_EQ(trimmed_row(buf, 7), "");
}

TEST_F(PathInputTest, MoreThan21EntriesScrollWithTheSelection) {
  TestThemeScope theme;
  // Numbers from 100 to 129 all have three digits, so the order by bytes is also the order by
  // number.
  for (int i = 0; i < 30; ++i) std::ofstream(dir_ / "sub" / ("f" + std::to_string(100 + i))) << "x";
  FilePathInput input = input_at(d() + "sub/");
  input.refresh();
  // Moves from row 0 to row 25, past the 21 rows that fit.
  for (int i = 0; i < 25; ++i) input.handle(key(KeyKind::Down));
  kit::Buffer buf = draw_on_screen(input, 100, 40);
  // 25 rows high: rows 3 to 27.
  EXPECT_EQ(row_text(buf, 27).substr(10, 3), "╰");
  EXPECT_EQ(trimmed_row(buf, 28), "");
  // The 25 rows are 21 entries and four rows for the borders and the input. The list fills rows 6
  // to 26, and the selected f125 sits in the last of them, with f105 at the top.
  EXPECT_EQ(list_rows(buf, 26, 1, 10, 80), (std::vector<std::string>{"f125"}));
}

}  // namespace
}  // namespace velmor
