/*
 * Asks for the reader options of an import one step at a time and hands the finished configuration
 * to import_load. Each step owns its widget and the answers given so far. Its enter() returns the
 * next step with those answers moved into it, returns itself to stay put when it refuses the
 * input, or returns null once the load has been run. As the answers move on, a step that was left
 * is an empty shell and cannot be entered again.
 */
#include "tui/popups/import_wizard/import_options.hpp"

#include "actions/action_queue.hpp"
#include "config/settings.hpp"
#include "config/value_parsers.hpp"
#include "readers/reader_choice.hpp"
#include "tui/kit/utf8.hpp"
#include "tui/popups/import_wizard/import_load.hpp"
#include "tui/popups/inputs/icons.hpp"

namespace velmor {
namespace {

constexpr char32_t has_header_glyph = 0xF1DC;
constexpr char32_t widths_glyph = 0xF07E;
constexpr char32_t flexible_glyph = 0xF0B2;

// new_yes_no_list leaves the title open, so each question puts its own on the same list.
ListPicker<YesNo> titled_yes_no(char32_t glyph, std::string_view title) {
  ListPicker<YesNo> list = new_yes_no_list();
  list.title = icon_title(glyph, title);
  return list;
}

// Some(answer) when a row is selected.
std::optional<bool> yes_no_answer(const ListPicker<YesNo>& list) {
  // No selected row gives none, and each caller has its own fallback: the CSV header and the
  // flexible width steps take yes, the fixed-width header step does not move.
  const YesNo* value = list.selected_value();
  if (!value) return std::nullopt;
  return *value == YesNo::Yes;
}

// Decodes at offset 0 without looking at the length, so callers must rule out empty text first.
char32_t first_char(const std::string& text) { return kit::decode_utf8(text, 0).code_point; }

// The reader has room for one character each as separator and quote, so the input is limited to
// what will be used.
TextInputDialog one_char_dialog(char32_t glyph, std::string_view title, std::string initial) {
  TextInputDialog dialog = icon_text_dialog(glyph, title, std::move(initial));
  dialog.input.max_chars = 1;
  return dialog;
}

// ---- CSV ---------------------------------------------------------------------------------------------------

class CsvQuoteStep : public ImportStep {
public:
  CsvQuoteStep(readers::Source source, bool has_header, char32_t separator)
      : source_(std::move(source)),
        has_header_(has_header),
        separator_(separator),
        dialog_(one_char_dialog(quote_glyph, "Quote", "\"")) {}
  Component& component() override { return dialog_; }
  std::string_view name() const override { return "Quote"; }
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep> self) override {
    // Tested before first_char, which needs a character to decode. The step is returned with its
    // source untouched, so the user can type one and press Enter again.
    if (dialog_.input.value().empty()) {
      post_action(AppAction::show_status("Invalid quote char"));
      return self;
    }
    readers::CsvToDataFrame reader;
    reader.quote_char = first_char(dialog_.input.value());
    reader.separator_char = separator_;
    // The reader's flag is the reverse of the question: Yes to "Has Header" makes has_header_ true
    // and no_header false.
    reader.no_header = !has_header_;
    reader.ignore_errors = true;
    import_load(source_, reader);
    // Null ends the wizard even when the load failed, as import_load has already posted the
    // popup's close and reports its errors itself.
    return nullptr;
  }

private:
  readers::Source source_;
  bool has_header_;
  char32_t separator_;
  TextInputDialog dialog_;
};

class CsvSeparatorStep : public ImportStep {
public:
  CsvSeparatorStep(readers::Source source, bool has_header)
      : source_(std::move(source)),
        has_header_(has_header),
        dialog_(one_char_dialog(separator_glyph, "Separator", ",")) {}
  Component& component() override { return dialog_; }
  std::string_view name() const override { return "Separator"; }
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep> self) override {
    if (dialog_.input.value().empty()) {
      post_action(AppAction::show_status("Invalid separator"));
      return self;
    }
    // Moves the source out, so nothing may use this step afterwards; that is why the refusal above
    // comes first.
    return std::make_unique<CsvQuoteStep>(std::move(source_), has_header_, first_char(dialog_.input.value()));
  }

private:
  readers::Source source_;
  bool has_header_;
  TextInputDialog dialog_;
};

class CsvHasHeaderStep : public ImportStep {
public:
  explicit CsvHasHeaderStep(readers::Source source)
      : source_(std::move(source)), list_(titled_yes_no(has_header_glyph, "Has Header")) {}
  Component& component() override { return list_; }
  std::string_view name() const override { return "HasHeader"; }
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep>) override {
    // Without a selected row the file is taken to have a header.
    return std::make_unique<CsvSeparatorStep>(std::move(source_), yes_no_answer(list_).value_or(true));
  }

private:
  readers::Source source_;
  ListPicker<YesNo> list_;
};

// ---- fixed width -------------------------------------------------------------------------------------------

struct FwfAnswers {
  // Moved from each fixed-width step to the next while `reader` fills up: widths, has_header,
  // separator_length and at last flexible_width.
  readers::Source source;
  readers::FwfToDataFrame reader;
};

