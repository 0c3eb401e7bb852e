#include "jobs.h"

#include <cstddef>
#include <cstring>

#include "capture_headers.h"
#include "capture_reader.h"
#include "csv_format.h"
#include "records_entry.h"
#include "reset_fields.h"
#include "row_maker.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

// A packet's figures, before the adapter and the library add theirs, into
// a summary made once for the batch: every field but the SSID's bytes
// (which its length covers) and the security facts (which has_security
// guards) back to its default.
void StartSummary(const PacketRef& p, FrameSummary* summary) {
  FrameSummary& s = *summary;
  ResetFields(static_cast<FrameSummaryFields*>(&s));
  ResetFields(static_cast<FrameFactsFields*>(&s.facts));
  ResetFields(&s.radio);
  s.number = p.number;
  s.seconds = p.header.seconds;
  s.nanoseconds = p.header.nanoseconds;
  s.has_time = (p.header.notes & kNoteNoTime) == 0;
  s.original = p.header.original;
  s.linktype = p.config->linktype;
}

std::string DamageNote(uint64_t number, const std::string& why) {
  return "frame " + std::to_string(number) + ": damaged capture header, frame not decoded: " + why;
}

void CountSkip(BatchCounts* counts, const AdaptedFrame& a) {
  for (SkipCount& c : counts->skipped) {
    if (c.linktype == a.skipped_linktype && c.inside_ppi == a.skipped_inside_ppi) {
      ++c.frames;
      return;
    }
  }
  counts->skipped.push_back({a.skipped_linktype, a.skipped_inside_ppi, 1});
}

}  // namespace

void DecodeRecords(const AdaptedFrame& a, const uint8_t* adapted, MessageInfo* mi, AirpInfo* airp) {
  const auto length = static_cast<int32_t>(a.length);
  if (a.has_ppi) {
    wlandec::RecordsBehindPpi(a.ppi, a.flags, length, adapted, mi, airp);
  } else if (airp != nullptr) {
    GetMessageInfoAndAirpInfo(a.flags, length, adapted, mi, airp);
  } else {
    GetMessageInfo(a.flags, length, adapted, mi);
  }
}

namespace {

// The adapted frame's 802.11 bytes: behind the library's capture header,
// without FCS or trailer.
struct FrameBytes {
  const uint8_t* at;
  uint32_t length;
};
FrameBytes AdaptedFrameBytes(const AdaptedFrame& a, const uint8_t* adapted, bool raw) {
  // Under --kind the header is the one the kind names, as the library
  // takes it: fixed sizes.
  uint32_t header = a.header_out;
  if (raw) {
    switch (a.flags & WLANDEC_KIND_MASK) {
      case WLANDEC_KIND_PPI: header = 32; break;
      case WLANDEC_KIND_METADATA: header = 32; break;
      case WLANDEC_KIND_RADIOTAP: header = 26; break;
      default: header = 0; break;
    }
    if (header > a.frame_bytes) header = a.frame_bytes;
  }
  const uint32_t frame = a.frame_bytes - (raw ? header : 0u);
  const uint32_t fcs = a.fcs_present ? 4u : 0u;
  return {adapted + header, frame >= fcs ? frame - fcs : 0u};
}

}  // namespace

void ReadAdaptedFacts(const AdaptedFrame& a, const uint8_t* adapted, bool raw, FrameFacts* facts) {
  const FrameBytes f = AdaptedFrameBytes(a, adapted, raw);
  ReadFrameFacts(f.at, f.length, facts);
}

