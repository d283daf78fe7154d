/*
 * Reads a source and infers its column types, leaving CSV to its own reader, which does both at
 * once.
 */
#include "readers/inferred_read.hpp"

#include "readers/csv_reader.hpp"

namespace velmor::readers {

Result<NamedFrames> read_inferred(const ReaderConfig& reader, ReaderInput input, const TypeInference& options) {
  if (const auto* csv = std::get_if<CsvToDataFrame>(&reader)) return read_csv_inferred(*csv, std::move(input), options);
  auto frames = read(reader, std::move(input));
  if (!frames.ok()) return frames;
  // Types are inferred in place, frame by frame; a failed read has already returned.
  for (auto& named : *frames) infer_frame_types(options, named.second);
  return frames;
}

Result<NamedFrames> read_maybe_inferred(const ReaderConfig& reader, ReaderInput input, const TypeInference* options) {
  if (options) return read_inferred(reader, std::move(input), *options);
  return read(reader, std::move(input));
}

}  // namespace velmor::readers
