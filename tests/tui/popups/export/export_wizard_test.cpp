/*
 * Drives an export wizard key by key and checks what it leaves behind: the step it stands on, the
 * actions it posts, the file it writes and the terminal output that carries a clipboard copy. CSV
 * walks through separator, quote and target, then a path if the target is a file; the other text
 * formats begin at the target and the binary ones at the path. Posted actions and pending terminal
 * output outlive a wizard and are emptied by reading them, so the fixture drains both first and a
 * test has to read them between two exports. The working directory moves to a temporary one, which
 * is where relative export paths land.
 */
#include "tui/popups/export/export_wizard.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/settings.hpp"
#include "support/frames.hpp"
#include "support/key_events.hpp"
#include "support/posted_actions.hpp"
#include "support/screen_rows.hpp"
#include "support/test_theme.hpp"
#include "writers/clipboard.hpp"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using Ids = std::vector<ActionId>;
using Step = ExportWizard::Step;

// Binary mode keeps the bytes as written. A file that can't be opened gives an empty string, so a
// missing export shows up as a failed comparison.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ExportWizardTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The icon setting is global and changes labels and titles, so a test that turns it on must
    // not affect the next one.
    set_use_nerd_font(false);
    take_posted();
    writers::take_pending_terminal_output();
    // mkdtemp replaces the six X in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velmor-export-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    old_cwd_ = fs::current_path();
    fs::current_path(dir_);
    // The value y;z holds a semicolon, so it needs quotes when the separator is a semicolon and
    // none when it is a comma.
    frame_ = sql_frame("SELECT * FROM (VALUES (1, 'x'), (2, 'y;z')) t(a, b)");
  }
  void TearDown() override {
    set_use_nerd_font(false);
    // Step out before deleting: a process left in a removed directory can't read its current path,
    // and the next SetUp would throw.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }

  // True means only that the key was consumed. A step that refuses to go on returns it too, so
  // tests check the step separately.
  static void enter(ExportWizard& w) { EXPECT_TRUE(w.handle(key(KeyKind::Enter))); }
  // Valid on the separator and quote steps; on another step std::get throws. The reference belongs
  // to the current step, so fetch it again after an Enter that moves on.
  static TextInput& text_input(ExportWizard& w) {
    if (auto* s = std::get_if<ExportWizard::SeparatorStep>(&w.step())) return s->dialog.input;
    return std::get<ExportWizard::QuoteStep>(w.step()).dialog.input;
  }
  static FilePathInput& path_input(ExportWizard& w) { return std::get<ExportWizard::PathStep>(w.step()).input; }
  // Leaves the target step for the path step and types the path there.
  static void to_file(ExportWizard& w, const std::string& path) {
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(std::holds_alternative<ExportWizard::TargetStep>(w.step()));
    enter(w);
    ASSERT_TRUE(std::holds_alternative<ExportWizard::PathStep>(w.step()));
    path_input(w).input.set_value(path);
  }
  // The posted actions of a successful export: CloseTabModal and the status text.
  static void expect_success(const std::string& message) {
    // Reading empties the queue, so a second call in one test sees just the next export's actions.
    std::vector<AppAction> posted = take_posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].id(), ActionId::CloseTabModal);
    EXPECT_EQ(posted[1].id(), ActionId::ShowStatus);
    EXPECT_EQ(posted[1].as<payload::Text>().text, message);
  }

  fs::path dir_;
  fs::path old_cwd_;
  engine::Frame frame_;
};

