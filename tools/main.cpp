// wlandec: decodes the IEEE 802.11 frames of a pcap or pcapng capture with
// the wlandec library into XML, JSON Lines or statistics.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "capture_reader.h"
#include "capture_source.h"
#include "jobs.h"
#include "link_adapter.h"
#include "options.h"
#include "ordered_pool.h"
#include "progress.h"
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
    default: return 2048;
  }
}

bool Adaptable(int linktype) {
  return linktype == kLinkIeee80211 || linktype == kLinkRadiotap || linktype == kLinkPpi || linktype == kLinkAvs;
}

int Run(const Options& o) {
  std::string error;
  std::unique_ptr<CaptureReader> reader = CaptureReader::Open(o.input, &error, o.only_libpcap);
  if (!reader) {
    std::fprintf(stderr, "wlandec: %s: cannot be read as a pcap or pcapng capture: %s\n", o.input.c_str(),
                 error.c_str());
    return kExitUsage;
  }
  AdapterConfig config;
  config.linktype = reader->linktype();
  config.raw = o.raw;
  config.raw_flags = WLANDEC_FLAGS(o.kind, o.trailer_mode);
  config.silent_frames_have_fcs = o.fcs == FcsPolicy::kYes;
  if (!o.raw && !Adaptable(config.linktype)) {
    std::fprintf(stderr,
                 "wlandec: %s: link type %d (%s) is not 802.11 as the tool adapts it (105 raw 802.11, 127 Radiotap, "
                 "192 PPI, 163 AVS); --kind N passes packets unchanged\n",
                 o.input.c_str(), config.linktype, reader->LinktypeName().c_str());
    return kExitUsage;
  }

  FILE* file = stdout;
  if (!o.output.empty()) {
    file = std::fopen(o.output.c_str(), "wb");
    if (file == nullptr) {
      std::fprintf(stderr, "wlandec: %s: cannot be written: %s\n", o.output.c_str(), std::strerror(errno));
      return kExitUsage;
    }
  }
  // Output leaves in whole batches, each with one write from the memory it
  // was made in: a stdio buffer would only copy it once more.
  std::setvbuf(file, nullptr, _IONBF, 0);

  Progress progress(!o.quiet, reader->size());
  DamageReport damage(o.input, &progress);
  Output output;
  output.file = file;
  output.damage = &damage;
  output.progress = &progress;

  StatsCollector stats;
  std::unique_ptr<Job> job;
  switch (o.command) {
    case Command::kXml:
      job = std::make_unique<XmlJob>(config, &output);
      output.Write(XmlJob::Begin(o.input, config.linktype, reader->LinktypeName()));
      break;
    case Command::kJson: job = std::make_unique<JsonJob>(config, &output); break;
    default: job = std::make_unique<StatsJob>(config, &output, &stats); break;
  }

  CaptureSource source(reader.get(), o, &config, BatchFrames(o.command));
  OrderedPool(o.jobs, job.get(), &source).Run();
  // After every frame's own notes.
  if (!source.damage().empty()) damage.File(source.damage());

  std::string tail;
  if (o.command == Command::kXml) tail = XmlJob::End();
  else if (o.command == Command::kStats && o.stats_json)
    stats.WriteJson(&tail, o.input, config.linktype, reader->LinktypeName());
  else if (o.command == Command::kStats)
    stats.WriteTable(&tail, o.input, config.linktype, reader->LinktypeName());
  output.Write(tail);
  progress.Finish();
  damage.Finish();

  const bool flushed = std::fflush(file) == 0 && !output.write_failed && std::ferror(file) == 0;
  const bool closed = file == stdout || std::fclose(file) == 0;
  if (!flushed || !closed) {
    std::fprintf(stderr, "wlandec: %s: writing failed: %s\n", o.output.empty() ? "standard output" : o.output.c_str(),
                 std::strerror(errno));
    return kExitUsage;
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
  return Run(options);
}
