// wlandec: decodes the IEEE 802.11 frames of a pcap or pcapng capture with
// the wlandec library into XML, JSON Lines or statistics.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture_batch.h"
#include "frame_writers.h"
#include "run_messages.h"
#include "wlandec/capture.h"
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

// The frame commands (xml, json, csv) as a client of the capture library:
// it reads, adapts, selects and decodes; the tool writes the format.
struct FrameRun {
  FrameWriter* writer = nullptr;
  FILE* file = nullptr;
  DamageReport* damage = nullptr;
  Progress* progress = nullptr;
  uint64_t frames = 0;
  int write_errno = 0;  // of the first failed write

  static int Frame(void* user, wlandec_part* part, const wlandec_frame* frame) {
    return FrameWriter::Frame(static_cast<FrameRun*>(user)->writer, part, frame);
  }
  static int Part(void* user, const wlandec_part* part) {
    auto* run = static_cast<FrameRun*>(user);
    std::size_t size = 0;
    const char* text = wlandec_part_text(part, &size);
    if (size > 0 && std::fwrite(text, 1, size, run->file) != size) {
      run->write_errno = errno;
      return 1;
    }
    for (std::size_t i = 0, n = wlandec_part_note_count(part); i < n; ++i)
      run->damage->Frame(wlandec_part_note(part, i));
    run->frames += wlandec_part_records(part);
    run->progress->Update(run->frames, wlandec_part_position(part));
    return 0;
  }
};

// The capture library's options for the command line's.
struct LibraryOptions {
  wlandec_capture_options options;
  std::vector<const char*> select;

  explicit LibraryOptions(const Options& o) {
    wlandec_capture_options_init(&options);
    options.threads = static_cast<int32_t>(o.jobs);
    options.fcs = o.fcs == FcsPolicy::kYes  ? WLANDEC_CAPTURE_FCS_YES
                  : o.fcs == FcsPolicy::kNo ? WLANDEC_CAPTURE_FCS_NO
                                            : WLANDEC_CAPTURE_FCS_AUTO;
    if (o.raw) {
      options.kind = o.kind;
      options.trailer_mode = o.trailer_mode;
    }
    options.only_libpcap = o.only_libpcap ? 1 : 0;
    options.frames = o.frames_text.empty() ? nullptr : o.frames_text.c_str();
    for (const std::string& s : o.selections) select.push_back(s.c_str());
    select.push_back(nullptr);
    options.select = select.data();
    // The tool says itself which link types it does not take.
    options.any_linktype = 1;
  }
};

struct CaptureHandle {
  wlandec_capture* capture = nullptr;
  ~CaptureHandle() { wlandec_capture_close(capture); }
};

// Refuses a capture with no interface of a link type the tool adapts
// (unless --kind), naming its link types.
bool CheckLinktypes(const Options& o, const wlandec_capture* capture) {
  const std::size_t count = wlandec_capture_interface_count(capture);
  if (o.raw || count == 0) return true;  // a pcapng may describe its interfaces later
  std::string types;
  for (std::size_t i = 0; i < count; ++i) {
    const int linktype = wlandec_capture_interface_linktype(capture, i);
    if (wlandec_linktype_adapted(linktype) != 0) return true;
    const std::string t = LinktypeText(linktype);
    if (types.find(t) == std::string::npos) types += (types.empty() ? "" : ", ") + t;
  }
  std::fprintf(stderr,
               "wlandec: %s: link type %s is not 802.11 as the tool adapts it (105 raw 802.11, 127 Radiotap, "
               "192 PPI, 163 AVS); --kind N passes packets unchanged\n",
               o.input.c_str(), types.c_str());
  return false;
}

