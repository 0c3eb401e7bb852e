// wlandec: decodes the IEEE 802.11 frames of a pcap or pcapng capture with
// the wlandec library into XML, JSON Lines or statistics.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "capture_batch.h"
#include "capture_reader.h"
#include "capture_source.h"
#include "jobs.h"
#include "link_adapter.h"
#include "options.h"
#include "oui.h"
#include "output_file.h"
#include "progress.h"
#include "report_run.h"
#include "stats.h"

#ifndef WLANDEC_TOOL_VERSION
#define WLANDEC_TOOL_VERSION "unknown"
#endif

namespace wlandec_tool {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitDamaged = 1;
constexpr int kExitUsage = 2;

// Batches: small enough that every in-flight batch's output fits in memory
// many times over (an XML frame is a few kilobytes), large enough that
// handing them between threads costs nothing.
std::size_t BatchFrames(Command command) {
  switch (command) {
    case Command::kXml: return 512;
    case Command::kJson: return 512;
    case Command::kCsv: return 1024;
    default: return 2048;
  }
}

// What a frame's output may take, for the batches' budget: an XML text grows
// with the frame's elements up to the library's text capacity, a JSON line
// is bounded, statistics take a few bytes.
OutputEstimate Estimate(Command command) {
  constexpr uint64_t kBudget = 3 << 20;
  OutputEstimate e;
  e.budget = kBudget;
  switch (command) {
    case Command::kXml:
      e.fixed = 1536;
      e.per_byte = 32;
      e.max_frame = WLANDEC_TEXT_CAPACITY + 512;
      break;
    case Command::kJson: e.fixed = e.max_frame = 4096; break;
    case Command::kCsv: e.fixed = e.max_frame = 1024; break;
    default: e.fixed = e.max_frame = 64; break;
  }
  return e;
}

// The interface whose link type names the capture: the first one the tool
// adapts, else the first.
int CaptureLinktype(const CaptureReader& reader, bool raw) {
  for (std::size_t i = 0; i < reader.interface_count(); ++i)
    if (raw || Adaptable(reader.interface(i).linktype)) return reader.interface(i).linktype;
  return reader.linktype();
}

int Run(const Options& o) {
  std::string error;
  std::unique_ptr<CaptureReader> reader = OpenCapture(o.input, o);
  if (!reader) return kExitUsage;
  AdapterConfig config;
  config.raw = o.raw;
  config.raw_flags = WLANDEC_FLAGS(o.kind, o.trailer_mode);
  const int linktype = CaptureLinktype(*reader, o.raw);

  Selection selection(o);
  if (!CompileSelection(&selection, *reader)) return kExitUsage;

  // Nothing is opened for writing before every output is known to be
  // neither the capture nor another output.
  for (const std::string* path : {&o.csv_aps, &o.csv_stations}) {
    if (!path->empty() && OutputFile::IsCapture(*path, *reader)) {
      std::fprintf(stderr, "wlandec: %s: is the capture being read; it is not overwritten\n", path->c_str());
      return kExitUsage;
    }
  }
  if ((!o.csv_aps.empty() && !o.output.empty() && OutputFile::SameFile(o.csv_aps, o.output)) ||
      (!o.csv_stations.empty() && !o.output.empty() && OutputFile::SameFile(o.csv_stations, o.output)) ||
      (!o.csv_aps.empty() && !o.csv_stations.empty() && OutputFile::SameFile(o.csv_aps, o.csv_stations))) {
    std::fprintf(stderr, "wlandec: two outputs name the same file\n");
    return kExitUsage;
  }
  OutputFile aps_file;
  OutputFile stations_file;
  for (auto [path, out] : {std::pair{&o.csv_aps, &aps_file}, std::pair{&o.csv_stations, &stations_file}}) {
    if (!path->empty() && !out->Open(*path, &error)) {
      std::fprintf(stderr, "wlandec: %s: cannot be written: %s\n", path->c_str(), error.c_str());
      return kExitUsage;
    }
  }
  OutputFile output_file;
  FILE* file = nullptr;
  if (!OpenOutputFor(o.output, *reader, &output_file, &file)) return kExitUsage;
  // Output leaves in whole batches, each with one write from the memory it
  // was made in: a stdio buffer would only copy it once more.
  std::setvbuf(file, nullptr, _IONBF, 0);

  Progress progress(!o.quiet, reader->size());
  DamageReport damage(o.input, &progress);
  Output output;
  output.selection = selection.active() ? &selection : nullptr;
  output.file = file;
  output.damage = &damage;
  output.progress = &progress;

  CaptureSource source(reader.get(), o, config, BatchFrames(o.command), Estimate(o.command));
  output.source = &source;
  source.set_selection(&selection);
  StatsCollector stats;
  // The manufacturer registry (3 MB of CSV, some 8 ms to read) loads beside
  // the decoding: the statistics need it only when they are written.
  struct Preload {
    std::thread thread;
    ~Preload() {
      if (thread.joinable()) thread.join();
    }
  } oui;
  if (o.command == Command::kStats) oui.thread = std::thread([] { OuiTable::Default(); });
  std::unique_ptr<Job> job;
  switch (o.command) {
    case Command::kXml:
      job = std::make_unique<XmlJob>(&output);
      output.Write(XmlJob::Begin(o.input, linktype));
      break;
    case Command::kJson: job = std::make_unique<JsonJob>(&output); break;
    case Command::kCsv: {
      auto csv = std::make_unique<CsvJob>(&output, o.csv_fields);
      output.Write(csv->Header());
      job = std::move(csv);
      break;
    }
    default: job = std::make_unique<StatsJob>(&output, &stats); break;
  }

  OrderedPool(o.jobs, job.get(), &source).Run();
  // After every frame's own notes.
  if (!source.damage().empty()) damage.File(source.damage());

  std::string tail;
  if (o.command == Command::kXml)
    tail = XmlJob::End();
  else if (o.command == Command::kStats && o.stats_json)
    stats.WriteJson(&tail, o.input, linktype, CaptureReader::LinktypeName(linktype));
  else if (o.command == Command::kStats)
    stats.WriteTable(&tail, o.input, linktype, CaptureReader::LinktypeName(linktype));
  output.Write(tail);
  // The tables beside the statistics, each to its file.
  for (auto [out, aps] : {std::pair{&aps_file, true}, std::pair{&stations_file, false}}) {
    if (out->file() == nullptr) continue;
    std::string table;
    if (aps)
      stats.WriteApsCsv(&table);
    else
      stats.WriteStationsCsv(&table);
    if (std::fwrite(table.data(), 1, table.size(), out->file()) != table.size() || !out->Commit(&error)) {
      std::fprintf(stderr, "wlandec: %s: writing failed: %s\n", (aps ? o.csv_aps : o.csv_stations).c_str(),
                   error.empty() ? std::strerror(errno) : error.c_str());
      return kExitUsage;
    }
  }
  progress.Finish();
  damage.Finish();
  ReportCounts(o.input, output.counts);

  const char* where = o.output.empty() ? "standard output" : o.output.c_str();
  if (output.write_failed.load()) {
    std::fprintf(stderr, "wlandec: %s: writing failed: %s\n", where, std::strerror(output.write_errno));
    output_file.Abandon();
    return kExitUsage;
  }
  if (!FinishOutput(o.output, &output_file)) return kExitUsage;
  if (output.counts.offered > 0 && output.counts.decoded == 0 && !o.raw) {
    std::fprintf(stderr, "wlandec: %s: no frame could be decoded\n", o.input.c_str());
    return kExitDamaged;
  }
  return damage.any() ? kExitDamaged : kExitOk;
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
  if (options.version) {
    std::printf("wlandec %s\n", WLANDEC_TOOL_VERSION);
    return kExitOk;
  }
  return options.command == Command::kReport ? RunReport(options) : Run(options);
}
