// What the capture library's jobs of the ordered pool share: each worker
// adapts and decodes its batch's frames, the collecting side takes them in
// order; the statistics' and the report's jobs.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture_batch.h"
#include "frame_facts.h"
#include "radio_elements.h"
#include "report.h"
#include "run_options.h"
#include "selection.h"
#include "stats.h"
#include "where.h"
#include "wlandec/capture.h"

namespace wlandec::capture {

// What every job's collecting side shares: the source (which a visitor
// may stop), the selection, and the counts gathered from the batches in
// frame order.
struct Output {
  BatchSource* source = nullptr;
  const Selection* selection = nullptr;  // the frames to take; all when null
  const WhereFilter* where = nullptr;    // and the filter they pass; none when null
  BatchCounts counts;
};

// How a packet went through the adapter: decode it, or its damage or link
// type has been noted in the batch, or the selection does not take it (its
// --bpf program, or a selection of records when it has none).
enum class Adapted { kDecode, kDamaged, kSkipped, kUnselected };
Adapted AdaptAndNote(Batch* batch, const PacketRef& p, Scratch* scratch, const Selection* selection, AdaptedFrame* a);
// The facts of the adapted frame's 802.11 bytes (behind the library's
// capture header, without FCS or trailer).
void ReadAdaptedFacts(const AdaptedFrame& a, const uint8_t* adapted, bool raw, FrameFacts* facts);

// The row's radio facts: from the capture header, and from the elements.
// Inline: they are written for every row.
inline void PutRadioFacts(const RadioFacts& radio, wlandec_frame_row* r) {
  r->radio_frequency = radio.frequency;
  r->radio_channel = radio.channel;
  r->has_radio_frequency = radio.has_frequency;
  r->has_radio_channel = radio.has_channel;
  r->phy = static_cast<uint8_t>(radio.phy);
  r->has_phy = radio.phy != Phy::kUnknown;
  r->has_nss = radio.nss != 0;
  r->has_bandwidth = radio.bandwidth != 0;
  r->has_gi = radio.gi_ns != 0;
  r->has_mcs = radio.has_mcs;
  r->mcs = radio.mcs;
  r->nss = radio.nss;
  r->bandwidth = radio.bandwidth;
  r->gi = radio.gi_ns;
  r->has_rate = radio.has_rate;
  r->rate_kbps = radio.rate_kbps;
  r->radio_signal_dbm = radio.signal_dbm;
  r->radio_noise_dbm = radio.noise_dbm;
  r->has_radio_signal = radio.has_signal;
  r->has_radio_noise = radio.has_noise;
  r->antenna_count = radio.antenna_count;
  std::memcpy(r->antenna_signal_dbm, radio.antenna_signal, sizeof r->antenna_signal_dbm);
}

inline void PutRadioElements(const RadioElements& e, wlandec_frame_row* r) {
  r->has_ds_channel = e.has_ds_channel;
  r->ds_channel = e.ds_channel;
  r->capabilities = e.capabilities;
  r->generation = e.generation;
  r->max_streams = e.max_streams;
  r->max_width = e.max_width;
  r->has_generation = e.generation != 0;
  r->has_max_streams = e.max_streams != 0;
  r->has_max_width = e.max_width != 0;
  r->has_capabilities = e.read;
}

// The records of the adapted frame (airp may be null), as
// GetMessageInfoAndAirpInfo gives them: behind the library's PPI header the
// adapter wrote, from the fields it wrote there, the decoder starting at
// the 802.11 header. The XML text still comes from the bytes.
void DecodeRecords(const AdaptedFrame& a, const uint8_t* adapted, MessageInfo* mi, AirpInfo* airp);

// Whether the library decoded a frame of this type/subtype code (the upper
// half of TypeSubtypeCode), as WLAN_Decode's result says: frame control
// read, and a management, control or data frame.
inline bool Decoded(uint32_t code) { return (code & 0x8000) != 0 && ((code >> 8) & 0x3) != 3; }

// The statistics' figures of a frame the library decoded: what its record
// says, and the frame's own facts.
void SummarizeRecords(const AdaptedFrame& a, const MessageInfo& mi, const uint8_t* adapted, bool raw, FrameSummary* s);

// Whether the selections of the records and the frame's facts take the
// frame; facts: room for them, read only when a selection needs them.
inline bool Selected(const Selection* selection, const MessageInfo& mi, const AdaptedFrame& a, const uint8_t* adapted,
                     bool raw, FrameFacts* facts) {
  if (selection == nullptr || !selection->records_active()) return true;
  if (selection->facts_active()) ReadAdaptedFacts(a, adapted, raw, facts);
  return selection->Matches(mi, *facts);
}

class FrameJob : public Job {
 public:
  explicit FrameJob(Output* output) : output_(output) {}
  void Collect(Batch* batch) override;

 protected:
  virtual void CollectMore(Batch* /*batch*/) {}
  Output* output_;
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

// Records into the stats collector and the report's figures.
class ReportJob : public FrameJob {
 public:
  ReportJob(Output* output, StatsCollector* stats, ReportCollector* report)
      : FrameJob(output), stats_(stats), report_(report) {}
  void Work(Batch* batch, Scratch* scratch) override;

 protected:
  void CollectMore(Batch* batch) override;

 private:
  StatsCollector* stats_;
  ReportCollector* report_;
};

}  // namespace wlandec::capture
