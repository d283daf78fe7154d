/*
 * Fills the catalogue in three passes: multipart files, then single sources, then standard input.
 * Multipart files are grouped by schema and stacked before their types are inferred, while the
 * other two hand the inference to the read. Every table ends in the same registration step, which
 * takes the catalogue lock only for that moment, so slow reads run without it. An error stops the
 * loading, but tables registered before it stay.
 */
#include "app/load_tables.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "misc/sql/catalogue.hpp"
#include "net/load_source.hpp"
#include "readers/inferred_read.hpp"
#include "readers/reader_choice.hpp"
#include "readers/type_inference.hpp"
#include "tui/kit/tty.hpp"

namespace velmor {

namespace {

using readers::NamedFrames;

void register_frame(std::string name, engine::Frame frame, const readers::TableOrigin& origin) {
  auto catalogue = sql::lock_catalogue();
  catalogue->register_frame(name, std::move(frame), origin);
}

// A command-line download's progress on standard error when that is a terminal, as the viewer's download boxes
// show it: one line with the percentage (or "Downloading..." while no size is known) and the URL, cut to the
// terminal's width, written again when it changes and erased when the transfer ends.
class ProgressLine {
public:
  explicit ProgressLine(std::string url) : url_(std::move(url)), shown_(::isatty(STDERR_FILENO) == 1) {}

  void operator()(const net::DownloadProgress& progress, bool finished) {
    // A transfer that ends before anything was shown has no line to erase.
    if (!shown_ || (finished && written_.empty())) return;
    std::string text;
    if (!finished) {
      auto percent = net::percent_done(progress);
      text = (percent ? fmt::format("{}%", *percent) : std::string(net::DOWNLOADING)) + " " + url_;
      // One column stays free, since a line that fills the width may wrap and the carriage return
      // would then miss its start. With 80 columns at most 79 bytes remain.
      text.resize(std::min(text.size(), columns() - 1));
      if (text == written_) return;
    }
    (void)kit::tty::write_all(STDERR_FILENO, "\r\x1b[K" + text);
    // At the end the text is empty, so the write above only erases, and a repeated end call does
    // nothing.
    written_ = std::move(text);
  }

private:
  static std::size_t columns() {
    winsize size{};
    // Widths of 0 and 1 count as unknown, which keeps `columns() - 1` at 1 or more.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
    return 80;
  }

  std::string url_;
  bool shown_;
  std::string written_;  // what the line shows now
};

Result<NamedFrames> load_with_progress(const Args& args, const readers::Source& source, const std::string& text,
                                       const readers::TypeInference* inference = nullptr) {
  ProgressLine line(text);
  // Passed by reference, so the calls share one record of what is shown; a copy would keep its
  // own.
  return net::load_source(args, source, std::ref(line), inference);
}

void register_typed(const readers::TypeInference& inference, std::string name, engine::Frame frame,
                    const readers::TableOrigin& origin) {
  readers::infer_frame_types(inference, frame);
  register_frame(std::move(name), std::move(frame), origin);
}

// Parts of one schema (names and types, position by position) stack into one table named after the first.
struct PartGroup {
  engine::Schema schema;
  std::string name;
  std::vector<engine::Frame> frames;
};

// Parts a and b with equal columns and c with others give two tables: a, holding the rows of a
// then b, and c. Registration starts after the last part is read, so a part that cannot be read
// leaves none of them behind.
Status load_multiparts(const Args& args, const readers::TypeInference& inference) {
  std::vector<PartGroup> groups;
  for (const auto& text : args.multiparts) {
    auto source = readers::parse_source(text);
    if (!source.ok()) return std::move(source).error();
    // No inference goes along here: types guessed part by part could differ for the same column
    // and split a group. The stacked table is typed once, from all its rows.
    auto pairs = load_with_progress(args, *source, text);
    if (!pairs.ok()) return std::move(pairs).error();
    for (auto& [name, frame] : *pairs) {
      const engine::Schema& schema = frame.schema();  // clang before 16 captures no structured binding
      auto it = std::find_if(groups.begin(), groups.end(), [&](const PartGroup& g) { return g.schema == schema; });
      if (it == groups.end())
        groups.push_back({frame.schema(), name, {frame}});
      else
        it->frames.push_back(frame);
    }
  }
  for (auto& group : groups) {
    auto stacked = engine::Frame::vstack(group.frames);
    if (!stacked.ok()) return std::move(stacked).error();
    // Lets go of the parts before the typing, so they are not held beside the stacked table.
    group.frames.clear();
    register_typed(inference, group.name, std::move(*stacked), readers::origin::File{group.name});
  }
  return ok_status();
}

Status load_sources(const Args& args, const readers::TypeInference& inference) {
  for (const auto& text : args.sources) {
    auto source = readers::parse_source(text);
    if (!source.ok()) return std::move(source).error();
    auto pairs = load_with_progress(args, *source, text, &inference);
    if (!pairs.ok()) return std::move(pairs).error();
    // Taken once per source, so several tables from one file share an origin.
    auto origin = readers::origin_of(*source);
    for (auto& [name, frame] : *pairs) register_frame(std::move(name), std::move(frame), origin);
  }
  return ok_status();
}

Status load_stdin_fallback(const Args& args, const readers::TypeInference& inference) {
  {
    // The inner scope releases the lock before the read and before the registration, which takes
    // it again.
    auto catalogue = sql::lock_catalogue();
    if (!catalogue->tables().empty()) return ok_status();
  }
  // Reading from a terminal would wait for typed input and hold up the start.
  if (::isatty(STDIN_FILENO)) return ok_status();
  auto pairs = readers::read_inferred(readers::reader_for_path(args, ""), readers::input::Stdin{}, inference);
  if (!pairs.ok()) return std::move(pairs).error();
  for (auto& [name, frame] : *pairs) register_frame(std::move(name), std::move(frame), readers::origin::Stdin{});
  return ok_status();
}

}  // namespace

// The order matters: standard input is read only if the first two passes left the catalogue empty,
// so it has to come last.
Status load_startup_tables(const Args& args) {
  auto inference = readers::type_inference_from_options(args);
  VELMOR_TRY(load_multiparts(args, inference));
  VELMOR_TRY(load_sources(args, inference));
  return load_stdin_fallback(args, inference);
}

}  // namespace velmor
