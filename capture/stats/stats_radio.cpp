// The statistics' radio block of access points and stations: what their
// frames' capture headers and elements say of channel, generation, width,
// streams and signal.
#include <algorithm>

#include "stats.h"

namespace wlandec::capture {

void StatsCollector::RadioSeen::AddSignal(int8_t dbm) {
  if (signals.empty()) signals.assign(256, 0);
  ++signals[static_cast<std::size_t>(dbm + 128)];
}

void StatsCollector::RadioSeen::Capabilities(const RadioElements& e) {
  generation = std::max(generation, e.generation);
  streams = std::max(streams, e.max_streams);
  width = std::max(width, e.max_width);
}

void StatsCollector::RadioSeen::Merge(const RadioSeen& later) {
  // What the last frame set wins, as frame by frame.
  if (later.channel != 0) {
    channel = later.channel;
    frequency = later.frequency;
  }
  if (later.announced != 0) announced = later.announced;
  generation = std::max(generation, later.generation);
  streams = std::max(streams, later.streams);
  width = std::max(width, later.width);
  if (later.signals.empty()) return;
  if (signals.empty()) signals.assign(256, 0);
  for (std::size_t i = 0; i < signals.size(); ++i) signals[i] += later.signals[i];
}

int StatsCollector::RadioSeen::SignalMin() const {
  for (std::size_t i = 0; i < signals.size(); ++i)
    if (signals[i] != 0) return static_cast<int>(i) - 128;
  return 0;
}

int StatsCollector::RadioSeen::SignalMax() const {
  for (std::size_t i = signals.size(); i > 0; --i)
    if (signals[i - 1] != 0) return static_cast<int>(i - 1) - 128;
  return 0;
}

int StatsCollector::RadioSeen::SignalMedian() const {
  uint64_t total = 0;
  for (const uint32_t n : signals) total += n;
  // The lower median: the level of the ceil(total / 2)-th frame by level.
  const uint64_t wanted = (total + 1) / 2;
  uint64_t seen = 0;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    seen += signals[i];
    if (seen >= wanted && signals[i] != 0) return static_cast<int>(i) - 128;
  }
  return 0;
}

int StatsCollector::RadioChannel(const RadioSeen& r) { return r.channel != 0 ? r.channel : r.announced; }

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
  if (r.announced == 0) return "";
  return r.announced <= 14 ? "2.4 GHz" : "5 GHz";
}

void StatsCollector::AddRadio(const FrameSummary& f, int subtype, RadioSeen* ap, RadioSeen* station) {
  if (ap != nullptr) {
    if (f.radio.has_channel) {
      ap->channel = f.radio.channel;
      ap->frequency = f.radio.frequency;
    }
    if (f.elements.has_ds_channel && f.elements.ds_channel != 0) ap->announced = f.elements.ds_channel;
    ap->Capabilities(f.elements);
    if (f.radio.has_signal) ap->AddSignal(f.radio.signal_dbm);
  }
  if (station != nullptr) {
    if (f.radio.has_signal) station->AddSignal(f.radio.signal_dbm);
    if (subtype == mgmt::kAssociationRequest || subtype == mgmt::kReassociationRequest)
      station->Capabilities(f.elements);
  }
}

}  // namespace wlandec::capture
