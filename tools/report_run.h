// The run of `wlandec report FILE...`: each capture read in turn through
// the ordered pool, its frames gathered into the statistics (stats.h) and
// the report's own figures (report.h) batch by batch and merged in frame
// order, then one HTML page of them all.
#pragma once

#include "options.h"

namespace wlandec_tool {
// The capture library's text and format helpers, which the tool writes with.
using namespace wlandec::capture;

// Writes the page to -o FILE (through a temporary file, never over one of
// the captures) or to standard output. The exit status as for the other
// commands: 0 when every frame of every capture was read and decoded, 1 for
// damaged input, 2 for a usage error, a capture that cannot be read or a
// link type the tool does not adapt (nothing is written then), or a failed
// write.
int RunReport(const Options& options);

}  // namespace wlandec_tool
