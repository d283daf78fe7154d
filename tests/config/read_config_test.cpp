/*
 * Checks how TOML text becomes an AppConfig, and what happens when it cannot. Missing keys take
 * their defaults and unknown ones are skipped, while a known key with a bad value fails the whole
 * read with an error that names the key. The later tests go through the config file in a temporary
 * home directory, where a missing file gives the defaults but an unreadable one is an error.
 */
#include "config/read_config.hpp"

#include <gtest/gtest.h>

#include "config/config_file.hpp"
#include "support/case_printer.hpp"
#include "support/temporary_home.hpp"

namespace velmor {
namespace {

using velmor::testing_support::PrintTo;

// For texts that must be accepted. On an error it records a failure and returns a default
// AppConfig, so the calling test goes on and its other checks may fail too.
AppConfig read_ok(std::string_view text) {
  auto config = read_config_text(text);
  if (!config) {
    ADD_FAILURE() << config.error().message();
    return AppConfig{};
  }
  return *std::move(config);
}

// The counterpart of read_ok, for texts that must be rejected. If the text is accepted, the
// failure is recorded and the empty result makes the caller's message checks fail as well.
std::string read_error(std::string_view text) {
  auto config = read_config_text(text);
  if (config) {
    ADD_FAILURE() << "accepted: " << text;
    return "";
  }
  return config.error().message();
}

TEST(ReadConfig, EmptyDocumentGivesTheDefaults) {
  AppConfig c = read_ok("");
  EXPECT_EQ(c.theme.kind, ThemeKind::Monokai);
  // This check is fatal because the next line dereferences the styler.
  ASSERT_TRUE(c.theme.styler);
  EXPECT_EQ(c.theme.styler->describe(), "Monokai");
  EXPECT_TRUE(c.show_table_row_numbers);
  EXPECT_FALSE(c.use_nerd_font);
  EXPECT_EQ(c.fp_precision, -1);
  EXPECT_EQ(c.http, HttpConfig{});
}

TEST(ReadConfig, EveryKey) {
  AppConfig c = read_ok(R"(
theme = "Dracula"
show_table_row_numbers = false
use_nerd_font = true
fp_precision = 3

[http]
user_agent = "velmor-test/1"
max_redirects = 4294967295
https_only = true
connect_timeout = { secs = 10, nanos = 0 }

[http.read_timeout]
secs = 1
nanos = 2500000000

[http.request_timeout]
secs = 0
nanos = 5
)");
  EXPECT_EQ(c.theme.kind, ThemeKind::Dracula);
  EXPECT_EQ(c.theme.styler->describe(), "Dracula");
  EXPECT_FALSE(c.show_table_row_numbers);
  EXPECT_TRUE(c.use_nerd_font);
  EXPECT_EQ(c.fp_precision, 3);
  EXPECT_EQ(c.http.user_agent, std::optional<std::string>("velmor-test/1"));
  // This is the largest value that fits in 32 bits; the error cases below try the next one up.
  EXPECT_EQ(c.http.max_redirects, std::optional<std::uint32_t>(4294967295u));
  EXPECT_TRUE(c.http.https_only);
  EXPECT_EQ(c.http.connect_timeout, (Duration{10, 0}));
  // 2500000000 nanoseconds are 2 seconds and 500000000 nanoseconds, and the 2 is added to the 1
  // given as secs.
  EXPECT_EQ(c.http.read_timeout, (Duration{3, 500000000}));  // whole seconds of the nanoseconds carry over
  EXPECT_EQ(c.http.request_timeout, (Duration{0, 5}));
}

TEST(ReadConfig, UnknownKeysAreSkippedWhateverTheirValue) {
  // Keys are matched with their case, so Theme and Https_only are unknown here and their wrongly
  // typed values raise no error. The known fp_precision between them is still read.
  AppConfig c = read_ok(R"(
Theme = 5
colour = [1, 2]
fp_precision = -5
[http]
proxy = { a = 1 }
Https_only = "yes"
[other]
x = 1
)");
  EXPECT_EQ(c.theme.kind, ThemeKind::Monokai);
  EXPECT_EQ(c.fp_precision, -5);
  EXPECT_FALSE(c.http.https_only);
}

// A text that must be rejected, with the two parts of the message that are compared.
struct ErrorCase {
  const char* name;
  const char* text;
  const char* message;  // the first line
  const char* key;      // the key path named by the second line
};

class ReadConfigError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ReadConfigError, NamesTheProblemAndTheKey) {
  std::string message = read_error(GetParam().text);
  // If the message has no line break, find returns npos and substr yields the whole message.
  std::string first = message.substr(0, message.find('\n'));
  EXPECT_EQ(first, GetParam().message);
  // The closing backtick makes the path match in full, so `http` cannot pass for
  // `http.user_agent`.
  EXPECT_NE(message.find(std::string("\nfor key `") + GetParam().key + "`"), std::string::npos) << message;
}

// A value of the wrong kind is an "invalid type", while an integer outside the range is an
// "invalid value", tried at -129 for i8 and at 4294967296 for u32. A missing field is reported at
// the table that lacks it, such as http.connect_timeout, but a bad field at its own path, such as
// http.connect_timeout.secs.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadConfigError,
    testing::Values(
        ErrorCase{"theme_in_lower_case", "theme = \"monokai\"", "Matching variant not found", "theme"},
        ErrorCase{"theme_with_a_space", "theme = \" Monokai\"", "Matching variant not found", "theme"},
        ErrorCase{"theme_not_a_string", "theme = 1", "invalid type: integer `1`, expected a string", "theme"},
        ErrorCase{"row_numbers_as_string", "show_table_row_numbers = \"yes\"",
                  "invalid type: string \"yes\", expected a boolean", "show_table_row_numbers"},
        ErrorCase{"nerd_font_as_integer", "use_nerd_font = 1", "invalid type: integer `1`, expected a boolean",
                  "use_nerd_font"},
        ErrorCase{"precision_too_large", "fp_precision = 200", "invalid value: integer `200`, expected i8",
                  "fp_precision"},
        ErrorCase{"precision_too_small", "fp_precision = -129", "invalid value: integer `-129`, expected i8",
                  "fp_precision"},
        ErrorCase{"precision_float", "fp_precision = 1.5", "invalid type: floating point `1.5`, expected i8",
                  "fp_precision"},
        ErrorCase{"http_not_a_table", "http = 3", "invalid type: integer `3`, expected struct HttpConfig", "http"},
        ErrorCase{"user_agent_array", "[http]\nuser_agent = [\"a\"]", "invalid type: sequence, expected a string",
                  "http.user_agent"},
        ErrorCase{"redirects_negative", "[http]\nmax_redirects = -1", "invalid value: integer `-1`, expected u32",
                  "http.max_redirects"},
        ErrorCase{"redirects_too_many", "[http]\nmax_redirects = 4294967296",
                  "invalid value: integer `4294967296`, expected u32", "http.max_redirects"},
        ErrorCase{"timeout_without_nanos", "[http.connect_timeout]\nsecs = 5", "missing field `nanos`",
                  "http.connect_timeout"},
        ErrorCase{"timeout_without_secs", "[http.read_timeout]\nnanos = 5", "missing field `secs`",
                  "http.read_timeout"},
        ErrorCase{"timeout_as_number", "[http]\nrequest_timeout = 5",
                  "invalid type: integer `5`, expected struct Duration", "http.request_timeout"},
        ErrorCase{"timeout_negative_secs", "[http.connect_timeout]\nsecs = -1\nnanos = 0",
                  "invalid value: integer `-1`, expected u64", "http.connect_timeout.secs"},
        ErrorCase{"https_only_string", "[http]\nhttps_only = \"true\"",
                  "invalid type: string \"true\", expected a boolean", "http.https_only"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(ReadConfig, TheFirstBadKeyInDocumentOrderIsReported) {
  // Both values are bad. By name fp_precision would come first, so the error shows that the
  // position in the text decides and not the sorted order of the keys.
  std::string message = read_error("use_nerd_font = 2\nfp_precision = 500\n");
  EXPECT_EQ(message.substr(0, message.find('\n')), "invalid type: integer `2`, expected a boolean");
  EXPECT_NE(message.find("at line 1, column"), std::string::npos) << message;
}

TEST(ReadConfig, TomlSyntaxAndDuplicateKeysFail) {
  EXPECT_NE(read_error("theme = ").find("TOML parse error at line 1"), std::string::npos);
  // Repeating a key is an error even when both values are the same, and it is reported at the
  // second one.
  EXPECT_NE(read_error("theme = \"Monokai\"\ntheme = \"Monokai\"\n").find("TOML parse error at line 2"),
            std::string::npos);
}

TEST(ReadConfig, DurationOverflowWhenNanosecondsCarry) {
  EXPECT_EQ(duration_from_parts(UINT64_MAX, 999999999)->secs, UINT64_MAX);
  // One whole second of nanoseconds has to be carried into a count that is already at its maximum.
  // With 999999999 nothing is carried, so the same seconds are accepted above.
  auto overflow = duration_from_parts(UINT64_MAX, 1000000000);
  ASSERT_FALSE(overflow.ok());
  EXPECT_EQ(overflow.error().message(), "overflow deserializing Duration");
  // 4294967295 nanoseconds are 4 seconds and 294967295 nanoseconds, which makes 1 + 4 = 5 seconds.
  EXPECT_EQ(*duration_from_parts(1, 4294967295u), (Duration{5, 294967295}));
}

TEST(ReadConfig, ReadsTheTableItIsGiven) {
  // The document is parsed beforehand here, so read_config works from a table without being given
  // the source text.
  toml::table document = toml::parse("theme = \"Nord\"\nfp_precision = 2");
  auto config = read_config(document);
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->theme.kind, ThemeKind::Nord);
  EXPECT_EQ(config->fp_precision, 2);
}

using ConfigFile = testing_support::TemporaryHome;

TEST_F(ConfigFile, PathIsBelowTheHomeDirectory) {
  EXPECT_EQ(*config_path(), home_ / ".config" / "velmor" / "config.toml");
}

// Startup treats a missing file as normal and must not create even the .config folder.
TEST_F(ConfigFile, StartupWithoutAFileUsesTheDefaultsAndWritesNothing) {
  auto config = load_startup_config();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->theme.kind, ThemeKind::Monokai);
  EXPECT_FALSE(std::filesystem::exists(home_ / ".config"));
}

TEST_F(ConfigFile, StartupReadsAnExistingFile) {
  write(config_dir() / "config.toml", "theme = \"Nord\"\n");
  auto config = load_startup_config();
  ASSERT_TRUE(config.ok());
  EXPECT_EQ(config->theme.kind, ThemeKind::Nord);
}

TEST_F(ConfigFile, NotUtf8IsAnError) {
  // The byte 0xFF cannot occur in UTF-8. The escape ends before the k because k is not a
  // hexadecimal digit.
  write(config_dir() / "config.toml", "theme = \"Mono\xFFkai\"\n");
  auto config = load_startup_config();
  ASSERT_FALSE(config.ok());
  EXPECT_NE(config.error().message().find("stream did not contain valid UTF-8"), std::string::npos);
}

TEST_F(ConfigFile, AFolderInPlaceOfTheFileIsAnError) {
  // Something exists at the path, so this must not be taken for a missing file and answered with
  // the defaults.
  std::filesystem::create_directories(config_dir() / "config.toml");
  auto config = load_startup_config();
  ASSERT_FALSE(config.ok());
  EXPECT_NE(config.error().message().find("Is a directory"), std::string::npos) << config.error().message();
}

TEST(EditorError, Text) { EXPECT_EQ(editor_not_set_error().message(), "$EDITOR is not set"); }

}  // namespace
}  // namespace velmor
