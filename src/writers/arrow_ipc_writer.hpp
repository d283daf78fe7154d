#pragma once
// The Arrow IPC file format: the schema, one record batch per chunk of the frame (up to 122,880 rows), the footer;
// no compression, text in the string-view layout, no schema metadata of our own.

#include "engine/frame.hpp"
#include "util/error.hpp"
#include "writers/export_target.hpp"

namespace velmor::writers {

Status write_arrow_ipc(ExportTarget target, const engine::Frame& frame);

}  // namespace velmor::writers