void SummarizeRecords(const AdaptedFrame& a, const MessageInfo& mi, const uint8_t* adapted, bool raw, FrameSummary* s) {
  s->has_signal = a.has_signal;
  s->has_channel = a.has_channel;
  s->type_subtype_code = static_cast<uint32_t>(mi.TypeSubtypeCode);
  s->unicast = mi.UnicastFlag;
  s->multicast = mi.MulticastFlag;
  s->broadcast = mi.BroadcastFlag;
  s->retry = mi.RetryFlag;
  s->fcs_status = mi.FcsStatus;
  s->ds_channel = mi.DsChannel;
  s->capture_frequency = mi.CaptureChannelFrequency;
  s->security_type = mi.SecurityType;
  s->privacy = mi.PrivacyFlag;
  s->signal_dbm = mi.SignalDbm;
  std::memcpy(s->ssid, mi.Ssid, sizeof s->ssid);
  ReadAdaptedFacts(a, adapted, raw, &s->facts);
  s->radio = a.radio;
}

Adapted AdaptAndNote(Batch* batch, const PacketRef& p, Scratch* scratch, const Selection* selection, AdaptedFrame* a) {
  // A pcapng custom block has its frame number and nothing else: no output,
  // no count.
  if ((p.header.notes & kNoteCustom) != 0) return Adapted::kUnselected;
  if ((p.header.notes & kNoteTimeUnreadable) != 0) batch->counts.untimed.Note(p.number);
  // Repaired without loss: counted, said once for the run, no damage.
  if ((p.header.notes & kNoteBadFraction) != 0) batch->counts.carried_fractions.Note(p.number);
  if ((p.header.notes & kNoteShortOriginal) != 0) batch->counts.short_originals.Note(p.number);
  if (p.header.original > kPlausibleOriginal) batch->counts.long_originals.Note(p.number);
  if (selection != nullptr && selection->bpf_active() &&
      !selection->MatchesBpf(p.config->linktype, batch->bytes(p), p.header.captured, p.header.original))
    return Adapted::kUnselected;
  // A packet that says whether it ends in an FCS overrides its interface's
  // verdict for itself, as an interface's if_fcslen does for its packets.
  const AdapterConfig* config = p.config;
  AdapterConfig own;
  if ((p.header.notes & (kNoteFcs | kNoteNoFcs)) != 0) {
    own = *config;
    own.silent_frames_have_fcs = (p.header.notes & kNoteFcs) != 0;
    config = &own;
  }
  AdaptPacket(*config, batch->bytes(p), p.header.captured, p.header.original, scratch->frame.data(), a);
  if (a->skipped_linktype != 0) {
    CountSkip(&batch->counts, *a);
    return Adapted::kSkipped;
  }
  ++batch->counts.offered;
  if (!a->damage.empty()) {
    batch->damage.push_back(DamageNote(p.number, a->damage));
    // A frame without records matches no selection of them.
    return selection != nullptr && selection->records_active() ? Adapted::kUnselected : Adapted::kDamaged;
  }
  return Adapted::kDecode;
}

void FrameJob::Collect(Batch* batch) {
  BatchCounts& c = output_->counts;
  const BatchCounts& b = batch->counts;
  c.offered += b.offered;
  c.decoded += b.decoded;
  c.short_originals.Merge(b.short_originals);
  c.carried_fractions.Merge(b.carried_fractions);
  c.long_originals.Merge(b.long_originals);
  c.untimed.Merge(b.untimed);
  for (const SkipCount& skip : b.skipped) {
    bool found = false;
    for (SkipCount& have : c.skipped) {
      if (have.linktype == skip.linktype && have.inside_ppi == skip.inside_ppi) {
        have.frames += skip.frames;
        found = true;
      }
    }
    if (!found) c.skipped.push_back(skip);
  }
  CollectMore(batch);
}

namespace {

// Each batch's frames are gathered on the thread that decodes them; the
// collecting thread only merges the batches' statistics in frame order.
struct StatsBatch : BatchState {
  StatsCollector partial;
};

}  // namespace

