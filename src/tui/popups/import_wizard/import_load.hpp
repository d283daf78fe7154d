#pragma once
// The end of every import wizard. A file or standard input is read at once, on the calling (main) thread, and each
// table is registered in the catalogue and opened in a tab, without type inference; a URL is handed to the
// application's background download with the reader to run on the fetched file.

#include "readers/reader.hpp"
#include "readers/source.hpp"

namespace velmor {

// Posts ClosePopup, then StartDownload for a URL; for a file or standard input OpenTableTab per table under its
// registered name and the status "{n} data frame(s) were imported from {path or Stdin}", or ShowError with the
// reader's message (nothing registered then).
void import_load(const readers::Source& source, readers::ReaderConfig reader);

}  // namespace velmor
