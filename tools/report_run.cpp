#include "report_run.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture_batch.h"
#include "capture_headers.h"
#include "capture_reader.h"
#include "capture_source.h"
#include "jobs.h"
#include "link_adapter.h"
#include "output_file.h"
#include "progress.h"
#include "report.h"
#include "selection.h"
#include "stats.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec_tool {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitDamaged = 1;
constexpr int kExitUsage = 2;

// As for stats: a frame's share of the batch takes a few bytes of figures.
constexpr std::size_t kBatchFrames = 2048;

OutputEstimate Estimate() {
  OutputEstimate e;
  e.budget = 3 << 20;
  e.fixed = e.max_frame = 64;
  return e;
}

// Each batch's frames are gathered on the thread that decodes them; the
// collecting thread merges them in frame order.
struct ReportBatch : BatchState {
  StatsCollector stats;
  ReportCollector report;
};

class ReportJob : public FrameJob {
 public:
  ReportJob(Output* output, StatsCollector* stats, ReportCollector* report)
      : FrameJob(output), stats_(stats), report_(report) {}
  void Work(Batch* batch, Scratch* scratch) override;

 protected:
  void CollectMore(Batch* batch) override {
    if (!batch->state) return;
    const auto& state = static_cast<const ReportBatch&>(*batch->state);
    stats_->Merge(state.stats);
    report_->Merge(state.report);
  }

 private:
  StatsCollector* stats_;
  ReportCollector* report_;
};

void ReportJob::Work(Batch* batch, Scratch* scratch) {
  if (!batch->state) batch->state = std::make_unique<ReportBatch>();
  auto& state = static_cast<ReportBatch&>(*batch->state);
  state.stats.Clear();
  state.report.Clear();
  const Selection* selection = output_->selection;
  for (const PacketRef& p : batch->packets) {
    FrameSummary s;
    s.number = p.number;
    s.seconds = p.header.seconds;
    s.nanoseconds = p.header.nanoseconds;
    s.original = p.header.original;
    FrameAir air;
    AdaptedFrame a;
    const Adapted adapted = AdaptAndNote(batch, p, scratch, selection, &a);
    if (adapted == Adapted::kSkipped || adapted == Adapted::kUnselected) continue;
    if (adapted == Adapted::kDamaged) {
      // A frame without records matches no selection of them.
      if (selection != nullptr && selection->records_active()) continue;
      s.damaged = true;
      state.stats.Add(s);
      state.report.Add(s, air);
      continue;
    }
    MessageInfo mi;
    GetMessageInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &mi);
    batch->counts.decoded += Decoded(RecordU32(&mi, offsetof(MessageInfo, TypeSubtypeCode)) >> 16);
    if (!Selected(selection, mi)) continue;
    SummarizeRecords(a, mi, scratch->frame.data(), p.config->raw, &s);
    air.rate = mi.CaptureRate > 0 ? static_cast<uint32_t>(mi.CaptureRate) : 0;
    if (a.has_channel) air.capture_channel = FrequencyChannel(static_cast<uint32_t>(mi.CaptureChannelFrequency));
    // On the air: the original frame without its capture header and the
    // Radiotap pad, with its FCS whether or not the capture kept it.
    const uint64_t behind = uint64_t{a.header_in} + a.data_pad;
    const uint64_t mpdu = (p.header.original > behind ? p.header.original - behind : 0) + (a.fcs_present ? 0 : 4);
    air.mpdu_bytes = static_cast<uint32_t>(mpdu > UINT32_MAX ? UINT32_MAX : mpdu);
    state.stats.Add(s);
    state.report.Add(s, air);
  }
}

struct Input {
  std::string name;
  std::unique_ptr<CaptureReader> reader;
};

// Every capture opened and checked before anything is written.
bool OpenInputs(const Options& o, std::vector<Input>* inputs) {
  for (const std::string& name : o.inputs) {
    std::unique_ptr<CaptureReader> reader = OpenCapture(name, o);
    if (!reader) return false;
    inputs->push_back({name, std::move(reader)});
  }
  return true;
}

}  // namespace

int RunReport(const Options& o) {
  std::vector<Input> inputs;
  if (!OpenInputs(o, &inputs)) return kExitUsage;
  std::string error;
  Selection selection(o);
  for (const Input& in : inputs)
    if (!CompileSelection(&selection, *in.reader)) return kExitUsage;
  // Nothing is opened for writing before the output is known to be none
  // of the captures.
  for (const Input& in : inputs) {
    if (!o.output.empty() && OutputFile::IsCapture(o.output, *in.reader)) {
      std::fprintf(stderr, "wlandec: %s: is the capture being read; it is not overwritten\n", o.output.c_str());
      return kExitUsage;
    }
  }
  OutputFile output_file;
  FILE* file = nullptr;
  if (!OpenOutputFor(o.output, *inputs.front().reader, &output_file, &file)) return kExitUsage;

  StatsCollector stats;
  ReportCollector all;
  ReportCollector one;  // the capture being read
  std::vector<ReportFile> files;
  bool damaged = false;
  for (Input& in : inputs) {
    AdapterConfig config;
    config.raw = o.raw;
    config.raw_flags = WLANDEC_FLAGS(o.kind, o.trailer_mode);
    Progress progress(!o.quiet, in.reader->size());
    DamageReport damage(in.name, &progress);
    Output output;
    output.selection = selection.active() ? &selection : nullptr;
    output.file = file;
    output.damage = &damage;
    output.progress = &progress;
    CaptureSource source(in.reader.get(), o, config, kBatchFrames, Estimate());
    output.source = &source;
    source.set_selection(&selection);
    one.Clear();
    ReportJob job(&output, &stats, &one);
    OrderedPool(o.jobs, &job, &source).Run();
    // After every frame's own notes.
    if (!source.damage().empty()) damage.File(source.damage());
    progress.Finish();
    damage.Finish();
    ReportCounts(in.name, output.counts);
    if (output.counts.offered > 0 && output.counts.decoded == 0 && !o.raw) {
      std::fprintf(stderr, "wlandec: %s: no frame could be decoded\n", in.name.c_str());
      damaged = true;
    }
    damaged = damaged || damage.any();

    ReportFile f;
    f.name = in.name;
    for (std::size_t i = 0; i < in.reader->interface_count(); ++i) {
      const int linktype = in.reader->interface(i).linktype;
      bool listed = false;
      for (const auto& [number, name] : f.linktypes) listed = listed || number == linktype;
      if (!listed) f.linktypes.emplace_back(linktype, CaptureReader::LinktypeName(linktype));
    }
    f.figures = one.figures();
    for (const SkipCount& c : output.counts.skipped) f.skipped += c.frames;
    f.damage = source.damage();
    files.push_back(std::move(f));
    all.Merge(one);
  }

  std::string page;
  WriteReport(&page, files, stats, all);
  const char* where = o.output.empty() ? "standard output" : o.output.c_str();
  if (std::fwrite(page.data(), 1, page.size(), file) != page.size()) {
    const int write_errno = errno;
    std::fprintf(stderr, "wlandec: %s: writing failed: %s\n", where, std::strerror(write_errno));
    output_file.Abandon();
    return kExitUsage;
  }
  if (!FinishOutput(o.output, &output_file)) return kExitUsage;
  return damaged ? kExitDamaged : kExitOk;
}

}  // namespace wlandec_tool
