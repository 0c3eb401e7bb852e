// Chosen fields of every row of a run, written column by column on the
// decoding threads, for bindings that build tables (the Python package's
// frames_table): each part's frames fill one block per column in the part's
// own text, fields of bytes become codes into a dictionary of the part's
// distinct values, and the parts, in file order, append their blocks to the
// whole capture's columns and merge their dictionaries into its own. The
// columns grow by realloc, which moves no pages of a large block.
#pragma once

#include "wlandec/capture.h"

#include <cstddef>

namespace wlandec::capture {

// wlandec_capture_columns: runs the capture (which must not have been read
// from) and hands out its columns (also those of the frames before damage).
int CollectColumns(wlandec_capture* capture, const wlandec_column_request* requests, std::size_t count,
                   std::size_t request_size, wlandec_columns** columns);

}  // namespace wlandec::capture
