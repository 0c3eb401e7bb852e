// wlandec: decodes the IEEE 802.11 frames of a pcap or pcapng capture with
// the wlandec capture library into XML, JSON Lines, CSV, statistics or an
// HTML report. The tool parses its command line and writes its formats; the
// library reads, adapts, selects, decodes and gathers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame_writers.h"
#include "library_run.h"
#include "options.h"
#include "output_file.h"
#include "report_run.h"
#include "wlandec/capture.h"

#ifndef WLANDEC_TOOL_VERSION
#define WLANDEC_TOOL_VERSION "unknown"
#endif

namespace wlandec_tool {
// The capture library's text and format helpers, which the tool writes with.
using namespace wlandec::capture;
namespace {

bool WriteAll(FILE* file, const std::string& text) {
  return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// The end of a run of one capture: its messages, its output put in place
// (or abandoned when a write failed), and the exit status.
int Finish(const Options& o, LibraryRun* run, bool written, int write_errno, OutputFile* output_file) {
  const bool none_decoded = run->Finish();
  if (!written) {
    WriteFailed(o.output, write_errno, output_file);
    return kExitUsage;
  }
  if (!FinishOutput(o.output, output_file)) return kExitUsage;
  if (none_decoded) {
    std::fprintf(stderr, "wlandec: %s: no frame could be decoded\n", o.input.c_str());
    return kExitDamaged;
  }
  return run->damaged() ? kExitDamaged : kExitOk;
}

// xml, json and csv: the library shows every frame to the command's writer
// on the decoding threads.
int RunFrames(const Options& o) {
  FrameWriter writer(o.command, o.csv_fields);
  LibraryRun run;
  if (!run.Open(o, o.input, 0, &writer)) return kExitUsage;
  // Nothing is opened for writing before the output is known not to be the
  // capture.
  if (run.RefusesOutput(o.output)) return kExitUsage;
  OutputFile output_file;
  FILE* file = nullptr;
  if (!OpenOutput(o.output, &output_file, &file)) return kExitUsage;
  // Output leaves in whole parts, each with one write from the memory it
  // was made in: a stdio buffer would only copy it once more.
  std::setvbuf(file, nullptr, _IONBF, 0);

  int write_errno = 0;
  bool written = WriteAll(file, writer.Begin(o.input, wlandec_capture_linktype(run.capture())));
  if (!written) {
    write_errno = errno;
  } else if (!run.Run(file, output_file.temporary())) {
    if (run.write_errno() == 0) {
      output_file.Abandon();
      return kExitUsage;
    }
    written = false;
    write_errno = run.write_errno();
  } else if (!WriteAll(file, writer.End())) {
    written = false;
    write_errno = errno;
  }
  return Finish(o, &run, written, write_errno, &output_file);
}

// A text the library made, written to file; false after saying why.
bool WriteText(char* text, std::size_t size, FILE* file) {
  const bool ok = text != nullptr && std::fwrite(text, 1, size, file) == size;
  wlandec_string_free(text);
  return ok;
}

// stats: the library gathers; the table, JSON and CSV files are its texts.
int RunStats(const Options& o) {
  LibraryRun run;
  if (!run.Open(o, o.input, WLANDEC_CAPTURE_STATISTICS, nullptr)) return kExitUsage;
  // Nothing is opened for writing before every output is known to be
  // neither the capture nor another output.
  if (run.RefusesOutput(o.csv_aps) || run.RefusesOutput(o.csv_stations)) return kExitUsage;
  if ((!o.csv_aps.empty() && !o.output.empty() && OutputFile::SameFile(o.csv_aps, o.output)) ||
      (!o.csv_stations.empty() && !o.output.empty() && OutputFile::SameFile(o.csv_stations, o.output)) ||
      (!o.csv_aps.empty() && !o.csv_stations.empty() && OutputFile::SameFile(o.csv_aps, o.csv_stations))) {
    std::fprintf(stderr, "wlandec: two outputs name the same file\n");
    return kExitUsage;
  }
  OutputFile aps_file;
  OutputFile stations_file;
  std::string error;
  for (auto [path, out] : {std::pair{&o.csv_aps, &aps_file}, std::pair{&o.csv_stations, &stations_file}}) {
    if (!path->empty() && !out->Open(*path, &error)) {
      std::fprintf(stderr, "wlandec: %s: cannot be written: %s\n", path->c_str(), error.c_str());
      return kExitUsage;
    }
  }
  if (run.RefusesOutput(o.output)) return kExitUsage;
  OutputFile output_file;
  FILE* file = nullptr;
  if (!OpenOutput(o.output, &output_file, &file)) return kExitUsage;

  if (!run.Run(nullptr)) {
    output_file.Abandon();
    return kExitUsage;
  }
  struct Stats {
    wlandec_stats* value;
    ~Stats() { wlandec_stats_free(value); }
  } stats{wlandec_capture_stats(run.capture())};
  if (stats.value == nullptr) {
    std::fprintf(stderr, "wlandec: %s: out of memory\n", o.input.c_str());
    output_file.Abandon();
    return kExitUsage;
  }
  std::size_t size = 0;
  char* text = wlandec_stats_text(stats.value, o.stats_json ? WLANDEC_STATS_JSON : WLANDEC_STATS_TABLE, &size);
  const bool written = WriteText(text, size, file);
  const int write_errno = errno;
  // The tables beside the statistics, each to its file.
  for (auto [out, form] :
       {std::pair{&aps_file, WLANDEC_STATS_APS_CSV}, std::pair{&stations_file, WLANDEC_STATS_STATIONS_CSV}}) {
    if (out->file() == nullptr) continue;
    text = wlandec_stats_text(stats.value, form, &size);
    if (!WriteText(text, size, out->file()) || !out->Commit(&error)) {
      std::fprintf(stderr, "wlandec: %s: writing failed: %s\n",
                   (form == WLANDEC_STATS_APS_CSV ? o.csv_aps : o.csv_stations).c_str(),
                   error.empty() ? std::strerror(errno) : error.c_str());
      return kExitUsage;
    }
  }
  return Finish(o, &run, written, write_errno, &output_file);
}

}  // namespace
}  // namespace wlandec_tool

int main(int argc, char** argv) {
  using namespace wlandec_tool;
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "wlandec: %s\nTry 'wlandec --help'.\n", error.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return kExitOk;
  }
  if (options.list_fields) {
    std::fputs(ListFieldsText().c_str(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("wlandec %s\n", WLANDEC_TOOL_VERSION);
    return kExitOk;
  }
  switch (options.command) {
    case Command::kReport: return RunReport(options);
    case Command::kStats: return RunStats(options);
    default: return RunFrames(options);
  }
}
