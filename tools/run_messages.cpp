#include "run_messages.h"

#include <cstdio>

namespace wlandec_tool {

std::string LinktypeText(int linktype) {
  return std::to_string(linktype) + " (" + wlandec_linktype_name(linktype) + ")";
}

void ReportCounts(const std::string& input, const wlandec_capture_counts& counts, const wlandec_skip* skips,
                  std::size_t skip_count) {
  if (skip_count > 0) {
    std::string line = "wlandec: " + input + ": skipped frames of link types the tool does not decode:";
    for (std::size_t i = 0; i < skip_count; ++i) {
      const wlandec_skip& c = skips[i];
      line += (i == 0 ? " " : ", ") + std::to_string(c.frames) + " of link type " + LinktypeText(c.linktype);
      if (c.inside_ppi != 0) line += " inside PPI";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  if (counts.short_originals > 0)
    std::fprintf(stderr,
                 "wlandec: %s: %llu records give an original length below their captured length (the first is "
                 "frame %llu); taken as their captured length\n",
                 input.c_str(), static_cast<unsigned long long>(counts.short_originals),
                 static_cast<unsigned long long>(counts.first_short_original));
  if (counts.untimed > 0)
    std::fprintf(stderr,
                 "wlandec: %s: %llu frames of interfaces whose if_tsresol does not fit 64 bits (the first is frame "
                 "%llu) have no time\n",
                 input.c_str(), static_cast<unsigned long long>(counts.untimed),
                 static_cast<unsigned long long>(counts.first_untimed));
}

}  // namespace wlandec_tool
