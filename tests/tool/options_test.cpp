// The command line: what is refused and why, what is stored, and that
// --help, the manual page and the completion file name every option.
#include "options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

// The words vector is filled completely before any pointer is taken, and it is destroyed on
// return, so nothing that ParseOptions leaves in o may still point into argv.
bool Parse(const std::vector<std::string>& args, Options* o, std::string* error) {
  std::vector<std::string> words = {"wlandec"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Each pointer goes to the string's own buffer, so words must not grow or change from here on.
  // An empty word is fine too: &w[0] is then its terminating NUL, which the cases with an empty
  // value depend on.
  for (std::string& w : words) argv.push_back(&w[0]);
  // The null pointer ends argv as it does for main. The count passed below is words.size(), which
  // leaves it out.
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(words.size()), argv.data(), o, error);
}

// EXPECT_TRUE is used because the ASSERT macros return without a value and cannot stand in a
// function returning Options. After a refused command line the caller's checks therefore still
// run, on whatever Parse left in o.
Options Accepted(const std::vector<std::string>& args) {
  Options o;
  std::string error;
  EXPECT_TRUE(Parse(args, &o, &error)) << error;
  return o;
}

// A file that cannot be opened gives an empty string, not an error, so a caller has to check the
// content before relying on it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- usage errors ----------------------------------------------------------------

struct RefusedCase {
  // It becomes the end of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores.
  const char* desc;
  std::vector<std::string> args;
  const char* message;  // a fragment of the error
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, IsAUsageErrorSayingWhy) {
  Options o;
  std::string error;
  EXPECT_FALSE(Parse(GetParam().args, &o, &error));
  EXPECT_NE(error.find(GetParam().message), std::string::npos) << error;
}

