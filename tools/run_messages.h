// The lines a run writes on standard error besides its damage notes: what
// was skipped, and records whose lengths did not add up.
#pragma once

#include <cstddef>
#include <string>

#include "wlandec/capture.h"

namespace wlandec_tool {

// "105 (IEEE802_11)".
std::string LinktypeText(int linktype);

// One line naming the link types skipped and how many frames of each, then
// one for each kind of record repaired without loss (original length below
// the captured one, fraction of a second carried, implausible original
// length): warnings, which leave the exit status alone.
void ReportCounts(const std::string& input, const wlandec_capture_counts& counts, const wlandec_skip* skips,
                  std::size_t skip_count);

}  // namespace wlandec_tool
