// Command line of the wlandec tool: one table of options drives both the
// parser and --help, so the two cannot drift apart. The values it shares
// with the capture library's C interface (frame ranges, MAC addresses,
// frame types and message names) are read by common/run_options.h, so that
// both accept the same values with the same messages.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "run_options.h"

namespace wlandec::capture {

enum class Command { kNone, kXml, kJson, kStats, kCsv, kReport, kEvents };

// The columns of the csv command. kCsvColumns holds one row per value, in
// this order (checked where the table is used), so a column's row is
// kCsvColumns[static_cast<std::size_t>(field)].
enum class CsvField : uint8_t {
  kFrame,
  kTime,
  kType,
  kSubtype,
  kMessage,
  kRa,
  kTa,
  kDa,
  kSa,
  kBssid,
  kSsid,
  kChannel,
  kFrequency,
  kSignal,
  kRate,
  kRetry,
  kFcsStatus,
  kLength,
  kCaptured,
  kNoise,
  kSequence,
  kSsidHex,
};

struct CsvColumn {
  CsvField field;
  const char* name;     // as --fields and the header row spell it
  bool by_default;      // in the columns of a csv run without --fields
  const char* meaning;  // for --help and the manual page
};

inline constexpr CsvColumn kCsvColumns[] = {
    {CsvField::kFrame, "frame", true, "frame number, counted from 1 as tshark counts them"},
    {CsvField::kTime, "time", true, "capture time in seconds since 1970, as json writes it"},
    {CsvField::kType, "type", true, "frame type number (0 management, 1 control, 2 data, 3 extension)"},
    {CsvField::kSubtype, "subtype", true, "frame subtype number 0-15"},
    {CsvField::kMessage, "message", true, "the library's message name of the type and subtype"},
    {CsvField::kRa, "ra", true, "receiver address, as the DS bits define it"},
    {CsvField::kTa, "ta", true, "transmitter address, as the DS bits define it"},
    {CsvField::kDa, "da", true, "destination address"},
    {CsvField::kSa, "sa", true, "source address"},
    {CsvField::kBssid, "bssid", true, "BSSID"},
    {CsvField::kSsid, "ssid", true, "SSID: valid UTF-8 as itself, any other byte as \\xHH"},
    {CsvField::kChannel, "channel", true, "channel number"},
    {CsvField::kFrequency, "frequency", true, "channel frequency in MHz"},
    {CsvField::kSignal, "signal", true, "signal in dBm (empty when the capture carries none)"},
    {CsvField::kRate, "rate", true, "data rate in Mb/s"},
    {CsvField::kRetry, "retry", true, "1 for a retransmission, else 0"},
    {CsvField::kFcsStatus, "fcs_status", true, "the FCS verdict: good, bad, or none when the frame has no FCS"},
    {CsvField::kLength, "length", true, "original length in bytes"},
    {CsvField::kCaptured, "captured", false, "captured length in bytes"},
    {CsvField::kNoise, "noise", false, "noise in dBm (empty when the capture carries none)"},
    {CsvField::kSequence, "sequence", false, "sequence number"},
    {CsvField::kSsidHex, "ssid_hex", false, "the SSID's bytes in hex"},
};

// The command line: the run's options as the capture library takes them,
// and the tool's own.
struct Options : RunOptions {
  Command command = Command::kNone;
  std::vector<std::string> inputs;  // one FILE, several for report; input is the first
  std::string output;               // empty: standard output
  bool stats_json = false;          // --json: stats as JSON, events as JSON Lines
  bool quiet = false;
  bool help = false;
  bool version = false;

  // csv: the columns in order (the default ones unless --fields was given).
  std::vector<CsvField> csv_fields;
  // stats: the access point and station tables as CSV files (empty: none).
  std::string csv_aps;
  std::string csv_stations;
};

// Parses argv; false with a message in *error on a usage error.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The --help text.
std::string HelpText();

// The option and command tables, for tests and documentation checks.
struct ParseState;
using OptionHandler = bool (*)(ParseState* state, const std::string& value, std::string* error);

struct OptionSpec {
  const char* long_name;  // without its two dashes
  char short_name;        // '\0': none
  const char* argument;   // nullptr: a flag, which takes no value
  unsigned commands;      // the commands it goes with, a bit per Command
  const char* help;
  OptionHandler handler;
};

struct CommandSpec {
  const char* name;
  Command command;
  bool several_files;
  const char* help;
};

template <class T>
struct TableView {
  const T* first;
  std::size_t size;
  const T* begin() const { return first; }
  const T* end() const { return first + size; }
};

TableView<OptionSpec> OptionTable();
TableView<CommandSpec> CommandTable();

}  // namespace wlandec::capture