// Limits are tried just outside the range: jobs at 0 and 1025 for 1 to 1024, an SSID at 33
// characters or 66 hex digits for 32 bytes. The subtype codes each break one part of 0x8000 | type
// << 8 | subtype: 0x8408 sets a bit above the two type bits, 0x8010 has a subtype of 16, and
// 0x0108 lacks the 0x8000 bit. A row should break one rule only, or another error may be reported
// first and its fragment not be found.
const RefusedCase kRefused[] = {
    {"no_command", {}, "no command given"},
    {"unknown_command", {"frobnicate", "f"}, "(xml, json, stats, csv, events or report)"},
    {"no_file", {"csv"}, "no capture file given"},
    {"json_stdin_twice", {"json", "-", "a", "-"}, "standard input (-) can be read once"},
    {"stdin_twice", {"report", "-", "a", "-"}, "standard input (-) can be read once"},
    {"unknown_long", {"json", "--bogus", "f"}, "unknown option --bogus"},
    {"unknown_long_with_value", {"json", "--bogus=1", "f"}, "unknown option --bogus"},
    {"unknown_short", {"json", "-x", "f"}, "unknown option -x"},
    {"flag_libpcap_value", {"json", "--libpcap=yes", "f"}, "--libpcap takes no value"},
    {"flag_quiet_value", {"json", "--quiet=1", "f"}, "--quiet takes no value"},
    {"flag_json_empty_value", {"stats", "--json=", "f"}, "--json takes no value"},
    {"flag_help_value", {"--help=x"}, "--help takes no value"},
    {"short_flag_attached", {"json", "-qq", "f"}, "-q takes no value"},
    {"value_missing", {"json", "-o"}, "-o needs a value"},
    {"value_missing_long", {"json", "f", "--bssid"}, "--bssid needs a value"},
    {"output_empty", {"json", "--output=", "f"}, "-o needs a file name"},
    {"frames_zero", {"json", "--frames", "0", "f"}, "--frames: \"0\""},
    {"frames_backwards", {"json", "--frames", "5-3", "f"}, "--frames: \"5-3\""},
    {"jobs_zero", {"json", "-j", "0", "f"}, "from 1 to 1024"},
    {"jobs_too_many", {"json", "-j1025", "f"}, "from 1 to 1024"},
    {"fcs_word", {"json", "--fcs", "maybe", "f"}, "yes, no, auto"},
    {"kind_zero", {"json", "--kind", "0", "f"}, "--kind: \"0\" is not a capture header kind (1 PPI"},
    {"kind_five", {"json", "--kind", "5", "f"}, "--kind: \"5\""},
    {"kind_sixteen", {"json", "--kind=16", "f"}, "--kind: \"16\""},
    {"kind_negative", {"json", "--kind", "-1", "f"}, "--kind: \"-1\""},
    {"trailer_mode_alone", {"json", "--trailer-mode", "3", "f"}, "--trailer-mode goes with --kind"},
    {"trailer_mode_too_big", {"json", "--kind", "4", "--trailer-mode", "256", "f"}, "from 0 to 255"},
    {"json_with_xml", {"xml", "--json", "f"}, "--json goes with stats or events, not xml"},
    {"csv_aps_with_json", {"json", "--csv-aps", "a.csv", "f"}, "--csv-aps goes with stats, not json"},
    {"csv_stations_with_csv", {"csv", "--csv-stations", "s.csv", "f"}, "--csv-stations goes with stats"},
    {"fields_with_stats", {"stats", "--fields", "frame", "f"}, "--fields goes with csv, not stats"},
    {"fields_unknown", {"csv", "--fields", "frame,bogus", "f"}, "\"bogus\" is not a column (frame, time, type"},
    {"fields_empty", {"csv", "--fields", "", "f"}, "\"\" is not a column"},
    {"fields_empty_item", {"csv", "--fields", "frame,,ssid", "f"}, "\"\" is not a column"},
    {"fields_case", {"csv", "--fields", "Frame", "f"}, "\"Frame\" is not a column"},
    {"same_csv_files",
     {"stats", "--csv-aps", "x.csv", "--csv-stations", "x.csv", "f"},
     "--csv-aps and --csv-stations name the same file"},
    {"csv_file_is_output", {"stats", "-o", "x.csv", "--csv-aps", "x.csv", "f"}, "-o and --csv-aps name the same"},
    {"type_word", {"json", "--type", "beacon", "f"}, "--type: \"beacon\" is not a frame type"},
    {"type_number", {"json", "--type", "4", "f"}, "--type: \"4\""},
    {"type_case", {"json", "--type", "MGMT", "f"}, "--type: \"MGMT\""},
    {"subtype_number_without_type", {"json", "--subtype", "8", "f"}, "a subtype number goes with --type"},
    {"subtype_number_too_big", {"json", "--type", "mgmt", "--subtype", "16", "f"}, "\"16\" is not a subtype"},
    {"subtype_code_type_bit", {"json", "--subtype", "0x8408", "f"}, "\"0x8408\" is not a subtype"},
    {"subtype_code_wide_subtype", {"json", "--subtype", "0x8010", "f"}, "\"0x8010\""},
    {"subtype_code_undecoded", {"json", "--subtype", "0x0108", "f"}, "\"0x0108\""},
    {"subtype_code_not_hex", {"json", "--subtype", "0x80g8", "f"}, "\"0x80g8\""},
    {"subtype_name_unknown",
     {"json", "--subtype", "Management_Beacon", "f"},
     "not one of the library's message names: Management_Association_Request_Messages"},
    {"subtype_name_case", {"json", "--subtype", "management_beacon_messages", "f"}, "Management_Beacon_Messages"},
    {"subtype_empty", {"json", "--subtype", "", "f"}, "--subtype needs"},
    {"bssid_short", {"json", "--bssid", "00:11:22:33:44", "f"}, "is not a MAC address"},
    {"bssid_not_hex", {"json", "--bssid", "00:11:22:33:44:5g", "f"}, "\"00:11:22:33:44:5g\""},
    {"bssid_mixed_separators", {"json", "--bssid", "00-11:22:33:44:55", "f"}, "is not a MAC address"},
    {"address_long", {"json", "--address", "00:11:22:33:44:55:66", "f"}, "--address: "},
    {"ssid_empty", {"json", "--ssid", "", "f"}, "an SSID has 1 to 32 bytes"},
    {"ssid_too_long", {"json", "--ssid", std::string(33, 'a'), "f"}, "has 33)"},
    {"bpf_blank", {"json", "--bpf", "  ", "f"}, "--bpf needs a filter expression"},
    {"ssid_hex_empty", {"json", "--ssid-hex", "", "f"}, "--ssid-hex: \"\" is not an SSID of 1 to 32 bytes"},
    {"ssid_hex_odd", {"json", "--ssid-hex", "746", "f"}, "\"746\" is not an SSID"},
    {"ssid_hex_not_hex", {"json", "--ssid-hex", "7g", "f"}, "\"7g\" is not an SSID"},
    {"ssid_hex_colon_end", {"json", "--ssid-hex", "74:", "f"}, "\"74:\" is not an SSID"},
    {"ssid_hex_double_colon", {"json", "--ssid-hex", "74::65", "f"}, "\"74::65\" is not an SSID"},
    {"ssid_hex_33_bytes", {"json", "--ssid-hex", std::string(66, 'a'), "f"}, "is not an SSID of 1 to 32 bytes"},
};