class FwfFlexibleWidthStep : public ImportStep {
public:
  explicit FwfFlexibleWidthStep(FwfAnswers answers)
      : answers_(std::move(answers)), list_(titled_yes_no(flexible_glyph, "Flexible Width")) {}
  Component& component() override { return list_; }
  std::string_view name() const override { return "FlexibleWidth"; }
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep>) override {
    answers_.reader.flexible_width = yes_no_answer(list_).value_or(true);
    // flexible_width was the last open field, so the reader is complete only from here on.
    import_load(answers_.source, answers_.reader);
    return nullptr;
  }

private:
  FwfAnswers answers_;
  ListPicker<YesNo> list_;
};

class FwfSeparatorLengthStep : public ImportStep {
public:
  explicit FwfSeparatorLengthStep(FwfAnswers answers)
      : answers_(std::move(answers)), dialog_(icon_text_dialog(separator_glyph, "Separator Length")) {
    dialog_.input.char_filter = InputFilter::Digits;
  }
  Component& component() override { return dialog_; }
  std::string_view name() const override { return "SeparatorLength"; }
  // Empty is the command line's default, 1; anything else but a plain number (a lone sign, an overflow) is 0.
  // Detected widths end each column before the one blank that separates it from the next, so they are read with
  // exactly that: any other length would cut or shift every field but the first.
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep> self) override {
    const std::string& text = dialog_.input.value();
    // Empty text gives 1, "3" gives 3, and a number too large for the type gives 0.
    std::size_t length = text.empty() ? 1 : parse_unsigned(text).value_or(0);
    // Empty widths mean detection. A "2" is then refused, while "1" or empty text goes on; with
    // widths such as 4 8 12 any length passes. The test must precede the move of answers_ below,
    // so that the step handed back still holds them.
    if (answers_.reader.widths.empty() && length != 1) {
      post_action(AppAction::show_status("Detected widths need a separator length of 1"));
      return self;
    }
    answers_.reader.separator_length = length;
    return std::make_unique<FwfFlexibleWidthStep>(std::move(answers_));
  }

private:
  FwfAnswers answers_;
  TextInputDialog dialog_;
};

class FwfHasHeaderStep : public ImportStep {
public:
  explicit FwfHasHeaderStep(FwfAnswers answers)
      : answers_(std::move(answers)), list_(titled_yes_no(has_header_glyph, "Has Header")) {}
  Component& component() override { return list_; }
  std::string_view name() const override { return "HasHeader"; }
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep> self) override {
    std::optional<bool> answer = yes_no_answer(list_);
    // Unlike the CSV header step, this one assumes nothing: without a selected row the question
    // stays.
    if (!answer) return self;
    answers_.reader.has_header = *answer;
    return std::make_unique<FwfSeparatorLengthStep>(std::move(answers_));
  }

private:
  FwfAnswers answers_;
  ListPicker<YesNo> list_;
};

class FwfWidthsStep : public ImportStep {
public:
  explicit FwfWidthsStep(readers::Source source)
      : source_(std::move(source)), dialog_(icon_text_dialog(widths_glyph, "Widths")) {
    dialog_.input.char_filter = InputFilter::DigitsAndSpaces;
    dialog_.input.placeholder = "4 8 12 or leave empty to auto detect";
  }
  Component& component() override { return dialog_; }
  std::string_view name() const override { return "Widths"; }
  // Numbers split at every single space; any piece that is none (an empty one too) means detected widths.
  std::unique_ptr<ImportStep> enter(std::unique_ptr<ImportStep>) override {
    FwfAnswers answers{std::move(source_), {}};
    // "4 8 12" gives the widths 4, 8 and 12. "4  8" with two spaces has an empty piece between
    // them and gives an empty list, the same as leaving the field blank. FwfSeparatorLengthStep
    // later tests for that empty list.
    answers.reader.widths = readers::parse_integer_list(dialog_.input.value(), U' ').value_or({});
    return std::make_unique<FwfHasHeaderStep>(std::move(answers));
  }

private:
  readers::Source source_;
  TextInputDialog dialog_;
};

}  // namespace

ListPicker<YesNo> new_yes_no_list() {
  // With icons the No label has one space less before its word than the Yes label.
  std::string yes = icon_label(0xF00C, "Yes");
  std::string no = use_nerd_font() ? " " + icon_text(0xF00D) + "No" : "No";
  // Values and labels pair up by position. The title is left to the caller, and row 0 makes a
  // plain Enter answer Yes.
  return ListPicker<YesNo>({YesNo::Yes, YesNo::No}, {std::move(yes), std::move(no)}, std::nullopt, 0);
}

std::unique_ptr<ImportStep> csv_option_steps(readers::Source source) {
  return std::make_unique<CsvHasHeaderStep>(std::move(source));
}

std::unique_ptr<ImportStep> fwf_option_steps(readers::Source source) {
  return std::make_unique<FwfWidthsStep>(std::move(source));
}

// These settings match what write_export uses for Tsv: a tab, a double quote and no header row. An
// exported TSV file therefore comes back without its first row being taken for column names.
readers::CsvToDataFrame tsv_reader() {
  readers::CsvToDataFrame reader;
  reader.quote_char = U'"';
  reader.separator_char = U'\t';
  reader.no_header = true;
  // The same choice as in CsvQuoteStep, so both delimited formats treat bad input alike.
  reader.ignore_errors = true;
  return reader;
}

}  // namespace velmor
