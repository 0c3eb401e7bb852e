/*
 * Turns a command line into an Options and writes the help and column listings, all driven by
 * constant tables of options, commands and CSV columns. ParseOptions looks each argument up in
 * kOptions and calls that row's handler, which checks the value and stores it in Options, or in
 * ParseState when it can be judged only later. Once all arguments are read, Finish picks the
 * command, checks how options combine and fills in defaults. A failing step returns false with its
 * message in *error, and parsing stops there. HelpText and ListFieldsText print from the same
 * tables, so a new row shows up in parsing and help together.
 */
#include "options.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <thread>

#include "wlandec/wlandec.h"

namespace wlandec::capture {

// What the handlers gather beyond Options: values that can only be checked
// once the whole command line is known.
struct ParseState {
  // The caller's Options, which the handlers fill directly; ParseOptions sets it before the first
  // handler runs.
  Options* o = nullptr;
  SelectionText selections;  // a subtype number needs every --type first
  // Needed because 0 is both the default and a valid mode, so the stored number cannot show
  // whether the option was given.
  bool trailer_mode_given = false;
  // Tells Finish to leave csv_fields alone; without --fields it adds the default columns.
  bool fields_given = false;
};

namespace {

// One bit per command, so that a set of commands fits in an unsigned and membership is a single
// AND. This holds only while the enumerators' values stay below the width of unsigned.
constexpr unsigned Bit(Command c) { return 1u << static_cast<unsigned>(c); }
// A command missing from this mask would have the common options, even -o and --help's neighbours
// such as -q, refused by Finish as not belonging to it.
constexpr unsigned kAnyCommand = Bit(Command::kXml) | Bit(Command::kJson) | Bit(Command::kStats) | Bit(Command::kCsv) |
                                 Bit(Command::kReport) | Bit(Command::kEvents);

// Checked at compile time, so that a CsvField's value can serve as the index of its row. Inserting
// an enumerator in the middle without its row at the same place stops the build.
static_assert(
    [] {
      for (std::size_t i = 0; i < std::size(kCsvColumns); ++i)
        if (static_cast<std::size_t>(kCsvColumns[i].field) != i) return false;
      return true;
    }(),
    "kCsvColumns holds one row per CsvField, in the enum's order");

// Accepts plain decimal digits only: signs, spaces and hex, which strtoull would partly take, are
// refused first. The limit of 18 digits keeps the value below 10^18, so the conversion cannot
// overflow 64 bits; leading zeros count towards it. On failure *value is left untouched.
bool ParseNumber(const std::string& text, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// Both bounds are inclusive, and high must fit in an int because the accepted value is cast to
// one. *value changes only on success, so a handler may pass a field of Options directly.
bool ParseBounded(const std::string& text, uint64_t low, uint64_t high, int* value) {
  uint64_t v = 0;
  if (!ParseNumber(text, &v) || v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

// Strips spaces only; tabs and other white space stay part of the text.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Nothing but spaces, or nothing at all: the substr below needs a real first position.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Keeps empty items: "a,,b" gives "a", "" and "b", a trailing comma gives a last empty item, and
// empty text gives one empty item. The caller therefore sees a stray comma as a name that matches
// nothing instead of losing it silently.
std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    items.push_back(Trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
    // The item after the last comma has just been added, so the list is never empty.
    if (comma == std::string::npos) return items;
    start = comma + 1;
  }
}

// The column names joined for the --fields error message, so that a mistyped name is answered with
// the valid ones.
std::string CsvColumnList() {
  std::string list;
  for (const CsvColumn& c : kCsvColumns) list += std::string(list.empty() ? "" : ", ") + c.name;
  return list;
}

// ---- handlers, one per option --------------------------------------------------

bool OnFrames(ParseState* s, const std::string& v, std::string* error) { return s->o->frames.ParseMore(v, error); }

// A selection of the command line, read as the capture library reads the
// same text.
template <const char* Key>
bool OnSelection(ParseState* s, const std::string& v, std::string* error) {
  // Key is a template parameter so that each option gets its own plain function pointer for the
  // table while sharing this body. Add gets the Options as well as the text, and Finish later
  // completes what had to wait.
  return s->selections.Add(Key, v, s->o, error);
}
// Named arrays because a string literal cannot be a template argument; OnSelection needs an object
// with static storage to point at.
constexpr char kType[] = "type";
constexpr char kSubtype[] = "subtype";
constexpr char kBssid[] = "bssid";
constexpr char kSsid[] = "ssid";
constexpr char kAddress[] = "address";
constexpr char kBpf[] = "bpf";

// Returns 0 to 15, or -1 for a character that is no hex digit, which callers must test before
// using the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An SSID's bytes in hex, for those that are no text (a NUL, bytes of no
// character set): pairs of hex digits, optionally joined by ':' as tshark
// writes wlan.ssid.
bool OnSsidHex(ParseState* s, const std::string& v, std::string* error) {
  // Worked example: "74:65" takes 7 and 4 as byte 0x74, steps over the ':' at index 2, then takes
  // 6 and 5 as 0x65.
  std::string bytes;
  bool ok = true;
  for (std::size_t i = 0; ok && i < v.size();) {
    // A lone last digit has no partner, so both halves become -1 and the text is refused.
    const int high = i + 1 < v.size() ? HexValue(v[i]) : -1;
    const int low = i + 1 < v.size() ? HexValue(v[i + 1]) : -1;
    ok = high >= 0 && low >= 0;
    // This also runs for a bad pair, but ok is then false, the loop ends and bytes is thrown away.
    bytes.push_back(static_cast<char>((high << 4) | (low & 0xF)));
    i += 2;
    // Skips one ':' and only when something follows it. In "74:" the colon is left to be read as a
    // digit and fails, and in "74::65" the second colon fails the same way.
    if (ok && i < v.size() && v[i] == ':' && i + 1 < v.size()) ++i;
  }
  // Checked after decoding, since the limit is on bytes and not on characters: 32 bytes may be
  // written with 64 characters or, with colons, 95.
  if (!ok || bytes.empty() || bytes.size() > kMaxSsid) {
    *error = "--ssid-hex: \"" + v + "\" is not an SSID of 1 to 32 bytes in hex (74:65:73:74 or 74657374)";
    return false;
  }
  // Goes straight into the list instead of through SelectionText, so the bytes, NULs included, are
  // kept as decoded. Repeating the option adds another accepted SSID.
  s->o->ssids.push_back(bytes);
  return true;
}

bool OnWhere(ParseState* s, const std::string& v, std::string* error) {
  // A separate flag, because an empty expression is still one that was given and a second --where
  // must be refused after it too.
  if (s->o->has_where) {
    *error = "--where is given once (join its terms with and)";
    return false;
  }
  s->o->has_where = true;
  // Only stored here; the expression's syntax is not checked during option parsing.
  s->o->where = v;
  return true;
}

// Shared by the options that name an output. An empty name is refused because an empty string in
// Options already means that the output was not given.
bool FileName(const char* option, const std::string& v, std::string* out, std::string* error) {
  if (v.empty()) {
    *error = std::string(option) + " needs a file name";
    return false;
  }
  *out = v;
  return true;
}
bool OnOutput(ParseState* s, const std::string& v, std::string* error) {
  // "-" is standard output, as it is for every tool that takes -o.
  if (v == "-") {
    // Clearing also undoes an earlier -o FILE, so the last -o on the command line wins.
    s->o->output.clear();
    return true;
  }
  return FileName("-o", v, &s->o->output, error);
}
bool OnCsvAps(ParseState* s, const std::string& v, std::string* error) {
  // Unlike -o, a "-" is stored as it is; Finish decides whether standard output is free for the
  // table.
  return FileName("--csv-aps", v, &s->o->csv_aps, error);
}
bool OnCsvStations(ParseState* s, const std::string& v, std::string* error) {
  return FileName("--csv-stations", v, &s->o->csv_stations, error);
}

// Zero is refused here because Finish reads jobs == 0 as "not given" and puts the number of cores
// in its place.
bool OnJobs(ParseState* s, const std::string& v, std::string* error) {
  int jobs = 0;
  if (!ParseBounded(v, 1, 1024, &jobs)) {
    *error = "-j: \"" + v + "\" is not a thread count from 1 to 1024";
    return false;
  }
  s->o->jobs = static_cast<unsigned>(jobs);
  return true;
}

// Columns come out in the order given, and a name given twice appears twice. The list is built
// aside and moved in at the end, so a bad name leaves csv_fields as it was and a second --fields
// replaces the first.
bool OnFields(ParseState* s, const std::string& v, std::string* error) {
  std::vector<CsvField> fields;
  for (const std::string& item : SplitCommas(v)) {
    // Names must match exactly, case included. An empty item from a stray comma is looked up like
    // any other.
    const auto* column = std::find_if(std::begin(kCsvColumns), std::end(kCsvColumns),
                                      [&item](const CsvColumn& c) { return item == c.name; });
    if (column == std::end(kCsvColumns)) {
      *error = "--fields: \"" + item + "\" is not a column (" + CsvColumnList() + ")";
      return false;
    }
    fields.push_back(column->field);
  }
  s->o->csv_fields = std::move(fields);
  s->fields_given = true;
  return true;
}

// Pairs the word on the command line with its policy; the words in the error message of OnFcs are
// written out separately and must be kept in step.
struct FcsName {
  const char* name;
  FcsPolicy policy;
};
constexpr FcsName kFcsNames[] = {{"yes", FcsPolicy::kYes}, {"no", FcsPolicy::kNo}, {"auto", FcsPolicy::kAuto}};

bool OnFcs(ParseState* s, const std::string& v, std::string* error) {
  for (const FcsName& f : kFcsNames) {
    if (v != f.name) continue;
    s->o->fcs = f.policy;
    return true;
  }
  *error = "--fcs: \"" + v + "\" is not one of yes, no, auto";
  return false;
}

// The bounds are the library's own first and last kinds, while the message spells out the numbers,
// so a change to one needs the other.
bool OnKind(ParseState* s, const std::string& v, std::string* error) {
  if (!ParseBounded(v, WLANDEC_KIND_PPI, WLANDEC_KIND_NONE, &s->o->kind)) {
    *error = "--kind: \"" + v + "\" is not a capture header kind (1 PPI, 2 metadata, 3 Radiotap, 4 none)";
    return false;
  }
  // raw is what marks the kind as chosen by the user, and Finish accepts --trailer-mode only when
  // it is set.
  s->o->raw = true;
  return true;
}

// An option without a value that turns one setting on.
template <auto Flag>
bool SetFlag(ParseState* s, const std::string&, std::string*) {
  // Flag is a pointer to a bool member of Options, so one body serves all options of this sort.
  // The value can be ignored because ParseOptions has already refused one for them.
  s->o->*Flag = true;
  return true;
}

bool OnTrailerMode(ParseState* s, const std::string& v, std::string* error) {
  if (!ParseBounded(v, 0, WLANDEC_TRAILER_MODE_MASK, &s->o->trailer_mode)) {
    *error = "--trailer-mode: \"" + v + "\" is not a TrailerMode from 0 to 255";
    return false;
  }
  // Whether --kind is there too is left to Finish, so the two options may come in either order.
  s->trailer_mode_given = true;
  return true;
}

// Masks for the options that only some commands take; kOptions combines them with |.
constexpr unsigned kStats = Bit(Command::kStats);
constexpr unsigned kEvents = Bit(Command::kEvents);
constexpr unsigned kCsv = Bit(Command::kCsv);

// In the order --help lists them.
constexpr OptionSpec kOptions[] = {
    {"frames", '\0', "LIST", kAnyCommand,
     "decode only these frames, counted from 1 as tshark counts them: 10-20, 5, 100-, -50, or a comma list", OnFrames},
    {"type", '\0', "mgmt|ctrl|data|ext", kAnyCommand,
     "only frames of this type (management, control, data, extension; or 0 to 3)", OnSelection<kType>},
    {"subtype", '\0', "NAME|CODE", kAnyCommand,
     "only frames of this message: a name as the library gives it (Management_Beacon_Messages), a subtype "
     "number 0-15 of the --type given, or a code 0x8000|type<<8|subtype (0x8008)",
     OnSelection<kSubtype>},
    {"bssid", '\0', "MAC", kAnyCommand, "only frames that have a BSSID field and this BSSID (00:11:22:33:44:55)",
     OnSelection<kBssid>},
    {"ssid", '\0', "TEXT", kAnyCommand, "only frames whose SSID is TEXT, byte for byte", OnSelection<kSsid>},
    {"ssid-hex", '\0', "HEX", kAnyCommand,
     "only frames whose SSID is these bytes, in hex (74:65:73:74 or 74657374), for SSIDs that are no text", OnSsidHex},
    {"address", '\0', "MAC", kAnyCommand,
     "only frames with this address in any address field: receiver, transmitter, destination, source or BSSID",
     OnSelection<kAddress>},
    {"bpf", '\0', "EXPR", kAnyCommand,
     "only frames that the libpcap filter EXPR takes, applied to the record as captured (pcap-filter(7): "
     "'type mgt subtype beacon', 'wlan addr2 00:11:22:33:44:55')",
     OnSelection<kBpf>},
    {"where", '\0', "EXPR", kAnyCommand,
     "only frames for which EXPR holds, over the columns (--list-fields, info.*, airp.*): comparisons (== != < <= > >= contains, "
     "in {A, B}), exists COLUMN, and, or, not and parentheses ('signal > -60 and ssid contains \"lab\"')",
     OnWhere},
    {"output", 'o', "FILE", kAnyCommand, "write to FILE instead of standard output (-: standard output)", OnOutput},
    {"jobs", 'j', "N", kAnyCommand, "decode on N threads, output in frame order (default: all cores)", OnJobs},
    {"fields", '\0', "LIST", kCsv, "csv: the columns, a comma list of the CSV columns below (default: those marked *)",
     OnFields},
    {"list-fields", '\0', nullptr, kCsv, "csv: list the columns, one a line: NAME KIND DESCRIPTION",
     SetFlag<&Options::list_fields>},
    {"json", '\0', nullptr, kStats | kEvents, "stats: JSON instead of the table; events: JSON Lines instead of CSV",
     SetFlag<&Options::stats_json>},
    {"csv-aps", '\0', "FILE", kStats, "stats: also write the access points as CSV to FILE (-: standard output)",
     OnCsvAps},
    {"csv-stations", '\0', "FILE", kStats, "stats: also write the stations as CSV to FILE (-: standard output)",
     OnCsvStations},
    {"fcs", '\0', "yes|no|auto", kAnyCommand,
     "for frames whose capture header does not say whether they end in an FCS (raw 802.11, AVS, Radiotap "
     "without Flags): yes, no, or auto (default): yes when, among the file's first such frames, one ends in "
     "the CRC-32 of the bytes before it",
     OnFcs},
    {"kind", '\0', "N", kAnyCommand,
     "pass each packet's bytes unchanged with capture header kind N (1 PPI, 2 metadata, 3 Radiotap, 4 none), "
     "for hosts' own layouts; any link type is then accepted",
     OnKind},
    {"trailer-mode", '\0', "M", kAnyCommand, "with --kind: the TrailerMode (0-255, default 0)", OnTrailerMode},
    {"libpcap", '\0', nullptr, kAnyCommand,
     "read every record of a plain pcap file through libpcap, also those the tool otherwise reads in blocks (for "
     "comparison; the output is the same); a pcapng file is the tool's own reader's",
     SetFlag<&Options::only_libpcap>},
    {"quiet", 'q', nullptr, kAnyCommand, "no progress bar", SetFlag<&Options::quiet>},
    {"help", 'h', nullptr, kAnyCommand, "this text", SetFlag<&Options::help>},
    {"version", 'V', nullptr, kAnyCommand, "the version", SetFlag<&Options::version>},
};

// The order here is the order in --help and in error messages. The bool is the several_files that
// Finish reads before it accepts more than one capture.
constexpr CommandSpec kCommands[] = {
    {"xml", Command::kXml, true,
     "one XML document: a Frame element per frame (number, capture time, original and captured length) holding "
     "the library's Message text"},
    {"json", Command::kJson, true,
     "JSON Lines: one object per frame with every MessageInfo and AirpInfo field, the message name, frame "
     "number and time"},
    {"stats", Command::kStats, true,
     "access points, stations, and frame and byte counts by type and subtype, receiver class, retries and FCS "
     "errors (a table; --json for scripts, --csv-aps and --csv-stations for spreadsheets)"},
    {"csv", Command::kCsv, true,
     "one CSV row per frame under a header row, the columns of --fields (RFC 4180 quoting)"},
    {"events", Command::kEvents, true,
     "one row per event of an exchange (deauthentication, disassociation, authentication, (re)association, "
     "4-way and group key handshake messages): CSV, or JSON Lines with --json"},
    {"report", Command::kReport, true, "one self-contained HTML report of one or more captures"},
};

// Takes the name without its dashes and wants it whole: an abbreviation such as "--out" is
// unknown. The result points into kOptions and stays valid; null means no such option.
const OptionSpec* FindLong(const std::string& name) {
  for (const OptionSpec& spec : kOptions)
    if (name == spec.long_name) return &spec;
  return nullptr;
}

// Rows with '\0' have no short form and are passed over, so that they cannot match.
const OptionSpec* FindShort(char name) {
  for (const OptionSpec& spec : kOptions)
    if (spec.short_name != '\0' && name == spec.short_name) return &spec;
  return nullptr;
}

const CommandSpec* FindCommand(const std::string& name) {
  for (const CommandSpec& spec : kCommands)
    if (name == spec.name) return &spec;
  return nullptr;
}

// Gives "xml, json, stats, csv, events or report" for the unknown command message.
std::string CommandList() {
  std::string list;
  const std::size_t count = std::size(kCommands);
  for (std::size_t i = 0; i < count; ++i)
    list += std::string(i == 0 ? "" : (i + 1 == count ? " or " : ", ")) + kCommands[i].name;
  return list;
}

// "stats", "stats or events", "xml, json or csv".
std::string CommandsOf(unsigned commands) {
  // The names are gathered first because the " or " goes before the last match, and which one is
  // last is known only after the whole table has been read.
  std::vector<const char*> names;
  for (const CommandSpec& c : kCommands)
    if ((commands & Bit(c.command)) != 0) names.push_back(c.name);
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i)
    list += std::string(i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return list;
}

// The checks that need the whole command line.
bool Finish(ParseState* s, const std::vector<std::string>& positional, const std::vector<const OptionSpec*>& given,
            std::string* error) {
  // The order matters: the command must be known before the options can be held against it, and
  // the input count depends on its row.
  Options* o = s->o;
  if (positional.empty()) {
    *error = "no command given";
    return false;
  }
  const CommandSpec* command = FindCommand(positional[0]);
  if (command == nullptr) {
    *error = "unknown command \"" + positional[0] + "\" (" + CommandList() + ")";
    return false;
  }
  o->command = command->command;
  // The first positional argument was the command; the rest are captures in the order given.
  o->inputs.assign(positional.begin() + 1, positional.end());
  if (o->inputs.empty()) {
    *error = "no capture file given";
    return false;
  }
  if (o->inputs.size() > 1 && !command->several_files) {
    *error = "one capture file at a time (\"" + o->inputs[1] + "\" is one too many)";
    return false;
  }
  // A stream such as a pipe is used up by the first reading, so a second "-" would find nothing
  // left.
  if (std::count(o->inputs.begin(), o->inputs.end(), "-") > 1) {
    *error = "standard input (-) can be read once";
    return false;
  }
  // The first capture, for code that works on a single input.
  o->input = o->inputs[0];
  // For "xml --json" the row's mask holds stats and events, so the message reads "--json goes with
  // stats or events, not xml".
  for (const OptionSpec* spec : given) {
    if ((spec->commands & Bit(o->command)) != 0) continue;
    *error =
        std::string("--") + spec->long_name + " goes with " + CommandsOf(spec->commands) + ", not " + command->name;
    return false;
  }
  if (s->trailer_mode_given && !o->raw) {
    *error = "--trailer-mode goes with --kind (the tool places its own trailers otherwise)";
    return false;
  }
  // Waits until here because a subtype number such as 8 gets its meaning from the --type values,
  // which may follow it on the command line.
  if (!s->selections.Finish(o, error)) return false;
  // Two outputs of one name would overwrite each other.
  const std::pair<const char*, const std::string*> outputs[] = {
      {"-o", &o->output}, {"--csv-aps", &o->csv_aps}, {"--csv-stations", &o->csv_stations}};
  // Compares each pair once, as text. Testing one side for emptiness is enough, since equal names
  // are both empty or both not. Two spellings of one file pass here and are left to a check on the
  // files themselves.
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      if (outputs[i].second->empty() || *outputs[i].second != *outputs[j].second) continue;
      *error = std::string(outputs[i].first) + " and " + outputs[j].first + " name the same file \"" +
               *outputs[i].second + "\"";
      return false;
    }
  }
  // A table may go to standard output ("-") when -o takes the statistics
  // elsewhere.
  for (const auto& [name, path] : {outputs[1], outputs[2]}) {
    // With no -o, or with "-o -", output is empty and the statistics hold standard output, so a
    // table sent to "-" would be mixed into them.
    if (*path != "-" || !o->output.empty()) continue;
    *error = std::string(name) + " -: standard output holds the statistics; give -o FILE for them";
    return false;
  }
  // Adds to csv_fields in table order, which relies on the caller's Options having started with an
  // empty list.
  if (!s->fields_given)
    for (const CsvColumn& c : kCsvColumns)
      if (c.by_default) o->csv_fields.push_back(c.field);
  if (o->jobs == 0) {
    // hardware_concurrency may return 0 when the count cannot be found; one thread is used then,
    // so jobs is at least 1 after this.
    const unsigned cores = std::thread::hardware_concurrency();
    o->jobs = cores == 0 ? 1 : cores;
  }
  return true;
}

// ---- help ----------------------------------------------------------------------

constexpr std::size_t kHelpWidth = 79;

// Appends text as lines of at most kHelpWidth columns, each after indent
// spaces; the first line continues whatever *out ends with when that leaves
// it room.
void AppendWrapped(std::string* out, std::size_t indent, const std::string& text) {
  // Counts the characters since the last newline, or the whole string when there is none. It
  // counts bytes, so the layout holds for plain ASCII text.
  std::size_t column = out->size() - (out->rfind('\n') == std::string::npos ? 0 : out->rfind('\n') + 1);
  // At least two spaces must separate the name from its help. With indent 23, "  --csv-stations
  // FILE" ends at column 21 and just fits, while "  --type mgmt|ctrl|data|ext" ends at 27 and its
  // help starts on the next line. This also keeps indent - column below from wrapping round.
  if (column + 2 > indent) {
    out->push_back('\n');
    column = 0;
  }
  out->append(indent - column, ' ');
  column = indent;
  bool line_start = true;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::size_t word = end - at;
    // The 1 is the space before the word. A word wider than the line is not wrapped when it comes
    // first, so it runs over the width instead of leaving an empty line before it.
    if (!line_start && column + 1 + word > kHelpWidth) {
      out->push_back('\n');
      out->append(indent, ' ');
      column = indent;
      line_start = true;
    }
    if (!line_start) {
      out->push_back(' ');
      ++column;
    }
    out->append(text, at, word);
    column += word;
    line_start = false;
    // Steps over the space; after the last word this is past the end and stops the loop.
    at = end + 1;
  }
  out->push_back('\n');
}

}  // namespace