// The expected string is built with its length, 4, because it holds a NUL; from the bare literal
// it would end after "te".
TEST(Options, SsidHexGivesTheBytes) {
  // 74:65:00:ff, the bytes tshark writes for wlan.ssid of "te", NUL, 0xFF.
  EXPECT_EQ(Accepted({"json", "--ssid-hex", "74:65:00:ff", "f"}).ssids,
            (std::vector<std::string>{std::string("te\0\xff", 4)}));
  // The colons may be left out, and --ssid-hex and --ssid add to one list in the order given.
  EXPECT_EQ(Accepted({"json", "--ssid-hex", "7465", "--ssid", "x", "f"}).ssids, (std::vector<std::string>{"te", "x"}));
  // 64 digits make 32 bytes, the longest SSID accepted, and show that upper-case digits are read.
  // The refused table has the case one byte longer.
  EXPECT_EQ(Accepted({"json", "--ssid-hex", std::string(64, 'A'), "f"}).ssids,
            (std::vector<std::string>{std::string(32, '\xaa')}));
}

INSTANTIATE_TEST_SUITE_P(Options, Refused, ::testing::ValuesIn(kRefused),
                         [](const auto& tp) { return std::string(tp.param.desc); });

// ---- what is stored -----------------------------------------------------------------

TEST(Options, CommandsFilesAndValues) {
  // The three ways to give a value are mixed on purpose: attached to the short letter (-j3,
  // -ox.csv), after an equals sign (--kind=4) and as the next word (--fcs no).
  Options o = Accepted({"csv", "-q", "-j3", "--kind=4", "--trailer-mode", "7", "--fcs", "no", "-ox.csv", "cap"});
  EXPECT_EQ(o.command, Command::kCsv);
  EXPECT_EQ(o.input, "cap");
  EXPECT_EQ(o.inputs, std::vector<std::string>{"cap"});
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.jobs, 3u);
  // No word of the command line asks for raw by name; it is set as a consequence of --kind.
  EXPECT_TRUE(o.raw);
  EXPECT_EQ(o.kind, 4);
  EXPECT_EQ(o.trailer_mode, 7);
  EXPECT_EQ(o.fcs, FcsPolicy::kNo);
  EXPECT_EQ(o.output, "x.csv");

  // An option between the files does not end the list, and its value r.html must not be taken for
  // a capture. input is the first entry of inputs.
  o = Accepted({"report", "a.pcap", "-", "--output", "r.html", "c.pcapng"});
  EXPECT_EQ(o.command, Command::kReport);
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.pcap", "-", "c.pcapng"}));
  EXPECT_EQ(o.input, "a.pcap");
  EXPECT_EQ(o.output, "r.html");

  // Every command reads several captures in order.
  for (const char* command : {"xml", "json", "csv", "stats"}) {
    o = Accepted({command, "a.pcap", "-q", "b.pcapng", "-"});
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a.pcap", "b.pcapng", "-"})) << command;
  }

  // After --, a file may begin with a dash.
  o = Accepted({"json", "--", "-odd.pcap"});
  EXPECT_EQ(o.input, "-odd.pcap");
  // Read as an option, -odd.pcap would be -o with the value dd.pcap, so an empty output shows that
  // it was taken as a file.
  EXPECT_TRUE(o.output.empty());

  o = Accepted({"stats", "--json", "--csv-aps", "aps.csv", "--csv-stations=sta.csv", "f"});
  EXPECT_TRUE(o.stats_json);
  EXPECT_EQ(o.csv_aps, "aps.csv");
  EXPECT_EQ(o.csv_stations, "sta.csv");

  // 1 and 4 are the ends of the accepted range; the refused table tries 0 and 5.
  for (int kind = 1; kind <= 4; ++kind) EXPECT_EQ(Accepted({"xml", "--kind", std::to_string(kind), "f"}).kind, kind);
  EXPECT_GE(Accepted({"xml", "f"}).jobs, 1u);  // all cores
}

