/*
 * Turns the command line into an Options record, or refuses it with a message for the user.
 * ParseOptions walks the arguments once, storing each option's value as it meets it and setting
 * the other words aside as command and file. Rules that involve more than one option are checked
 * only after the walk, so options may stand in any order, before or after the command. Numbers
 * pass through two strict helpers; frame lists go to FrameRanges, which can then tell whether a
 * frame is wanted and which wanted frame is the last.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <thread>

namespace wlandec_tool {
namespace {

// Takes digits alone, so the signs and leading spaces that strtoull would let through are refused.
// Eighteen digits reach at most 999999999999999999, below the 64-bit limit of about 1.8e19, so the
// conversion cannot overflow; leading zeros count toward the eighteen. On failure *value is left
// alone.
bool ParseNumber(const std::string& text, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// Both limits are inclusive. The cast to int relies on high fitting an int; the callers here pass
// 1024 at most.
bool ParseBounded(const std::string& text, uint64_t low, uint64_t high, int* value) {
  uint64_t v = 0;
  if (!ParseNumber(text, &v) || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

bool FrameRanges::Parse(const std::string& text, std::string* error) {
  // Each call starts afresh, so when --frames is given twice the later list replaces the earlier
  // one.
  ranges_.clear();
  std::size_t start = 0;
  // The bound is <= so that an empty item after a trailing comma is still looked at: "5," comes
  // back with start 2, equal to its size, yields the item "" and is refused. An empty text fails
  // the same way.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t dash = item.find('-');
    uint64_t lo = 0;
    uint64_t hi = 0;
    bool ok = false;
    if (dash == std::string::npos) {
      ok = ParseNumber(item, &lo);
      hi = lo;
    } else {
      const std::string a = item.substr(0, dash);
      const std::string b = item.substr(dash + 1);
      // Either end may be missing, but not both, so a lone "-" fails. Only the first dash splits:
      // "1-2-3" leaves "2-3" as the upper end, which ParseNumber refuses.
      ok = (a.empty() || ParseNumber(a, &lo)) && (b.empty() || ParseNumber(b, &hi)) && !(a.empty() && b.empty());
      // An open end gets its limit here: "-50" becomes 1 to 50, and "100-" becomes 100 to the
      // largest 64-bit value.
      if (a.empty()) lo = 1;
      if (b.empty()) hi = std::numeric_limits<uint64_t>::max();
    }
    // Counting starts at 1, so "0" and "0-5" fail on lo. "-0" has become 1 to 0 and fails on the
    // order, as "20-10" does.
    if (!ok || lo == 0 || hi < lo) {
      *error = "--frames: \"" + item + "\" is not a frame number or range (frames count from 1: 10-20, 5, 100-, -50)";
      return false;
    }
    ranges_.emplace_back(lo, hi);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

bool FrameRanges::Contains(uint64_t frame) const {
  // A successful Parse leaves at least one range, so an empty list means that no --frames was
  // given and nothing is filtered out.
  if (ranges_.empty()) return true;
  for (const auto& r : ranges_)
    if (frame >= r.first && frame <= r.second) return true;
  return false;
}

uint64_t FrameRanges::last() const {
  if (ranges_.empty()) return std::numeric_limits<uint64_t>::max();
  // Ranges are kept as typed, unsorted and perhaps overlapping, so the largest upper end has to be
  // searched for: "10-20,5" gives 20.
  uint64_t last = 0;
  for (const auto& r : ranges_) last = r.second > last ? r.second : last;
  return last;
}

// Stops at the first error, with *o holding whatever was stored before it. An option that takes a
// value may be repeated; the last one counts.
bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  std::vector<std::string> positional;
  bool trailer_mode_given = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool has_inline_value = false;
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      // Only the first = splits, so "--output=a=b" names the file "a=b".
      const std::size_t eq = arg.find('=');
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        arg = arg.substr(0, eq);
        has_inline_value = true;
      }
    } else if (arg.size() > 2 && arg[0] == '-' && (arg[1] == 'j' || arg[1] == 'o')) {
      // "-j8" becomes "-j" with the value "8". Other short options cannot be run together: "-qV"
      // stays whole and ends as an unknown option.
      value = arg.substr(2);
      arg = arg.substr(0, 2);
      has_inline_value = true;
    }
    // Takes the attached value if there is one, otherwise the next argument, advancing the loop's
    // own i so that it is not parsed again. That argument is taken even when it starts with a
    // dash, which is what makes "--frames -50" work.
    auto take_value = [&](std::string* out) {
      if (has_inline_value) {
        *out = value;
        return true;
      }
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    // For plain switches: refuses an attached value, as in "--quiet=1", instead of dropping it
    // silently.
    auto no_value = [&]() {
      if (!has_inline_value) return true;
      *error = arg + " takes no value";
      return false;
    };

    if (arg == "-h" || arg == "--help") {
      if (!no_value()) return false;
      o->help = true;
    } else if (arg == "-V" || arg == "--version") {
      if (!no_value()) return false;
      o->version = true;
    } else if (arg == "-q" || arg == "--quiet") {
      if (!no_value()) return false;
      o->quiet = true;
    } else if (arg == "--json") {
      if (!no_value()) return false;
      o->stats_json = true;
    } else if (arg == "-o" || arg == "--output") {
      if (!take_value(&o->output)) return false;
      // An empty output name stands for standard output in Options, so an explicit empty name must
      // be stopped here or it would be mistaken for no -o at all.
      if (o->output.empty()) {
        *error = "-o needs a file name";
        return false;
      }
    } else if (arg == "--frames") {
      std::string text;
      if (!take_value(&text) || !o->frames.Parse(text, error)) return false;
    } else if (arg == "-j" || arg == "--jobs") {
      std::string text;
      int jobs = 0;
      if (!take_value(&text)) return false;
      // Zero is refused because jobs == 0 is the mark for "not given", resolved after the loop.
      if (!ParseBounded(text, 1, 1024, &jobs)) {
        *error = "-j: \"" + text + "\" is not a thread count from 1 to 1024";
        return false;
      }
      o->jobs = static_cast<unsigned>(jobs);
    } else if (arg == "--fcs") {
      std::string text;
      if (!take_value(&text)) return false;
      if (text == "auto") o->fcs = FcsPolicy::kAuto;
      else if (text == "yes") o->fcs = FcsPolicy::kYes;
      else if (text == "no") o->fcs = FcsPolicy::kNo;
      else {
        *error = "--fcs: \"" + text + "\" is not one of yes, no, auto";
        return false;
      }
    } else if (arg == "--libpcap") {
      o->only_libpcap = true;
    } else if (arg == "--kind") {
      std::string text;
      if (!take_value(&text)) return false;
      if (!ParseBounded(text, 0, 15, &o->kind)) {
        *error = "--kind: \"" + text + "\" is not a capture header kind from 0 to 15";
        return false;
      }
      // Recorded separately because 0 is both a valid kind and the default, so kind alone cannot
      // show that the option was given.
      o->raw = true;
    } else if (arg == "--trailer-mode") {
      std::string text;
      if (!take_value(&text)) return false;
      if (!ParseBounded(text, 0, 255, &o->trailer_mode)) {
        *error = "--trailer-mode: \"" + text + "\" is not a TrailerMode from 0 to 255";
        return false;
      }
      trailer_mode_given = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      *error = "unknown option " + arg;
      return false;
    } else {
      // A lone "-" also lands here, as the name for standard input.
      positional.push_back(arg);
    }
  }
  // Help and version need no command or file, so they return before those checks; a bad option
  // anywhere on the line has still failed by now.
  if (o->help || o->version) return true;
  if (positional.empty()) {
    *error = "no command given";
    return false;
  }
  const std::string& command = positional[0];
  if (command == "xml") o->command = Command::kXml;
  else if (command == "json") o->command = Command::kJson;
  else if (command == "stats") o->command = Command::kStats;
  else {
    *error = "unknown command \"" + command + "\" (xml, json or stats)";
    return false;
  }
  if (positional.size() < 2) {
    *error = "no capture file given";
    return false;
  }
  if (positional.size() > 2) {
    *error = "one capture file at a time (\"" + positional[2] + "\" is one too many)";
    return false;
  }
  o->input = positional[1];
  // Checked after the loop because --trailer-mode may come before --kind. The local flag is needed
  // since an explicit 0 looks like the default.
  if (trailer_mode_given && !o->raw) {
    *error = "--trailer-mode goes with --kind (the tool places its own trailers otherwise)";
    return false;
  }
  if (o->stats_json && o->command != Command::kStats) {
    *error = "--json goes with the stats command (the json command writes JSON Lines)";
    return false;
  }
  if (o->jobs == 0) {
    // hardware_concurrency may return 0 when the count is unknown; one thread is used then, so
    // jobs is at least 1 on this path.
    const unsigned cores = std::thread::hardware_concurrency();
    o->jobs = cores == 0 ? 1 : cores;
  }
  return true;
}

// The defaults and limits quoted in this text are set in Options and ParseOptions, and have to be
// changed together with them.
std::string HelpText() {
  return R"(Usage: wlandec COMMAND [OPTIONS] FILE

Decodes every IEEE 802.11 frame of a pcap or pcapng capture (FILE, or - for
standard input) with the wlandec library.

Commands:
  xml      one XML document: a Frame element per frame (number, capture time,
           original and captured length) holding the library's Message text
  json     JSON Lines: one object per frame with every MessageInfo and
           AirpInfo field, the message name, frame number and time
  stats    access points, stations, and frame and byte counts by type and
           subtype, receiver class, retries and FCS errors (a table; --json
           for scripts)

Options:
  --frames LIST        decode only these frames, counted from 1 as tshark
                       counts them: 10-20, 5, 100-, -50, or a comma list
  -o, --output FILE    write to FILE instead of standard output
  -j, --jobs N         decode on N threads, output in frame order
                       (default: all cores)
  --fcs yes|no|auto    for frames whose capture header does not say whether
                       they end in an FCS (raw 802.11, AVS, Radiotap without
                       Flags): yes, no, or auto (default): yes when, among
                       the file's first such frames, one ends in the CRC-32
                       of the bytes before it
  --kind N             pass each packet's bytes unchanged with capture header
                       kind N (1 PPI, 2 metadata, 3 Radiotap, 4 none), for
                       hosts' own layouts; any link type is then accepted
  --trailer-mode M     with --kind: the TrailerMode (0-255, default 0)
  --json               stats: JSON instead of the table
  --libpcap            read every record through libpcap, also those of a
                       plain pcap file, which are otherwise read in blocks
                       (for comparison; the output is the same)
  -q, --quiet          no progress bar
  -h, --help           this text
  -V, --version        the version

Link types: 105 (raw 802.11), 127 (Radiotap), 192 (PPI) and 163 (AVS).
A frame goes to the library as it stands when it has no FCS and either no
capture header or a 26-byte Radiotap header of the library's fixed form;
every other frame goes behind the library's 32-byte PPI header, which
carries TSFT, the FCS flags, rate, channel, FHSS, signal and noise. FCS
bytes are checked (CRC-32); a bad FCS reaches the library as FCS-invalid.
Data frames get the 4-byte DataTextSize trailer the library reads after
them, holding the number of bytes the capture cut off.

Exit status:
  0  every frame was read and decoded
  1  damaged input: the file ends inside a record or holds an unreadable
     record, or a frame's capture header is damaged; everything readable was
     decoded and the damage is reported on standard error
  2  usage error, a link type the tool does not adapt, or a file that cannot
     be opened, read as a capture, or written
)";
}

}  // namespace wlandec_tool