// Expects a freshly made *o, since handlers add to its lists and only ever turn flags on. Options
// and positional arguments may be mixed in any order. When it returns false, *o may be partly
// filled and must not be used.
bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  ParseState state;
  state.o = o;
  std::vector<std::string> positional;
  std::vector<const OptionSpec*> given;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!options_end && arg == "--") {
      // Only the first "--" is dropped; a later one is taken as a positional argument.
      options_end = true;
      continue;
    }
    // "-" alone is standard input.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    const OptionSpec* spec = nullptr;
    std::string shown;
    std::string value;
    bool inline_value = false;
    if (arg[1] == '-') {
      // Cuts at the first '=', so "--where=a=b" gives the value "a=b". Without one, substr takes
      // the whole argument.
      const std::size_t eq = arg.find('=');
      shown = arg.substr(0, eq);
      spec = FindLong(shown.substr(2));
      if (eq != std::string::npos) {
        value = arg.substr(eq + 1);
        inline_value = true;
      }
    } else {
      // The rest of a short option is its value: "-j4" gives "4", but "-j=4" gives "=4", which
      // OnJobs refuses. Short flags cannot be joined either: "-qh" ends in "-q takes no value".
      shown = arg.substr(0, 2);
      spec = FindShort(arg[1]);
      if (arg.size() > 2) {
        value = arg.substr(2);
        inline_value = true;
      }
    }
    if (spec == nullptr) {
      *error = "unknown option " + shown;
      return false;
    }
    // An inline value counts even when it is empty, so "--quiet=" is refused while "--ssid="
    // passes an empty text to its handler.
    if (spec->argument == nullptr && inline_value) {
      *error = shown + " takes no value";
      return false;
    }
    if (spec->argument != nullptr && !inline_value) {
      if (i + 1 >= argc) {
        *error = shown + " needs a value (" + spec->argument + ")";
        return false;
      }
      // The next argument is taken whatever it looks like, which lets "-o -" work and lets a value
      // begin with a dash. Moving i on keeps it from being read again as an option or a file.
      value = argv[++i];
    }
    // Handlers run from left to right, so the first bad value is the one reported.
    if (!spec->handler(&state, value, error)) return false;
    // Remembered because the command may come after its options; Finish checks them against it.
    given.push_back(spec);
  }
  // Returns before Finish, so help and version need no command or file. Earlier mistakes still
  // win: a bad option anywhere on the line has already returned false.
  if (o->help || o->version) return true;
  // csv --list-fields lists the columns without a capture.
  if (o->list_fields && positional.size() == 1 && positional[0] == "csv") {
    // Set by hand because Finish, which would set it, is skipped; it would refuse the missing
    // capture.
    o->command = Command::kCsv;
    return true;
  }
  return Finish(&state, positional, given, error);
}