void StatsJob::Work(Batch* batch, Scratch* scratch) {
  if (!batch->state) batch->state = std::make_unique<StatsBatch>();
  StatsCollector& partial = static_cast<StatsBatch&>(*batch->state).partial;
  partial.Clear();
  const RowMaker filter{output_->selection, false, output_->where};
  RowMaker::Row row;
  FrameFacts facts;
  // Reset for each frame: made once for the batch.
  AdaptedFrame a;
  FrameSummary s;
  for (const PacketRef& p : batch->packets) {
    StartSummary(p, &s);
    const Adapted adapted = AdaptAndNote(batch, p, scratch, output_->selection, &a);
    if (adapted == Adapted::kUnselected) continue;
    if (adapted == Adapted::kSkipped) {
      // Counted with its link type, as frame numbers count it.
      if ((output_->selection != nullptr && output_->selection->active()) || output_->where != nullptr) continue;
      s.linktype = a.skipped_linktype;
      s.skipped = true;
      partial.Add(s);
      continue;
    }
    if (output_->where != nullptr) {
      // The filter tests the frame's whole row.
      if (!filter.Fill(batch, p, scratch, adapted, &row, &a, &facts)) continue;
      s.damaged = row.r.damaged != 0;
      if (!s.damaged) SummarizeRecords(a, row.r.info, scratch->frame.data(), p.config->raw, &s);
      partial.Add(s);
      continue;
    }
    if (adapted == Adapted::kDamaged) {
      s.damaged = true;
      partial.Add(s);
      continue;
    }
    MessageInfo mi;
    DecodeRecords(a, scratch->frame.data(), &mi, nullptr);
    batch->counts.decoded += Decoded(RecordU32(&mi, offsetof(MessageInfo, TypeSubtypeCode)) >> 16);
    if (!Selected(output_->selection, mi, a, scratch->frame.data(), p.config->raw, &s.facts)) continue;
    SummarizeRecords(a, mi, scratch->frame.data(), p.config->raw, &s);
    partial.Add(s);
  }
}

void StatsJob::CollectMore(Batch* batch) {
  if (batch->state) stats_->Merge(static_cast<const StatsBatch&>(*batch->state).partial);
}

namespace {

// Each batch's frames are gathered on the thread that decodes them; the
// collecting thread merges them in frame order.
struct ReportBatch : BatchState {
  StatsCollector stats;
  ReportCollector report;
};

}  // namespace

void ReportJob::CollectMore(Batch* batch) {
  if (!batch->state) return;
  const auto& state = static_cast<const ReportBatch&>(*batch->state);
  stats_->Merge(state.stats);
  report_->Merge(state.report);
}

void ReportJob::Work(Batch* batch, Scratch* scratch) {
  if (!batch->state) batch->state = std::make_unique<ReportBatch>();
  auto& state = static_cast<ReportBatch&>(*batch->state);
  state.stats.Clear();
  state.report.Clear();
  const Selection* selection = output_->selection;
  const RowMaker filter{selection, false, output_->where};
  RowMaker::Row row;
  FrameFacts facts;
  FrameSummary s;
  AdaptedFrame a;
  for (const PacketRef& p : batch->packets) {
    StartSummary(p, &s);
    FrameAir air;
    const Adapted adapted = AdaptAndNote(batch, p, scratch, selection, &a);
    if (adapted == Adapted::kSkipped || adapted == Adapted::kUnselected) continue;
    if (output_->where != nullptr && !filter.Fill(batch, p, scratch, adapted, &row, &a, &facts)) continue;
    if (adapted == Adapted::kDamaged) {
      // A frame without records matches no selection of them.
      if (selection != nullptr && selection->records_active()) continue;
      s.damaged = true;
      state.stats.Add(s);
      state.report.Add(s, air);
      continue;
    }
    MessageInfo mi;
    if (output_->where != nullptr) {
      // Decoded, counted and selected with its row.
      std::memcpy(&mi, &row.r.info, sizeof mi);
    } else {
      DecodeRecords(a, scratch->frame.data(), &mi, nullptr);
      batch->counts.decoded += Decoded(RecordU32(&mi, offsetof(MessageInfo, TypeSubtypeCode)) >> 16);
      if (!Selected(selection, mi, a, scratch->frame.data(), p.config->raw, &s.facts)) continue;
    }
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

}  // namespace wlandec::capture