// The enum value is the index into kCsvColumns, so CsvField and that table must keep the same
// order. A comma goes before each name but the first, and an empty list gives an empty string.
std::string FieldNames(const std::vector<CsvField>& fields) {
  std::string names;
  for (CsvField f : fields) names += std::string(names.empty() ? "" : ",") + kCsvColumns[static_cast<int>(f)].name;
  return names;
}

TEST(Options, CsvFields) {
  EXPECT_EQ(FieldNames(Accepted({"csv", "f"}).csv_fields),
            "frame,time,type,subtype,message,frame_name,ra,ta,da,sa,bssid,ssid,channel,frequency,signal,rate,phy,mcs,"
            "retry,fcs_status,length,security");
  // The columns come out in the order asked for, not in the table's, and the blank after a comma
  // is dropped. ssid_hex is not a default column but can be chosen.
  EXPECT_EQ(FieldNames(Accepted({"csv", "--fields", "ssid, frame,ssid_hex", "f"}).csv_fields), "ssid,frame,ssid_hex");
  // The last --fields wins, as every single-valued option does.
  EXPECT_EQ(FieldNames(Accepted({"csv", "--fields", "ta", "--fields=ra", "f"}).csv_fields), "ra");
  // Each name in the table has to come back as itself, which fails if a column is added to the
  // table and the enum out of step.
  for (const CsvColumn& c : kCsvColumns)
    EXPECT_EQ(FieldNames(Accepted({"csv", "--fields", c.name, "f"}).csv_fields), c.name);
}

struct SubtypeCase {
  const char* desc;
  std::vector<std::string> args;
  // Compared as a vector, so the order counts: ascending, each code once.
  std::vector<uint16_t> codes;
};

class Subtypes : public ::testing::TestWithParam<SubtypeCase> {};