// The prose is fixed text, while the lists of commands, options and columns come from the tables.
// Statements in the prose, such as the link types and exit statuses, must be kept in step by hand.
std::string HelpText() {
  std::string out = R"(Usage: wlandec COMMAND [OPTIONS] FILE...

Decodes every IEEE 802.11 frame of pcap or pcapng captures (each FILE, or -
for standard input) with the wlandec library. Several captures are read in
order into one output: csv, json and events give each frame's file (a first
column, a first member: file), xml holds a Capture element per file in a
Captures element, and stats merges their statistics as one capture's.

Commands:
)";
  for (const CommandSpec& c : kCommands) {
    out += std::string("  ") + c.name;
    // Help starts at column 11: two spaces, the longest command name of six letters, and room for
    // the gap that AppendWrapped asks for.
    AppendWrapped(&out, 11, c.help);
  }
  out += "\nOptions:\n";
  for (const OptionSpec& spec : kOptions) {
    out += "  ";
    if (spec.short_name != '\0') out += std::string("-") + spec.short_name + ", ";
    out += std::string("--") + spec.long_name;
    if (spec.argument != nullptr) out += std::string(" ") + spec.argument;
    AppendWrapped(&out, 23, spec.help);
  }
  out += R"(
The selections (--type, --subtype, --bssid, --ssid, --ssid-hex, --address,
--bpf) may each be given several times: a frame is kept when it matches one
value of every selection given, and --frames. Options end at --; a FILE may
then begin with -.