int RunFrames(const Options& o) {
  LibraryOptions library(o);
  FrameWriter writer(o.command, o.csv_fields);
  library.options.figures_only = writer.figures_only() ? 1 : 0;
  CaptureHandle handle;
  char message[1024];
  if (wlandec_capture_open(o.input.c_str(), &library.options, &handle.capture, message, sizeof message) !=
      WLANDEC_CAPTURE_OK) {
    std::fprintf(stderr, "wlandec: %s\n", message);
    return kExitUsage;
  }
  wlandec_capture* capture = handle.capture;
  if (!CheckLinktypes(o, capture)) return kExitUsage;

  // Nothing is opened for writing before the output is known not to be the
  // capture.
  OutputFile output_file;
  FILE* file = stdout;
  if (!o.output.empty()) {
    if (wlandec_capture_is_file(capture, o.output.c_str()) != 0) {
      std::fprintf(stderr, "wlandec: %s: is the capture being read; it is not overwritten\n", o.output.c_str());
      return kExitUsage;
    }
    std::string error;
    if (!output_file.Open(o.output, &error)) {
      std::fprintf(stderr, "wlandec: %s: cannot be written: %s\n", o.output.c_str(), error.c_str());
      return kExitUsage;
    }
    file = output_file.file();
  }
  // Output leaves in whole parts, each with one write from the memory it
  // was made in: a stdio buffer would only copy it once more.
  std::setvbuf(file, nullptr, _IONBF, 0);

  Progress progress(!o.quiet, wlandec_capture_size(capture));
  DamageReport damage(o.input, &progress);
  FrameRun run;
  run.writer = &writer;
  run.file = file;
  run.damage = &damage;
  run.progress = &progress;
  wlandec_visitor visitor{};
  visitor.size = sizeof visitor;
  visitor.user = &run;
  visitor.frame = &FrameRun::Frame;
  visitor.part = &FrameRun::Part;
  writer.SetTextBounds(&visitor);

  const std::string head = writer.Begin(o.input, wlandec_capture_linktype(capture));
  bool write_failed = !head.empty() && std::fwrite(head.data(), 1, head.size(), file) != head.size();
  if (write_failed) run.write_errno = errno;
  const int rc = write_failed ? WLANDEC_CAPTURE_ESTOPPED : wlandec_capture_run(capture, &visitor);
  if (rc == WLANDEC_CAPTURE_ESTOPPED) {
    write_failed = true;
  } else if (rc == WLANDEC_CAPTURE_EDAMAGED) {
    // After every frame's own notes.
    damage.File(wlandec_capture_damage(capture));
  } else if (rc != WLANDEC_CAPTURE_OK) {
    std::fprintf(stderr, "wlandec: %s: %s\n", o.input.c_str(), wlandec_capture_error(capture));
    output_file.Abandon();
    return kExitUsage;
  }
  const std::string tail = writer.End();
  if (!write_failed && !tail.empty() && std::fwrite(tail.data(), 1, tail.size(), file) != tail.size()) {
    run.write_errno = errno;
    write_failed = true;
  }
  progress.Finish();
  damage.Finish();
  wlandec_capture_counts counts;
  wlandec_capture_get_counts(capture, &counts);
  std::size_t skip_count = 0;
  const wlandec_skip* skips = wlandec_capture_skips(capture, &skip_count);
  ReportCounts(o.input, counts, skips, skip_count);

  if (write_failed) {
    std::fprintf(stderr, "wlandec: %s: writing failed: %s\n", o.output.empty() ? "standard output" : o.output.c_str(),
                 std::strerror(run.write_errno));
    output_file.Abandon();
    return kExitUsage;
  }
  if (!FinishOutput(o.output, &output_file)) return kExitUsage;
  if (counts.offered > 0 && counts.decoded == 0 && !o.raw) {
    std::fprintf(stderr, "wlandec: %s: no frame could be decoded\n", o.input.c_str());
    return kExitDamaged;
  }
  return damage.any() ? kExitDamaged : kExitOk;
}

// stats: the capture tool's own pieces (the statistics' tables are written
// from the collector itself).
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
  switch (options.command) {
    case Command::kReport: return RunReport(options);
    case Command::kStats: return Run(options);
    default: return RunFrames(options);
  }
}
