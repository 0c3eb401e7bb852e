// The three commands as jobs of the ordered pool: each worker adapts and
// decodes its batch's frames, the collecting thread writes them in order.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture_batch.h"
#include "frame_facts.h"
#include "options.h"
#include "output_file.h"
#include "progress.h"
#include "run_messages.h"
#include "selection.h"
#include "stats.h"

namespace wlandec_tool {

// What every job's collecting side shares: where output goes, the damage
// report and the progress line.
struct Output {
  FILE* file = nullptr;
  DamageReport* damage = nullptr;
  Progress* progress = nullptr;
  BatchSource* source = nullptr;         // stopped at the first failed write
  const Selection* selection = nullptr;  // the frames to write; all when null
  uint64_t frames = 0;
  // Gathered from the batches in frame order.
  BatchCounts counts;

  // The first failed write stops the run; its errno is kept, read on the
  // thread that wrote.
  std::atomic<bool> write_failed{false};
  int write_errno = 0;

  void Write(const char* text, std::size_t size);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
};

// How a packet went through the adapter: decode it, or its damage or link
// type has been noted in the batch, or the selection does not take it (its
// --bpf program, or a selection of records when it has none).
enum class Adapted { kDecode, kDamaged, kSkipped, kUnselected };
Adapted AdaptAndNote(Batch* batch, const PacketRef& p, Scratch* scratch, const Selection* selection, AdaptedFrame* a);
// The facts of the adapted frame's 802.11 bytes (behind the library's
// capture header, without FCS or trailer).
void ReadAdaptedFacts(const AdaptedFrame& a, const uint8_t* adapted, bool raw, FrameFacts* facts);

// Whether the library decoded a frame of this type/subtype code (the upper
// half of TypeSubtypeCode), as WLAN_Decode's result says: frame control
// read, and a management, control or data frame.
inline bool Decoded(uint32_t code) { return (code & 0x8000) != 0 && ((code >> 8) & 0x3) != 3; }

// The statistics' figures of a frame the library decoded: what its record
// says, and the frame's own facts.
void SummarizeRecords(const AdaptedFrame& a, const MessageInfo& mi, const uint8_t* adapted, bool raw, FrameSummary* s);

// The capture at path opened, with an 802.11 interface (or --kind); null
// after saying why on standard error.
std::unique_ptr<CaptureReader> OpenCapture(const std::string& path, const Options& o);
// The selection's --bpf program compiled for each of the reader's link
// types; false after saying why.
bool CompileSelection(Selection* selection, const CaptureReader& reader);
// path (when given) opened for writing, as out; refused, after saying so,
// when it is the capture the reader reads. *file is the file to write:
// standard output without a path.
bool OpenOutputFor(const std::string& path, const CaptureReader& reader, OutputFile* out, FILE** file);

// The output written to the end: the file put in place, or standard output
// flushed; false after saying why.
bool FinishOutput(const std::string& path, OutputFile* out);

// The stderr lines of a run's counts (run_messages.h).
void ReportCounts(const std::string& input, const BatchCounts& counts);

// Whether the selections of the records take the frame.
inline bool Selected(const Selection* selection, const MessageInfo& mi) {
  return selection == nullptr || !selection->records_active() || selection->Matches(mi);
}

class FrameJob : public Job {
 public:
  explicit FrameJob(Output* output) : output_(output) {}
  void Collect(Batch* batch) override;

 protected:
  virtual void CollectMore(Batch* /*batch*/) {}
  Output* output_;
};

// One XML document: <Capture> holding a <Frame> per frame with the
// library's Message text.
class XmlJob : public FrameJob {
 public:
  using FrameJob::FrameJob;
  void Work(Batch* batch, Scratch* scratch) override;
  static std::string Begin(const std::string& file, int linktype);
  static std::string End();
};

// JSON Lines: every MessageInfo and AirpInfo field of each frame.
class JsonJob : public FrameJob {
 public:
  using FrameJob::FrameJob;
  void Work(Batch* batch, Scratch* scratch) override;
};

// CSV: one row per frame, the columns --fields names.
class CsvJob : public FrameJob {
 public:
  CsvJob(Output* output, std::vector<CsvField> fields) : FrameJob(output), fields_(std::move(fields)) {}
  void Work(Batch* batch, Scratch* scratch) override;
  std::string Header() const;

 private:
  std::vector<CsvField> fields_;
};

// Records into the stats collector.
class StatsJob : public FrameJob {
 public:
  StatsJob(Output* output, StatsCollector* stats) : FrameJob(output), stats_(stats) {}
  void Work(Batch* batch, Scratch* scratch) override;

 protected:
  void CollectMore(Batch* batch) override;

 private:
  StatsCollector* stats_;
};

}  // namespace wlandec_tool
