/*
 * Ends an import by turning a source and a reader configuration into posted actions. The popup's
 * close is posted first; then a URL goes on to a download, while a file or standard input is read
 * before the function returns. A failure posts an error and stops. Otherwise each table is
 * registered and given a tab, and a status with the count comes last.
 */
#include "tui/popups/import_wizard/import_load.hpp"

#include <fmt/format.h>

#include <memory>

#include "actions/action_queue.hpp"
#include "misc/sql/catalogue.hpp"
#include "util/special_files.hpp"

namespace velmor {
namespace {

// Anything but a File becomes Stdin, so a Remote source must be dealt with before this is called.
readers::ReaderInput reader_input(const readers::Source& source) {
  if (const auto* file = std::get_if<readers::source::File>(&source)) return readers::input::File{file->path};
  return readers::input::Stdin{};
}

std::string status_text(const readers::Source& source, std::size_t count) {
  if (const auto* file = std::get_if<readers::source::File>(&source))
    return fmt::format("{} data frame(s) were imported from {}", count, file->path);
  return fmt::format("{} data frame(s) were imported from Stdin", count);
}

}  // namespace

void import_load(const readers::Source& source, readers::ReaderConfig reader) {
  post_action(AppAction::plain(ActionId::ClosePopup));
  if (const auto* remote = std::get_if<readers::source::Remote>(&source)) {
    post_action(
        AppAction::start_download(remote->url, std::make_shared<const readers::ReaderConfig>(std::move(reader))));
    return;
  }
  if (const auto* file = std::get_if<readers::source::File>(&source)) {
    // Read on the main thread: a FIFO or a device would freeze the screen for as long as it pleases.
    if (Status regular = refuse_special_file(file->path); !regular.ok()) {
      post_action(AppAction::show_error(regular.error().message()));
      return;
    }
  }
  Result<readers::NamedFrames> frames = readers::read(reader, reader_input(source));
  if (!frames.ok()) {
    post_action(AppAction::show_error(frames.error().message()));
    return;
  }
  readers::TableOrigin origin = readers::origin_of(source);
  for (auto& [name, frame] : *frames) {
    // The tab gets the name register_frame returns, which need not be the reader's. Registration
    // comes first because the next line moves the frame away.
    std::string registered = sql::lock_catalogue()->register_frame(name, frame, origin);
    post_action(AppAction::open_table_tab(std::move(registered), std::move(frame)));
  }
  post_action(AppAction::show_status(status_text(source, frames->size())));
}

}  // namespace velmor