// The number is the position in the step variant: 0 is the separator step, 2 the target step, 3
// the path step. Reordering the variant breaks this table.
TEST_F(ExportWizardTest, EachFormatOpensAtItsGroupsFirstStep) {
  struct Case {
    ExportFormat format;
    std::size_t step;
  };
  const Case cases[] = {
      {ExportFormat::Csv, 0},      {ExportFormat::Tsv, 2},     {ExportFormat::Json, 2},  {ExportFormat::JsonLines, 2},
      {ExportFormat::Markdown, 2}, {ExportFormat::Parquet, 3}, {ExportFormat::Arrow, 3}, {ExportFormat::Avro, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(ExportWizard(c.format, frame_).step().index(), c.step) << int(c.format);
  EXPECT_EQ(export_format_of_action(ActionId::ExportJsonl), ExportFormat::JsonLines);
  EXPECT_EQ(export_format_of_action(ActionId::ShowExportPicker), std::nullopt);
}

TEST_F(ExportWizardTest, TargetPickerAndTitles) {
  ListPicker<ExportTargetKind> p = new_export_target_picker();
  EXPECT_EQ(p.labels, (std::vector<std::string>{"File", "Clipboard"}));
  EXPECT_EQ(p.title, std::optional<std::string>("Export Target"));
  EXPECT_EQ(p.list_state.selected, 0u);
  set_use_nerd_font(true);
  // The labels are text stored when the picker is built, so the changed icon setting needs a new
  // picker.
  p = new_export_target_picker();
  EXPECT_EQ(p.labels, (std::vector<std::string>{" \xEF\x85\x9B  File", " \xEF\x83\xAA  Clipboard"}));
  EXPECT_EQ(p.title, std::optional<std::string>("\xEF\x82\x8B  Export Target"));  // U+F08B
  ExportWizard csv(ExportFormat::Csv, frame_);
  EXPECT_EQ(std::get<ExportWizard::SeparatorStep>(csv.step()).dialog.title,
            std::optional<std::string>("\xEF\x85\x82  Separator"));  // U+F142
}

TEST_F(ExportWizardTest, CsvWithThePrefillsToTheClipboard) {
  ExportWizard w(ExportFormat::Csv, frame_);
  EXPECT_EQ(text_input(w).value(), ",");
  enter(w);
  EXPECT_EQ(text_input(w).value(), "\"");
  enter(w);
  // File is preselected, so one Down reaches Clipboard.
  EXPECT_TRUE(w.handle(key(KeyKind::Down)));
  enter(w);
  expect_success("Data frame exported to clipboard in CSV format");
  // The clipboard copy is queued as an escape sequence for the terminal. With a comma as
  // separator, y;z stays unquoted.
  EXPECT_EQ(writers::take_pending_terminal_output(), writers::clipboard_sequence("a,b\n1,x\n2,y;z\n"));
}

// Longer texts are accepted and cut: ";xyz" gives the separator ; and "'abc" the quote '.
TEST_F(ExportWizardTest, CsvTakesTheFirstCharacterOfEachText) {
  ExportWizard w(ExportFormat::Csv, frame_);
  text_input(w).set_value(";xyz");
  enter(w);
  text_input(w).set_value("'abc");
  enter(w);
  EXPECT_EQ(w.separator(), U';');
  EXPECT_EQ(w.quote(), U'\'');
  to_file(w, "semi.csv");
  enter(w);
  expect_success("Data frame exported to 'semi.csv' in CSV format");
  // Only y;z contains the chosen separator, so it alone is wrapped in the chosen quote.
  EXPECT_EQ(read_file(dir_ / "semi.csv"), "a;b\n1;x\n2;'y;z'\n");
}

TEST_F(ExportWizardTest, EmptySeparatorOrQuoteIgnoresEnter) {
  ExportWizard w(ExportFormat::Csv, frame_);
  // Backspace deletes the one prefilled character and leaves nothing to take as separator. Enter
  // is still consumed, but the step stays and nothing is posted.
  EXPECT_TRUE(w.handle(key(KeyKind::Backspace)));
  enter(w);
  EXPECT_TRUE(std::holds_alternative<ExportWizard::SeparatorStep>(w.step()));
  type_into(w, "|");
  enter(w);
  EXPECT_TRUE(w.handle(key(KeyKind::Backspace)));
  enter(w);
  EXPECT_TRUE(std::holds_alternative<ExportWizard::QuoteStep>(w.step()));
  EXPECT_EQ(posted_ids(), Ids{});
}

TEST_F(ExportWizardTest, TsvToAFileWithoutAHeaderNamesOnlyTheFile) {
  fs::create_directory(dir_ / "out");
  ExportWizard w(ExportFormat::Tsv, frame_);
  to_file(w, (dir_ / "out" / "t.tsv").string());
  enter(w);
  expect_success("Data frame exported to 't.tsv' in TSV format");
  // The column names a and b are absent: TSV goes out without a header line, unlike CSV.
  EXPECT_EQ(read_file(dir_ / "out" / "t.tsv"), "1\tx\n2\ty;z\n");
}

TEST_F(ExportWizardTest, TextFormatsToTheClipboardAndToFiles) {
  struct Case {
    ExportFormat format;
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {ExportFormat::Json, "JSON", R"([{"a":1,"b":"x"},{"a":2,"b":"y;z"}])"},
      {ExportFormat::JsonLines, "JSON Line", "{\"a\":1,\"b\":\"x\"}\n{\"a\":2,\"b\":\"y;z\"}\n"},
      {ExportFormat::Markdown, "Markdown", "| a | b |\n|---|---|\n| 1 | x |\n| 2 | y;z |\n"},
  };
  for (const Case& c : cases) {
    ExportWizard clip(c.format, frame_);
    // End jumps to the last entry, Clipboard.
    EXPECT_TRUE(clip.handle(key(KeyKind::End)));
    enter(clip);
    expect_success(std::string("Data frame exported to clipboard in ") + c.name + " format");
    // Taken before the next export, so that the sequence belongs to this wizard alone.
    std::string sequence = writers::take_pending_terminal_output();
    EXPECT_THAT(sequence, ::testing::StartsWith("\x1b]52;c;")) << c.name;

    ExportWizard file(c.format, frame_);
    // The same name is used in each round, so the exact comparison below also shows that an
    // existing file is replaced and not appended to.
    to_file(file, "out.txt");
    enter(file);
    expect_success(std::string("Data frame exported to 'out.txt' in ") + c.name + " format");
    std::string written = read_file(dir_ / "out.txt");
    EXPECT_EQ(written, c.text) << c.name;
    // The clipboard receives the same bytes as the file.
    EXPECT_EQ(sequence, writers::clipboard_sequence(written)) << c.name;
  }
}

TEST_F(ExportWizardTest, BinaryFormatsWriteTheirFiles) {
  struct Case {
    ExportFormat format;
    const char* name;
    // The bytes the format begins with. The test compares these and not the rest of the file.
    std::string magic;
  };
  const Case cases[] = {
      {ExportFormat::Parquet, "Parquet", "PAR1"},
      {ExportFormat::Arrow, "Arrow", "ARROW1"},
      {ExportFormat::Avro, "Avro", "Obj\x01"},
  };
  for (const Case& c : cases) {
    ExportWizard w(c.format, frame_);
    path_input(w).input.set_value("data.bin");
    enter(w);
    expect_success(std::string("Data frame exported to 'data.bin' in ") + c.name + " format");
    EXPECT_THAT(read_file(dir_ / "data.bin"), ::testing::StartsWith(c.magic)) << c.name;
  }
}

// With no entry in the directory to pick, Enter neither exports nor leaves the path step.
TEST_F(ExportWizardTest, EnterOnAnExistingEmptyDirectoryStays) {
  fs::create_directory(dir_ / "empty");
  ExportWizard w(ExportFormat::Parquet, frame_);
  path_input(w).input.set_value((dir_ / "empty").string() + "/");
  draw_on_screen(w, 100, 40);
  enter(w);
  EXPECT_TRUE(std::holds_alternative<ExportWizard::PathStep>(w.step()));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(fs::is_empty(dir_ / "empty"));
}

TEST_F(ExportWizardTest, AFailedExportShowsTheErrorAndEnterRetries) {
  ExportWizard w(ExportFormat::JsonLines, frame_);
  to_file(w, (dir_ / "no" / "such" / "x.jsonl").string());
  enter(w);
  std::vector<AppAction> posted = take_posted();
  // One action only: without CloseTabModal the wizard stays open and keeps the typed path.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowError);
  EXPECT_FALSE(posted[0].as<payload::Text>().text.empty());
  EXPECT_EQ(path_input(w).value(), (dir_ / "no" / "such" / "x.jsonl").string());
  // Once the missing parents exist, the same wizard succeeds with a second Enter and no retyping.
  fs::create_directories(dir_ / "no" / "such");
  enter(w);
  expect_success("Data frame exported to 'x.jsonl' in JSON Line format");
  EXPECT_TRUE(fs::exists(dir_ / "no" / "such" / "x.jsonl"));
}

// The export runs on the main thread: a FIFO without a reader would freeze the screen. It is refused like any
// failed export, and the wizard stays.
TEST_F(ExportWizardTest, AFifoIsRefusedAndTheWizardStays) {
  std::string fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ExportWizard w(ExportFormat::Markdown, frame_);
  to_file(w, fifo);
  enter(w);
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowError);
  EXPECT_EQ(posted[0].as<payload::Text>().text, fifo + " is a FIFO, not a regular file");
  EXPECT_TRUE(std::holds_alternative<ExportWizard::PathStep>(w.step()));
}

TEST_F(ExportWizardTest, ASeparatorTheWriterRefusesFailsAtTheTarget) {
  ExportWizard w(ExportFormat::Csv, frame_);
  // One character, but three bytes in UTF-8. The separator step accepts it and the refusal comes
  // only when the export runs at the target step.
  text_input(w).set_value("€");
  enter(w);
  enter(w);
  EXPECT_TRUE(w.handle(key(KeyKind::Down)));
  enter(w);
  std::vector<AppAction> posted = take_posted();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].id(), ActionId::ShowError);
  EXPECT_TRUE(std::holds_alternative<ExportWizard::TargetStep>(w.step()));
  // The refused export leaves no partial clipboard sequence behind.
  EXPECT_EQ(writers::take_pending_terminal_output(), "");
}

