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

#include "frame_columns.h"
#include "run_options.h"

namespace wlandec::capture {

enum class Command { kNone, kXml, kJson, kStats, kCsv, kReport };

// The columns of the csv command: the column table's csv rows
// (frame_columns.h), in its order. A CsvField is a column's place in
// kCsvColumns.
enum class CsvField : uint16_t {};

struct CsvColumn {
  CsvField field{};
  const char* name = "";     // as --fields and the header row spell it
  bool by_default = false;   // in the columns of a csv run without --fields
  const char* meaning = "";  // for --help, --list-fields and the manual page
  const FrameColumn* column = nullptr;
};

constexpr std::size_t CsvColumnCount() {
  std::size_t n = 0;
  for (const FrameColumn& c : kFrameColumns) n += (c.flags & WLANDEC_FIELD_CSV) != 0 ? 1 : 0;
  return n;
}
constexpr std::array<CsvColumn, CsvColumnCount()> CsvColumns() {
  std::array<CsvColumn, CsvColumnCount()> out{};
  std::size_t n = 0;
  for (const FrameColumn& c : kFrameColumns) {
    if ((c.flags & WLANDEC_FIELD_CSV) == 0) continue;
    out[n] = CsvColumn{static_cast<CsvField>(n), c.name, (c.flags & WLANDEC_FIELD_DEFAULT) != 0, c.description, &c};
    ++n;
  }
  return out;
}
inline constexpr std::array<CsvColumn, CsvColumnCount()> kCsvColumns = CsvColumns();

// The command line: the run's options as the capture library takes them,
// and the tool's own.
struct Options : RunOptions {
  Command command = Command::kNone;
  std::vector<std::string> inputs;  // one FILE, several for report; input is the first
  std::string output;               // empty: standard output
  bool stats_json = false;
  bool quiet = false;
  bool help = false;
  bool version = false;

  // csv: the columns in order (the default ones unless --fields was given).
  std::vector<CsvField> csv_fields;
  bool list_fields = false;  // csv --list-fields: the columns, not a run
  // stats: the access point and station tables as CSV files (empty: none).
  std::string csv_aps;
  std::string csv_stations;
};

// Parses argv; false with a message in *error on a usage error.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The --help text.
std::string HelpText();
// The csv columns, one a line: NAME KIND DESCRIPTION (csv --list-fields).
std::string ListFieldsText();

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
