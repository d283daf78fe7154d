#include "app/load_tables.hpp"

#include <unistd.h>

#include <algorithm>

#include "misc/sql/catalogue.hpp"
#include "net/load_source.hpp"
#include "readers/inferred_read.hpp"
#include "readers/reader_choice.hpp"
#include "readers/type_inference.hpp"

namespace velmor {

namespace {

using readers::NamedFrames;

void register_frame(std::string name, engine::Frame frame, const readers::TableOrigin& origin) {
  auto catalogue = sql::lock_catalogue();
  catalogue->register_frame(name, std::move(frame), origin);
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

Status load_multiparts(const Args& args, const readers::TypeInference& inference) {
  std::vector<PartGroup> groups;
  for (const auto& text : args.multiparts) {
    auto source = readers::parse_source(text);
    if (!source.ok()) return std::move(source).error();
    auto pairs = net::load_source(args, *source);
    if (!pairs.ok()) return std::move(pairs).error();
    for (auto& [name, frame] : *pairs) {
      auto it = std::find_if(groups.begin(), groups.end(), [&](const PartGroup& g) { return g.schema == frame.schema(); });
      if (it == groups.end()) groups.push_back({frame.schema(), name, {frame}});
      else it->frames.push_back(frame);
    }
  }
  for (auto& group : groups) {
    auto stacked = engine::Frame::vstack(group.frames);
    if (!stacked.ok()) return std::move(stacked).error();
    group.frames.clear();
    register_typed(inference, group.name, std::move(*stacked), readers::origin::File{group.name});
  }
  return ok_status();
}

Status load_sources(const Args& args, const readers::TypeInference& inference) {
  for (const auto& text : args.sources) {
    auto source = readers::parse_source(text);
    if (!source.ok()) return std::move(source).error();
    auto pairs = net::load_source(args, *source, &inference);
    if (!pairs.ok()) return std::move(pairs).error();
    auto origin = readers::origin_of(*source);
    for (auto& [name, frame] : *pairs) register_frame(std::move(name), std::move(frame), origin);
  }
  return ok_status();
}

Status load_stdin_fallback(const Args& args, const readers::TypeInference& inference) {
  {
    auto catalogue = sql::lock_catalogue();
    if (!catalogue->tables().empty()) return ok_status();
  }
  if (::isatty(STDIN_FILENO)) return ok_status();
  auto pairs = readers::read_inferred(readers::reader_for_path(args, ""), readers::input::Stdin{}, inference);
  if (!pairs.ok()) return std::move(pairs).error();
  for (auto& [name, frame] : *pairs) register_frame(std::move(name), std::move(frame), readers::origin::Stdin{});
  return ok_status();
}

}  // namespace

Status load_startup_tables(const Args& args) {
  auto inference = readers::type_inference_from_args(args);
  VELMOR_TRY(load_multiparts(args, inference));
  VELMOR_TRY(load_sources(args, inference));
  return load_stdin_fallback(args, inference);
}

}  // namespace velmor