TEST_F(ExportWizardTest, EscClosesTheWholeWizardFromThePathStep) {
  ExportWizard w(ExportFormat::Markdown, frame_);
  to_file(w, "x.md");
  // With a modifier, Esc and Enter are reported as not handled and post nothing.
  EXPECT_FALSE(w.handle(key(KeyKind::Esc, Mods::SHIFT)));
  EXPECT_FALSE(w.handle(key(KeyKind::Enter, Mods::ALT)));
  EXPECT_EQ(posted_ids(), Ids{});
  EXPECT_TRUE(w.handle(key(KeyKind::Esc)));
  EXPECT_EQ(posted_ids(), (Ids{ActionId::CloseTabModal, ActionId::ClosePopup}));
  EXPECT_FALSE(fs::exists(dir_ / "x.md"));
}

TEST_F(ExportWizardTest, DrawsTheCurrentStep) {
  TestThemeScope theme;
  ExportWizard w(ExportFormat::Json, frame_);
  kit::Buffer buf = draw_on_screen(w, 100, 40);
  // The offset counts bytes, which equals screen columns as long as the cells left of the popup
  // take one byte each.
  EXPECT_THAT(row_text(buf, 3).substr(10), ::testing::StartsWith("╭ Export Target ─"));
  EXPECT_EQ(list_rows(buf, 4, 2, 10, 80), (std::vector<std::string>{"File", "Clipboard"}));
  enter(w);
  buf = draw_on_screen(w, 100, 40);
  EXPECT_THAT(row_text(buf, 3).substr(10), ::testing::StartsWith("╭ File Path ─"));
  // The path step starts with the working directory and a trailing slash.
  EXPECT_EQ(list_rows(buf, 4, 1, 10, 80), (std::vector<std::string>{dir_.string() + "/"}));
}

TEST_F(ExportWizardTest, FileNameInTheMessage) {
  struct Case {
    std::string path;
    std::string name;
  };
  // A trailing slash or "/." is ignored, so "a/b/" gives b, while "/" and "a/.." have no name to
  // show. The byte FF isn't valid UTF-8 and becomes U+FFFD, written EF BF BD.
  const Case cases[] = {
      {"a/b/c.csv", "c.csv"},
      {"c.csv", "c.csv"},
      {"/", ""},
      {"a/..", ""},
      {"a/b/", "b"},
      {"a/b/.", "b"},
      {"x\xFF.csv", "x\xEF\xBF\xBD.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_file_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace velmor