CSV columns (--fields; the default columns are marked *):
)";
  for (const CsvColumn& c : kCsvColumns) {
    out += std::string("  ") + (c.by_default ? "* " : "  ") + c.name;
    AppendWrapped(&out, 17, c.meaning);
  }
  out += R"(
Link types: 105 (raw 802.11), 127 (Radiotap), 192 (PPI), 163 (AVS) and 119
(Prism).
A frame goes to the library as it stands when it has no FCS and either no
capture header or a 26-byte Radiotap header of the library's fixed form;
every other frame goes behind the library's 32-byte PPI header, which
carries TSFT, the FCS flags, rate, channel, FHSS, signal and noise. FCS
bytes are checked (CRC-32); a bad FCS reaches the library as FCS-invalid.
Data frames get the 4-byte DataTextSize trailer the library reads after
them, holding the number of bytes the capture cut off.

Exit status:
  0  every frame was read and decoded (records repaired without loss, such as
     a fraction of a second carried into the seconds, are said on standard
     error)
  1  damaged input: the file ends inside a record or holds an unreadable
     record, or a frame's capture header is damaged; everything readable was
     decoded and the damage is reported on standard error
  2  usage error, a link type the tool does not adapt, or a file that cannot
     be opened, read as a capture, or written

See wlandec(1) for examples.
)";
  return out;
}

// A kind as --list-fields names it.
const char* ColumnKindName(int32_t kind) {
  // The place in the list is the kind's number, so kind 4 is "mac"; the order must not change on
  // its own.
  static constexpr const char* kNames[] = {"?", "int", "uint", "bool", "mac", "text", "bytes", "time", "float", "enum"};
  // The sign is tested before the cast, since a negative kind would become a huge index. Kinds
  // outside the list show as "?".
  return kind >= 0 && static_cast<std::size_t>(kind) < std::size(kNames) ? kNames[kind] : "?";
}

// The meaning comes last because it holds spaces; a script can split off the first two words and
// take the rest of the line.
std::string ListFieldsText() {
  std::string out;
  for (const CsvColumn& c : kCsvColumns) {
    out += c.name;
    out += ' ';
    out += ColumnKindName(c.column->kind);
    out += ' ';
    out += c.meaning;
    out += '\n';
  }
  return out;
}

// Hands the tables, which have internal linkage, to other code together with their lengths, so
// that it works from the same rows as the parser and the help.
TableView<OptionSpec> OptionTable() { return {kOptions, std::size(kOptions)}; }
TableView<CommandSpec> CommandTable() { return {kCommands, std::size(kCommands)}; }

}  // namespace wlandec::capture
