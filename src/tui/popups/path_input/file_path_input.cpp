/*
 * Keeps a text field and its completion list together: drawing calls refresh(), which asks the
 * completion source again only after the text changed, and handle() acts on the entries of the
 * last refresh. Keys go to the text field first, and the list gets what the field leaves. When
 * handle() returns false the owner gets the key, which for Enter means that the path is settled.
 */
#include "tui/popups/path_input/file_path_input.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "config/settings.hpp"
#include "tui/popups/inputs/icons.hpp"
#include "tui/popups/inputs/input_list_box.hpp"

namespace velmor {
namespace {

constexpr char32_t file_path_glyph = 0xF07C;

std::string starting_directory() {
  // With the error code a working directory that was removed does not throw; HOME is tried next.
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec && !cwd.empty()) return cwd.string();
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  return {};
}

}  // namespace

FilePathInput::FilePathInput(TextInput input_, std::optional<std::string> title_, PathCompletionSource completion_)
    : input(std::move(input_)), title(std::move(title_)), completion(std::move(completion_)) {
  list_state.selected = 0;
}

void FilePathInput::refresh() {
  // computed_text begins empty, so an input that starts empty does not ask the source and shows no
  // entries until something is typed.
  if (input.value() == computed_text) return;
  entries = completion ? completion(input.value()) : std::vector<PathCompletionEntry>();
  computed_text = input.value();
}

void FilePathInput::render(kit::Rect, kit::Frame& frame, bool inactive) {
  refresh();
  // The question stands only while the text is exactly the completed one; after an edit the normal
  // title returns.
  if (!completed_file.empty() && completed_file == input.value()) {
    std::string name = std::filesystem::path(completed_file).filename().string();
    render_list(frame, "Replace " + name + "? Enter to confirm", inactive);
    return;
  }
  completed_file.clear();
  render_list(frame, title, inactive);
}

void FilePathInput::render_list(kit::Frame& frame, const std::optional<std::string>& shown_title, bool inactive) {
  kit::Style text = current_theme().text();
  std::vector<kit::ListItem> rows;
  rows.reserve(entries.size());
  for (const PathCompletionEntry& e : entries) rows.emplace_back(kit::Text(kit::Line(kit::Span(e.label, text))));
  render_input_list_box(frame.buffer(), frame.area(), shown_title, input, inactive, std::move(rows), list_state);
}

bool FilePathInput::take_selected_entry() {
  // The row can lie beyond the entries, as row 0 does in an empty list; the typed text then stays.
  if (!list_state.selected || *list_state.selected >= entries.size()) return false;
  input.set_value(path_input_text(entries[*list_state.selected].path));
  return true;
}

bool FilePathInput::handle(const kit::KeyEvent& key) {
  using K = kit::KeyCode::Kind;
  constexpr auto ctrl = kit::KeyModifiers::CONTROL;
  if (key.kind == kit::KeyEventKind::Release) return false;
  if (input.handle(key)) return true;
  const std::size_t count = entries.size();
  if (key.is(K::Enter)) {
    // Kept to tell a typed path from a completed one: "ou" completed to an existing "out.csv" asks
    // first, while "out.csv" typed in full goes straight to the owner.
    const std::string typed = input.value();
    take_selected_entry();
    list_state.selected = 0;
    list_state.offset = 0;
    // A directory taken from the list got its separator from path_input_text, so the next refresh
    // lists what is inside it.
    if (names_directory(input.value())) return true;
    if (confirms_completed_files && input.value() != typed && names_existing_file(input.value())) {
      completed_file = input.value();
      return true;
    }
    return false;
  }
  if (key.is(K::Tab)) {
    take_selected_entry();
    return true;
  }
  if (key.is(K::Down) || key.is_char('n', ctrl)) {
    // With 3 entries, row 2 goes to 0; with none, 0 + 1 >= 0 holds and the row stays 0.
    list_state.selected = !list_state.selected || *list_state.selected + 1 >= count ? 0 : *list_state.selected + 1;
    return true;
  }
  if (key.is(K::Up) || key.is_char('p', ctrl)) {
    // Without the test for 0, count - 1 would wrap round to a huge row.
    const std::size_t last = count == 0 ? 0 : count - 1;
    list_state.selected = !list_state.selected || *list_state.selected == 0 ? last : *list_state.selected - 1;
    return true;
  }
  return false;
}

FilePathInput new_path_input() {
  return FilePathInput(TextInput(path_input_text(starting_directory())), icon_title(file_path_glyph, "File Path"),
                       path_completion);
}

FilePathInput new_target_path_input() {
  FilePathInput input = new_path_input();
  input.confirms_completed_files = true;
  return input;
}

}  // namespace velmor
