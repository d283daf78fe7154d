/*
 * Exercises the process-wide settings: how they first come into being, how they are changed, saved
 * and reloaded, and how a theme stays alive while someone holds it. Whichever comes first, a read
 * or an install, fixes the initial settings, so those tests run in a fresh process each. The other
 * tests share one process and reset the settings before they start. Saving writes the current
 * settings to config.toml in a temporary home, and reloading reads that file back.
 */
#include "config/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/config_file.hpp"
#include "support/fresh_process.hpp"
#include "support/temporary_home.hpp"

namespace velmor {
namespace {

// The settings are process-wide and created once, so every test starts from the defaults put back in place.
class Settings : public testing_support::TemporaryHome {
protected:
  void SetUp() override {
    TemporaryHome::SetUp();
    // install_settings has no effect once settings exist, so only replace_settings can undo what
    // an earlier test left behind.
    replace_settings(default_app_config());
  }
};

// What happens before the settings exist is checked in a child started afresh, which removes its own home.
class FirstUse : public testing_support::TemporaryHome {
protected:
  template <typename Checks>
  void in_fresh_process(Checks checks) {
    testing_support::in_fresh_process(checks, [this] { TearDown(); });
  }
};

// The exact text saved for the defaults. Optional HTTP values that are not set are left out, so
// https_only is the only key under [http].
const char* const kDefaultFile =
    "theme = \"Monokai\"\n"
    "show_table_row_numbers = true\n"
    "use_nerd_font = false\n"
    "fp_precision = -1\n"
    "\n"
    "[http]\n"
    "https_only = false\n";

TEST_F(FirstUse, ReadingFirstCreatesTheDefaultsAndInstallThenChangesNothing) {
  in_fresh_process([] {
    // This first read creates the settings from the defaults, which is why the install further
    // down comes too late.
    EXPECT_EQ(current_theme().kind(), ThemeKind::Monokai);
    EXPECT_TRUE(show_table_row_numbers());
    EXPECT_FALSE(use_nerd_font());
    EXPECT_EQ(fp_precision(), -1);
    EXPECT_EQ(http_config(), HttpConfig{});
    AppConfig other = default_app_config();
    other.use_nerd_font = true;
    install_settings(std::move(other));
    EXPECT_FALSE(use_nerd_font());
  });
}

TEST_F(FirstUse, InstallTakesEffectOnce) {
  in_fresh_process([] {
    AppConfig first = default_app_config();
    first.theme = build_theme(ThemeKind::Nord);
    first.fp_precision = 4;
    install_settings(std::move(first));
    AppConfig second = default_app_config();
    second.fp_precision = 7;
    install_settings(std::move(second));
    EXPECT_EQ(current_theme().kind(), ThemeKind::Nord);
    // The second install is ignored as a whole, so the precision stays 4 and does not become 7.
    EXPECT_EQ(fp_precision(), 4);
  });
}

TEST_F(Settings, SavingTheDefaultsWritesTheFileAndItsFolder) {
  ASSERT_TRUE(save_config().ok());
  EXPECT_EQ(read(config_dir() / "config.toml"), kDefaultFile);
  // The folders it makes are the user's alone.
  for (const auto& folder : {home_ / ".config", config_dir()}) {
    // The struct keyword is needed because a function named stat hides the type.
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
}

TEST_F(Settings, SavingWritesEverySetValueInKeyOrder) {
  AppConfig c = default_app_config();
  c.theme = build_theme(ThemeKind::TokyoNight);
  c.show_table_row_numbers = false;
  c.use_nerd_font = true;
  c.fp_precision = -5;
  // The quotes and the backslash have to be escaped in the saved file.
  c.http.user_agent = "agent \"quoted\"\\";
  c.http.max_redirects = 3;
  c.http.https_only = true;
  c.http.connect_timeout = Duration{10, 0};
  c.http.request_timeout = Duration{2, 500};
  replace_settings(std::move(c));
  ASSERT_TRUE(save_config().ok());
  // The plain keys of [http] must come before its timeout tables, because in TOML a key belongs to
  // the last header above it. read_timeout is not set, so it gets no table.
  EXPECT_EQ(read(config_dir() / "config.toml"),
            "theme = \"TokyoNight\"\n"
            "show_table_row_numbers = false\n"
            "use_nerd_font = true\n"
            "fp_precision = -5\n"
            "\n"
            "[http]\n"
            "user_agent = \"agent \\\"quoted\\\"\\\\\"\n"
            "max_redirects = 3\n"
            "https_only = true\n"
            "\n"
            "[http.connect_timeout]\n"
            "secs = 10\n"
            "nanos = 0\n"
            "\n"
            "[http.request_timeout]\n"
            "secs = 2\n"
            "nanos = 500\n");
}

TEST_F(Settings, ASavedFileReadsBackToTheSameSettings) {
  AppConfig c = default_app_config();
  c.theme = build_theme(ThemeKind::Custom);
  c.fp_precision = -5;
  // The tab, the line break and the non-ASCII letter must all survive being written as a TOML
  // string and read again.
  c.http.user_agent = "tab\there\nand é";
  // This is the largest nanosecond part that does not carry into the seconds, so it has to come
  // back unchanged.
  c.http.read_timeout = Duration{1, 999999999};
  // The settings receive a copy, since c is compared with the result at the end.
  replace_settings(c);
  ASSERT_TRUE(save_config().ok());
  auto back = read_config_file(config_dir() / "config.toml");
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_EQ(back->theme.kind, ThemeKind::Custom);
  EXPECT_EQ(back->fp_precision, -5);
  EXPECT_EQ(back->http, c.http);
}

TEST_F(Settings, SavingReplacesTheFileWholeAndKeepsItsPermissions) {
  // The old theme and the comment must both be gone afterwards: saving does not merge with the
  // existing text.
  write(config_dir() / "config.toml", "theme = \"Nord\"\n# the user's notes\n");
  ASSERT_EQ(::chmod((config_dir() / "config.toml").c_str(), 0600), 0);
  ASSERT_TRUE(save_config().ok());
  EXPECT_EQ(read(config_dir() / "config.toml"), kDefaultFile);
  struct stat st {};
  ASSERT_EQ(::stat((config_dir() / "config.toml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // no temporary file is left behind
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(config_dir())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(Settings, SavingThroughASymbolicLinkReplacesItsTarget) {
  write(home_ / "dotfiles" / "velmor.toml", "old\n");
  // The folder has to exist before a link can be created in it.
  std::filesystem::create_directories(config_dir());
  std::filesystem::create_symlink(home_ / "dotfiles" / "velmor.toml", config_dir() / "config.toml");
  ASSERT_TRUE(save_config().ok());
  // The link must still be a link. Putting a plain file in its place would leave the file in
  // dotfiles with its old text.
  EXPECT_TRUE(std::filesystem::is_symlink(config_dir() / "config.toml"));
  EXPECT_EQ(read(home_ / "dotfiles" / "velmor.toml"), kDefaultFile);
}

TEST_F(Settings, AFailedSaveLeavesNoTemporaryFile) {
  // A folder that is not empty stands where the file should go, so it cannot be replaced by a
  // file.
  std::filesystem::create_directories(config_dir() / "config.toml" / "inside");
  auto saved = save_config();
  ASSERT_FALSE(saved.ok());
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(config_dir())) ++entries;
  // The one entry is the folder config.toml itself.
  EXPECT_EQ(entries, 1);
}

TEST_F(Settings, SavingFailsWhenTheFolderCannotBeMade) {
  // With a plain file named .config, no folder can be created below it, and the error has to
  // mention that path.
  write(home_ / ".config", "a file where the folder should be");
  auto saved = save_config();
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().message().find(".config"), std::string::npos) << saved.error().message();
}

TEST_F(Settings, ReloadReplacesTheSettingsOrKeepsThemOnError) {
  EXPECT_FALSE(reload_settings().ok());  // no file: an error on reload
  EXPECT_EQ(current_theme().kind(), ThemeKind::Monokai);
  write(config_dir() / "config.toml", "theme = \"Nord\"\nuse_nerd_font = true\n[http]\nhttps_only = true\n");
  ASSERT_TRUE(reload_settings().ok());
  EXPECT_EQ(current_theme().kind(), ThemeKind::Nord);
  EXPECT_TRUE(use_nerd_font());
  EXPECT_TRUE(http_config().https_only);
  // The theme is valid but the next key is not. The theme staying Nord shows that nothing of a
  // rejected file is applied.
  write(config_dir() / "config.toml", "theme = \"Dracula\"\nuse_nerd_font = 3\n");
  EXPECT_FALSE(reload_settings().ok());
  EXPECT_EQ(current_theme().kind(), ThemeKind::Nord);
  EXPECT_TRUE(use_nerd_font());
}

TEST_F(Settings, TogglesFlipTheirFlag) {
  // A toggle returns the new value: this flag starts as true, so the first call gives false and
  // the second true.
  EXPECT_FALSE(toggle_show_table_row_numbers());
  EXPECT_FALSE(show_table_row_numbers());
  EXPECT_TRUE(toggle_show_table_row_numbers());
  EXPECT_TRUE(toggle_use_nerd_font());
  EXPECT_TRUE(use_nerd_font());
  set_fp_precision(3);
  EXPECT_EQ(fp_precision(), 3);
}

TEST_F(Settings, ReplacingTheThemeKeepsAHeldOneAlive) {
  Theme held = current_theme_value();
  // The weak pointer observes the styler without keeping it alive, so it shows when the last owner
  // lets go.
  std::weak_ptr<const Styler> watch = held.styler;
  set_theme(build_theme(ThemeKind::Nord));
  EXPECT_EQ(current_theme().kind(), ThemeKind::Nord);
  EXPECT_EQ(current_theme().background(), build_theme(ThemeKind::Nord).styler->background());
  // The settings now hold Nord, so held is what keeps the old styler alive.
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(held.styler->describe(), "Monokai");
  set_theme(held);
  EXPECT_EQ(current_theme().kind(), ThemeKind::Monokai);
  // Setting the held theme puts the very same styler object back, not a new one of the same kind.
  EXPECT_EQ(current_theme_value().styler, watch.lock());
  // Clearing held leaves the settings as the last owner, so the next set_theme must free the
  // styler.
  held = Theme{};
  set_theme(build_theme(ThemeKind::Dracula));
  EXPECT_TRUE(watch.expired());
}

TEST_F(Settings, CurrentThemeAnswersEveryQuestion) {
  // This styler is built separately from the one in the settings, so the comparison is between the
  // answers and not the objects.
  auto monokai = build_theme(ThemeKind::Monokai).styler;
  CurrentTheme t = current_theme();
  // several questions in one expression: each holds the lock for itself only
  EXPECT_EQ((std::vector{t.table_header(), t.rows(3), t.row_highlight(), t.table_headers(4), t.table_tags(5), t.block(),
                         t.block_tag(), t.text(), t.text_highlighted(), t.subtext(), t.error(), t.chart(6), t.gutter(7),
                         t.background()}),
            (std::vector{monokai->table_header(), monokai->rows(3), monokai->row_highlight(), monokai->table_headers(4),
                         monokai->table_tags(5), monokai->block(), monokai->block_tag(), monokai->text(),
                         monokai->text_highlighted(), monokai->subtext(), monokai->error(), monokai->chart(6),
                         monokai->gutter(7), monokai->background()}));
}

}  // namespace
}  // namespace velmor
