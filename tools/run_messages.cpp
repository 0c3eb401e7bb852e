/*
 * Builds the warning lines about frames passed over and records with odd fields, and writes them
 * to standard error. ReportCounts only reads the counts and the skip list handed to it and prints
 * nothing for a count of zero. LinktypeText puts the library's name beside the bare number in the
 * skip line.
 */
#include "run_messages.h"

#include <cstdint>
#include <cstdio>

namespace wlandec_tool {

std::string LinktypeText(int linktype) {
  return std::to_string(linktype) + " (" + wlandec_linktype_name(linktype) + ")";
}

void ReportCounts(const std::string& input, const wlandec_capture_counts& counts, const wlandec_skip* skips,
                  std::size_t skip_count) {
  if (skip_count > 0) {
    // Gathered into one string first, so that the list, however long, goes out in a single call as
    // a single line.
    std::string line = "wlandec: " + input + ": skipped frames of link types the tool does not decode:";
    for (std::size_t i = 0; i < skip_count; ++i) {
      const wlandec_skip& c = skips[i];
      line += (i == 0 ? " " : ", ") + std::to_string(c.frames) + " of link type " + LinktypeText(c.linktype);
      if (c.inside_ppi != 0) line += " inside PPI";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  // Records repaired without loss: one line each kind, the run not failed.
  struct Noted {
    // The texts are fragments of the format below: what completes "records give", done follows the
    // semicolon. Neither carries its own full stop or line end.
    uint64_t count;
    uint64_t first;
    const char* what;
    const char* done;
  };
  const Noted noted[] = {
      {counts.short_originals, counts.first_short_original, "an original length below their captured length",
       "taken as their captured length"},
      {counts.carried_fractions, counts.first_carried_fraction, "a fraction of a second that is a whole second or more",
       "carried into the seconds"},
      {counts.long_originals, counts.first_long_original, "an implausible original length, beyond 262144 bytes",
       "the records count at most 2147483647 bytes of a frame"},
  };
  for (const Noted& n : noted) {
    if (n.count == 0) continue;
    std::fprintf(stderr, "wlandec: %s: %llu records give %s (the first is frame %llu); %s\n", input.c_str(),
                 static_cast<unsigned long long>(n.count), n.what, static_cast<unsigned long long>(n.first), n.done);
  }
  // Kept out of the table because its sentence differs: these frames lack a time, and nothing was
  // repaired.
  if (counts.untimed > 0)
    std::fprintf(stderr,
                 "wlandec: %s: %llu frames of interfaces whose if_tsresol does not fit 64 bits (the first is frame "
                 "%llu) have no time\n",
                 input.c_str(), static_cast<unsigned long long>(counts.untimed),
                 static_cast<unsigned long long>(counts.first_untimed));
}

}  // namespace wlandec_tool