// The case holds only the options; the command goes before them and a file name after them, as the
// parser refuses a line without either.
TEST_P(Subtypes, ResolveToLibraryCodes) {
  std::vector<std::string> args = {"json"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  args.push_back("f");
  EXPECT_EQ(Accepted(args).subtype_codes, GetParam().codes);
}

// A code is 0x8000 | type << 8 | subtype, so subtype 8 is 0x8008 for mgmt (type 0), 0x8108 for
// ctrl (1) and 0x8208 for data (2); 32776 is 0x8008 in decimal. A bare number is combined with
// each --type given, even one that comes later on the line, so it can be resolved only once all
// the words are read. In the merged case 0x8008 is named twice and 0x8004 last, and the result is
// 0x8004, 0x8008.
const SubtypeCase kSubtypes[] = {
    {"name", {"--subtype", "Management_Beacon_Messages"}, {0x8008}},
    {"number_of_type", {"--type", "mgmt", "--subtype", "8"}, {0x8008}},
    {"number_before_its_type", {"--subtype", "8", "--type", "data"}, {0x8208}},
    {"number_of_two_types", {"--type", "ctrl", "--type", "mgmt", "--subtype", "8"}, {0x8008, 0x8108}},
    {"hex_code", {"--subtype", "0x810b"}, {0x810B}},
    {"decimal_code", {"--subtype", "32776"}, {0x8008}},
    {"hex_code_upper", {"--subtype", "0X820C"}, {0x820C}},
    {"repeated_and_merged",
     {"--subtype", "0x8008", "--subtype", "Management_Beacon_Messages", "--subtype", "0x8004"},
     {0x8004, 0x8008}},
    {"extension_type",
     {"--subtype", "Reserved_Message"},
     {0x8300, 0x8301, 0x8302, 0x8303, 0x8304, 0x8305, 0x8306, 0x8307, 0x8308, 0x8309, 0x830A, 0x830B, 0x830C, 0x830D,
      0x830E, 0x830F}},
};

INSTANTIATE_TEST_SUITE_P(Options, Subtypes, ::testing::ValuesIn(kSubtypes),
                         [](const auto& tp) { return std::string(tp.param.desc); });

// Shifts bind tighter than |, so type 2 and subtype 8 give 0x8208. The string is built from the
// length the library reports, without counting on a terminating NUL.
std::string LibraryName(int type, int subtype) {
  int32_t length = 0;
  const char* name = GetSubtypeName(0x8000 | type << 8 | subtype, &length);
  return std::string(name, static_cast<std::size_t>(length));
}

// Every name the library gives selects exactly the codes it gives it to,
// and every code in hex selects itself.
TEST(Options, EveryLibraryMessageNameSelectsItsCodes) {
  for (int type = 0; type < 4; ++type) {
    for (int subtype = 0; subtype < 16; ++subtype) {
      const auto code = static_cast<uint16_t>(0x8000 | type << 8 | subtype);
      const std::string name = LibraryName(type, subtype);
      bool found = false;
      // One name can stand for several codes: Reserved_Message selects all sixteen of type 3. The
      // loop checks that no code of another name is selected, and found that this one is; over all
      // 64 codes that proves the selection exact.
      for (uint16_t c : Accepted({"json", "--subtype", name, "f"}).subtype_codes) {
        // The shift is done before the mask: 0x830B >> 8 is 0x83, and & 3 leaves type 3, while &
        // 15 leaves subtype 11.
        EXPECT_EQ(LibraryName(c >> 8 & 3, c & 15), name) << std::hex << c;
        found = found || c == code;
      }
      EXPECT_TRUE(found) << name;
      // "0x", four digits and the NUL take 7 bytes. The codes run from 0x8000 to 0x830f, so four
      // digits are enough.
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%04x", code);
      EXPECT_EQ(Accepted({"json", "--subtype", hex, "f"}).subtype_codes, std::vector<uint16_t>{code}) << hex;
    }
  }
}

TEST(Options, TypesAddressesSsidsAndBpf) {
  const Options o = Accepted({"json",
                              "--type",
                              "management",
                              "--type",
                              "3",
                              "--type",
                              "ctrl",
                              "--bssid",
                              "00:1A:2b:3c:4d:5e",
                              "--address",
                              "02-00-00-00-00-01",
                              "--address=ff:ff:ff:ff:ff:ff",
                              "--ssid",
                              "caf\xe9",
                              "--ssid",
                              std::string(32, 'x'),
                              "--bpf",
                              "type mgt",
                              "--bpf",
                              "wlan addr2 00:11:22:33:44:55",
                              "f"});
  // Types keep the order of the command line and are not sorted as the subtype codes are. A word
  // and its number mean the same: management is 0, ctrl is 1.
  EXPECT_EQ(o.types, (std::vector<int>{0, 3, 1}));
  // Colons or dashes separate the bytes and digits may be of either case; only a mix of separators
  // in one address is refused.
  EXPECT_EQ(o.bssids, (std::vector<MacAddress>{{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}));
  EXPECT_EQ(o.addresses, (std::vector<MacAddress>{{0x02, 0, 0, 0, 0, 0x01}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}));
  // The byte 0xE9 alone is not valid UTF-8. It has to be kept as given, since an SSID is a string
  // of bytes and need not be text.
  EXPECT_EQ(o.ssids, (std::vector<std::string>{"caf\xe9", std::string(32, 'x')}));
  // Each expression gets its own parentheses before they are joined with "or", so that an operator
  // inside one cannot bind to its neighbour.
  EXPECT_EQ(o.bpf, "(type mgt) or (wlan addr2 00:11:22:33:44:55)");
  for (const char* type : {"mgmt", "data", "ext", "extension", "control", "0", "2"})
    EXPECT_EQ(Accepted({"stats", "--type", type, "f"}).types.size(), 1u) << type;
}

// Without these options an empty command line or an unknown command is refused, as the table of
// refused cases shows.
TEST(Options, HelpAndVersionNeedNoCommand) {
  EXPECT_TRUE(Accepted({"--help"}).help);
  EXPECT_TRUE(Accepted({"-h", "bogus-command"}).help);
  EXPECT_TRUE(Accepted({"-V"}).version);
}

// ---- documentation ---------------------------------------------------------------

TEST(Help, NamesEveryOptionCommandAndColumn) {
  const std::string help = HelpText();
  for (const OptionSpec& spec : OptionTable()) {
    std::string synopsis = std::string("--") + spec.long_name;
    if (spec.argument != nullptr) synopsis += std::string(" ") + spec.argument;
    // An option with the letter q, the long name quiet and no argument is looked for as "-q,
    // --quiet".
    if (spec.short_name != '\0') synopsis = std::string("-") + spec.short_name + ", " + synopsis;
    // The help text follows on the same line or, after a long synopsis, the next.
    const std::size_t at = help.find("\n  " + synopsis);
    // This must stop the test: the index below is computed from at and would be meaningless for
    // npos.
    ASSERT_NE(at, std::string::npos) << synopsis;
    // at is the newline before the entry, so 3 steps over it and the two blanks. Any character
    // other than a blank or a newline here means the match was only the start of a longer word.
    const char after = help[at + 3 + synopsis.size()];
    EXPECT_TRUE(after == ' ' || after == '\n') << synopsis;
  }
  for (const CommandSpec& c : CommandTable())
    EXPECT_NE(help.find("\n  " + std::string(c.name) + " "), std::string::npos) << c.name;
  // The default columns are marked; a long name stands on a line of its own.
  for (const CsvColumn& c : kCsvColumns) {
    // Both heads have the same width, so a column marked wrongly is not found. The blank or
    // newline required after the name keeps ssid from being satisfied by ssid_hex.
    const std::string head = std::string(c.by_default ? "\n  * " : "\n    ") + c.name;
    EXPECT_TRUE(help.find(head + " ") != std::string::npos || help.find(head + "\n") != std::string::npos) << c.name;
  }
  for (const char* needle : {"Exit status:", "  2  usage error", "Link types: 105"})
    EXPECT_NE(help.find(needle), std::string::npos) << needle;
  // 79 characters fit a terminal of 80 columns. size() counts bytes, so a character outside ASCII
  // would count more than once.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

TEST(ManualPage, DocumentsEveryOptionCommandColumnAndMessageName) {
  const std::string page = ReadFile(WLANDEC_TOOL_SOURCE_DIR "/wlandec.1");
  // An unreadable page is an empty string and ends the test here, instead of failing once for each
  // name below.
  ASSERT_NE(page.find(".TH WLANDEC 1"), std::string::npos);
  // Each option heads an entry of its own; dashes are \- in roff, a plain
  // "-" being a hyphen.
  for (const OptionSpec& spec : OptionTable()) {
    std::string name = "\\-\\-";
    // trailer-mode, for example, becomes \-\-trailer\-mode with the two leading dashes.
    for (const char* c = spec.long_name; *c != '\0'; ++c) name += *c == '-' ? std::string("\\-") : std::string(1, *c);
    // There are three forms of heading: this one for an option with an argument and no short
    // letter, the next with the letter in front, and a plain .B line for an option that has
    // neither.
    std::string heading = ".TP\n\\fB" + name + "\\fR";
    if (spec.short_name != '\0') heading = std::string(".TP\n\\fB\\-") + spec.short_name + "\\fR, \\fB" + name + "\\fR";
    if (spec.argument == nullptr && spec.short_name == '\0') heading = ".TP\n.B " + name + "\n";
    EXPECT_NE(page.find(heading), std::string::npos) << heading;
  }
  // With a newline on both sides the name must fill its .B line, so a longer name that begins with
  // it does not count.
  for (const CommandSpec& c : CommandTable())
    EXPECT_NE(page.find(std::string("\n.B ") + c.name + "\n"), std::string::npos) << c.name;
  for (const CsvColumn& c : kCsvColumns)
    EXPECT_NE(page.find(std::string("\n.B ") + c.name + "\n"), std::string::npos) << c.name;
  for (int type = 0; type < 4; ++type)
    for (int subtype = 0; subtype < 16; ++subtype)
      EXPECT_NE(page.find(LibraryName(type, subtype)), std::string::npos) << LibraryName(type, subtype);
  for (const char* section : {".SH SYNOPSIS", ".SH OPTIONS", ".SH EXIT STATUS", ".SH EXAMPLES"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
}

// The manual page's list of csv columns, in its order, each with whether
// it is marked a default column.
std::vector<std::pair<std::string, bool>> ManualColumns(const std::string& page) {
  std::vector<std::pair<std::string, bool>> out;
  const std::size_t start = page.find("\n.SH CSV COLUMNS\n");
  // The search starts one past the section's own heading, which would otherwise be found again. If
  // start is npos the sum wraps to 0, and the check below still returns the empty list.
  const std::size_t end = page.find("\n.SH ", start + 1);
  if (start == std::string::npos || end == std::string::npos) return out;
  const std::string section = page.substr(start, end - start);
  const std::string entry = "\n.TP\n.B ";
  for (std::size_t at = section.find(entry); at != std::string::npos;) {
    const std::size_t name_start = at + entry.size();
    const std::size_t name_end = section.find('\n', name_start);
    // An entry starts with the newline that ends the text before it, so the search may begin at
    // name_end without missing an entry that follows directly.
    const std::size_t next = section.find(entry, name_end);
    // The text reaches to the next entry, or to the section's end for the last one, so a
    // "(default)" counts only for the column it is written under.
    const std::string text = section.substr(name_end, next == std::string::npos ? std::string::npos : next - name_end);
    out.emplace_back(section.substr(name_start, name_end - name_start), text.find("(default)") != std::string::npos);
    at = next;
  }
  return out;
}

TEST(ManualPage, ListsTheColumnTableInItsOrder) {
  std::vector<std::pair<std::string, bool>> table;
  for (const CsvColumn& c : kCsvColumns) table.emplace_back(c.name, c.by_default);
  // Comparing whole lists catches what a search for each name cannot: a column too many, another
  // order or a wrong default mark.
  EXPECT_EQ(ManualColumns(ReadFile(WLANDEC_TOOL_SOURCE_DIR "/wlandec.1")), table);
}

TEST(ManualPage, ColumnListReaderSeesAChange) {
  // The reader of the list above on a page that names one column more and
  // marks another differently.
  const std::string page =
      "\n.SH CSV COLUMNS\nThe names.\n.TP\n.B frame\nFrame number (default).\n.TP\n.B extra\nMore.\n"
      ".SH MESSAGE NAMES\n.TP\n.B not_a_column\n";
  // extra has no "(default)" in its own text and must not inherit frame's. not_a_column stands
  // behind the next .SH and must be left out.
  const std::vector<std::pair<std::string, bool>> expected = {{"frame", true}, {"extra", false}};
  EXPECT_EQ(ManualColumns(page), expected);
}

TEST(ListFields, OneLinePerColumnNameKindDescription) {
  // --list-fields needs no capture file, although csv alone is refused without one.
  Options o = Accepted({"csv", "--list-fields"});
  EXPECT_TRUE(o.list_fields);
  const std::string text = ListFieldsText();
  EXPECT_EQ(text.substr(0, text.find('\n')), "frame uint frame number, counted from 1 as tshark counts them");
  EXPECT_NE(text.find("\nssid text SSID: valid UTF-8 as itself"), std::string::npos);
  EXPECT_NE(text.find("\nfcs_status enum the FCS verdict"), std::string::npos);
  EXPECT_NE(text.find("\nra mac receiver address"), std::string::npos);
  std::istringstream lines(text);
  // i is declared outside the loop so that the check after it can tell when the text has fewer
  // lines than the table has columns.
  std::size_t i = 0;
  for (std::string line; std::getline(lines, line); ++i) {
    // This has to stop the test on a surplus line, as kCsvColumns is indexed with i next.
    ASSERT_LT(i, kCsvColumns.size()) << line;
    EXPECT_EQ(line.substr(0, line.find(' ')), kCsvColumns[i].name);
  }
  EXPECT_EQ(i, kCsvColumns.size());
  std::string error;
  EXPECT_FALSE(Parse({"json", "--list-fields", "f"}, &o, &error));
  EXPECT_NE(error.find("--list-fields goes with csv"), std::string::npos) << error;
}

// What the completion offers after a word, as bash computes it.
std::string Complete(const std::string& words, int cword) {
  // The words go unquoted into the array, so bash splits them itself and an empty word has to be
  // written as "". The script stands in single quotes, so words must not contain one. cword counts
  // from 0, with wlandec as word 0. The binary directory comes first in PATH, so a wlandec run by
  // the script is the built one. Errors of the shell join the output and show up in a failed
  // comparison.
  const std::string command = std::string("PATH=\"") + WLANDEC_TOOL_BINARY_DIR + ":$PATH\" bash --norc -c 'source \"" +
                              WLANDEC_TOOL_SOURCE_DIR + "/wlandec.bash-completion\"; COMP_WORDS=(" + words +
                              "); COMP_CWORD=" + std::to_string(cword) +
                              "; _wlandec; printf \"%s \" \"${COMPREPLY[@]}\"' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "(no bash)";
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  // printf puts a blank after each candidate; with this one in front, each stands between two
  // blanks and can be searched for as a whole word.
  return " " + out;
}

TEST(Completion, OffersCommandsOptionsAndValues) {
  const std::string commands = Complete("wlandec \"\"", 1);
  for (const CommandSpec& c : CommandTable())
    EXPECT_NE(commands.find(std::string(" ") + c.name + " "), std::string::npos) << commands;
  const std::string options = Complete("wlandec json --", 2);
  for (const OptionSpec& spec : OptionTable())
    EXPECT_NE(options.find(std::string(" --") + spec.long_name + " "), std::string::npos) << spec.long_name << options;
  EXPECT_EQ(Complete("wlandec json --fcs \"\"", 3), " yes no auto ");
  EXPECT_EQ(Complete("wlandec json --type d", 3), " data ");
  EXPECT_EQ(Complete("wlandec json --kind \"\"", 3), " 1 2 3 4 ");
  // The candidates repeat the part before the comma, because bash replaces the whole word with the
  // one chosen.
  EXPECT_EQ(Complete("wlandec csv --fields frame,ss", 3), " frame,ssid frame,ssid_hex ");
  EXPECT_EQ(Complete("wlandec json --subtype Management_Be", 3), " Management_Beacon_Messages ");
  EXPECT_EQ(Complete("wlandec csv --where si", 3), " signal ");
  EXPECT_EQ(Complete("wlandec csv --where ex", 3), " exists ");
}

}  // namespace
}  // namespace wlandec::capture
