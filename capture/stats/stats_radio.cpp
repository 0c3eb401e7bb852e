// The statistics' radio block of access points and stations: what their
// frames' capture headers and elements say of channel, generation, width,
// streams and signal.
#include <algorithm>
#include <cstdint>

#include "stats.h"

namespace wlandec::capture {

void StatsCollector::SignalLevels::Add(uint16_t level, uint64_t frames) {
  // A level outside int8_t (only a damaged archive names one) is dropped.
  if (level > 255 || frames == 0) return;
  const auto at = std::lower_bound(frames_.begin(), frames_.end(), level,
                                   [](const std::pair<uint8_t, uint64_t>& e, uint16_t l) { return e.first < l; });
  if (at != frames_.end() && at->first == level)
    at->second += frames;
  else
    frames_.insert(at, {static_cast<uint8_t>(level), frames});
}

void StatsCollector::SignalLevels::Merge(const SignalLevels& later) {
  for (const auto& e : later.frames_) Add(e.first, e.second);
}

std::vector<std::pair<uint16_t, uint64_t>> StatsCollector::SignalLevels::entries() const {
  std::vector<std::pair<uint16_t, uint64_t>> out;
  out.reserve(frames_.size());
  for (const auto& e : frames_) out.emplace_back(e.first, e.second);
  return out;
}

int StatsCollector::SignalLevels::Min() const { return frames_.empty() ? 0 : frames_.front().first - 128; }

int StatsCollector::SignalLevels::Max() const { return frames_.empty() ? 0 : frames_.back().first - 128; }

int StatsCollector::SignalLevels::Median() const {
  uint64_t total = 0;
  for (const auto& e : frames_) total += e.second;
  // The lower median: the level of the ceil(total / 2)-th frame by level.
  const uint64_t wanted = (total + 1) / 2;
  uint64_t seen = 0;
  for (const auto& e : frames_) {
    seen += e.second;
    if (seen >= wanted) return e.first - 128;
  }
  return 0;
}

void StatsCollector::RadioSeen::Capabilities(const RadioElements& e) {
  generation = std::max(generation, e.generation);
  streams = std::max(streams, e.max_streams);
  width = std::max(width, e.max_width);
}

int StatsCollector::RadioSeen::MostAnnounced() const {
  int best = 0;
  uint64_t most = 0;
  // In channel order: a later channel wins only with more frames.
  for (const auto& [announced_channel, frames] : announcements.entries()) {
    if (frames > most) {
      most = frames;
      best = announced_channel;
    }
  }
  return best;
}

int StatsCollector::AnnouncedChannel(uint64_t address) const {
  const std::size_t at = ap_index_.Find(address);
  return at == AddressIndex::kNone ? 0 : aps_[at].radio.MostAnnounced();
}

// Without a captured frequency, the channel announced most often, as the
// report's frames by channel place the BSS's frames.
int StatsCollector::RadioChannel(const RadioSeen& r) { return r.channel != 0 ? r.channel : r.MostAnnounced(); }

const char* StatsCollector::RadioBand(const RadioSeen& r) {
  // By the captured frequency, else by the announced channel's numbers
  // (1-14 only in 2.4 GHz; a 6 GHz BSS announces numbers 5 GHz uses too,
  // so an announced number above 14 is taken for 5 GHz).
  const uint32_t f = r.frequency;
  if (r.channel != 0) {
    if (f < 3000) return "2.4 GHz";
    if (f < 5925 && f != 5935) return f < 5000 ? "4.9 GHz" : "5 GHz";
    if (f < 7200) return "6 GHz";
    return "60 GHz";
  }
  const int announced = r.MostAnnounced();
  if (announced == 0) return "";
  return announced <= 14 ? "2.4 GHz" : "5 GHz";
}

void StatsCollector::AddRadio(const FrameSummary& f, int subtype, RadioSeen* ap, RadioSeen* station) {
  if (ap != nullptr) {
    if (f.radio.has_channel) {
      ap->channel = f.radio.channel;
      ap->frequency = f.radio.frequency;
    }
    const RadioElements& e = f.facts.elements;
    if (e.has_ds_channel && e.ds_channel != 0) ap->announcements.Add(e.ds_channel, 1);
    ap->Capabilities(e);
    if (f.radio.has_signal) ap->signals.Add(f.radio.signal_dbm);
  }
  if (station != nullptr) {
    if (f.radio.has_signal) station->signals.Add(f.radio.signal_dbm);
    if (subtype == mgmt::kAssociationRequest || subtype == mgmt::kReassociationRequest)
      station->Capabilities(f.facts.elements);
  }
}

}  // namespace wlandec::capture
