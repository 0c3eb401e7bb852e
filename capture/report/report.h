// The HTML report of `wlandec report`: what it gathers frame by frame
// beside the statistics (stats.h), and the one self-contained page it
// writes from both.
//
// Everything over time goes into a fixed number of time buckets while the
// capture is read, so that neither the memory nor the page grows with the
// frames. Buckets sit on one grid of all time, 2^level nanoseconds wide from
// the epoch; there are kCount of them from the first one a frame fell into.
// When a frame falls outside, the level rises (pairs of buckets merge, the
// grid's width doubles) until every frame seen fits. The buckets of a set of
// frames are therefore the same however the frames were split into batches
// and merged, and in whatever order they came: the level is the finest at
// which all of them fit, the first bucket is the earliest frame's, each
// bucket holds the sums of its frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stats.h"

namespace wlandec::capture {

// Nanoseconds since the epoch: any 64-bit count of seconds fits.
__extension__ typedef unsigned __int128 ReportTime;

inline ReportTime TimeOf(uint64_t seconds, uint32_t nanoseconds) {
  return static_cast<ReportTime>(seconds) * 1000000000u + nanoseconds;
}

// What the report takes from a frame beside its FrameSummary.
struct FrameAir {
  uint32_t rate = 0;            // 500 kbit/s units; 0 when the capture header gives none
  uint32_t mpdu_bytes = 0;      // on the air: the 802.11 frame with its FCS
  int32_t capture_channel = 0;  // of the capture header's frequency; 0 when it gives none
};

// The estimate of a frame's airtime in nanoseconds: its bits at its rate,
// behind the preamble of its PHY (192 us for the DSSS and CCK rates of 1, 2,
// 5.5 and 11 Mb/s with the long preamble, 20 us for OFDM).
uint64_t AirtimeNanoseconds(uint32_t mpdu_bytes, uint32_t rate);

// What the rate chart stacks: the frame types, and frames the library did
// not decode (a damaged capture header, a --kind it does not know).
enum class TrafficKind : uint8_t { kManagement, kControl, kData, kExtension, kUndecoded };
constexpr std::size_t kTrafficKinds = 5;

// The frames of an exchange that the statistics count as events.
enum class EventKind : uint8_t { kDeauthentication, kDisassociation, kAuthentication, kAssociation, kEapol };
constexpr std::size_t kEventKinds = 5;

// What a time bucket counts.
struct Tally {
  uint64_t frames[kTrafficKinds] = {};
  uint64_t retries = 0;     // of decoded frames
  uint64_t fcs_errors = 0;  // frames whose FCS check failed
  uint64_t events[kEventKinds] = {};

  void Add(const Tally& o);
  uint64_t total() const;
  uint64_t decoded() const { return total() - frames[static_cast<std::size_t>(TrafficKind::kUndecoded)]; }
  bool empty() const;
  bool operator==(const Tally& o) const;
};

class TimeBuckets {
 public:
  static constexpr std::size_t kCount = 512;
  // 2^20 ns, about a millisecond: no finer, so that one frame alone does
  // not read as a million frames a second.
  static constexpr unsigned kFinestLevel = 20;

  // The bucket of time t, the level raised as far as t needs.
  Tally& Slot(ReportTime t);
  // The same as adding the frames of later here.
  void Merge(const TimeBuckets& later);
  void Clear();

  bool empty() const { return used_ == 0; }
  unsigned level() const { return level_; }
  // Where bucket 0 is on the grid of the level (its start over its width).
  ReportTime first() const { return first_; }
  // Buckets from the first to the last that holds a frame.
  std::size_t used() const { return used_; }
  const Tally& at(std::size_t i) const { return buckets_[i]; }
  ReportTime start(std::size_t i) const { return (first_ + i) << level_; }
  ReportTime width() const { return ReportTime{1} << level_; }
  bool operator==(const TimeBuckets& o) const;

 private:
  // One level up: pairs of the grid merge.
  void Coarsen();
  // Bucket indexes lo..hi (at the level) in range; hi - lo < kCount.
  void Cover(ReportTime lo, ReportTime hi);

  // Slots from used_ on are always empty.
  std::array<Tally, kCount> buckets_{};
  unsigned level_ = kFinestLevel;
  ReportTime first_ = 0;
  std::size_t used_ = 0;
};

// An access point's signal over time: sums and counts of its beacons' and
// probe responses' signals on the time grid, kSignalShift levels above the
// buckets' (a point per 8 buckets), only where it has any.
constexpr unsigned kSignalShift = 3;
struct SignalPoint {
  ReportTime index = 0;  // on the grid of the series' level
  int64_t sum = 0;
  uint64_t count = 0;
  bool operator==(const SignalPoint& o) const { return index == o.index && sum == o.sum && count == o.count; }
};
class SignalSeries {
 public:
  void Add(ReportTime t, unsigned level, int32_t dbm);
  void Merge(const SignalSeries& later, unsigned level);
  // The points on the grid of level (at or above the series' own).
  std::vector<SignalPoint> At(unsigned level) const;
  void RaiseTo(unsigned level);
  unsigned level() const { return level_; }

 private:
  std::vector<SignalPoint> points_;  // by index
  unsigned level_ = TimeBuckets::kFinestLevel + kSignalShift;
};

struct ApSignal {
  uint8_t bssid[6] = {};
  // Frames by signal in dBm, in dBm order: the minimum, median and maximum.
  std::vector<std::pair<int8_t, uint64_t>> histogram;
  SignalSeries series;
  uint64_t samples() const;
  int8_t min() const { return histogram.front().first; }
  int8_t max() const { return histogram.back().first; }
  // The lower median.
  int8_t median() const;
};

// Frames, bytes and airtime on a channel.
struct ChannelUse {
  uint64_t frames = 0;
  uint64_t bytes = 0;
  uint64_t airtime_ns = 0;
  uint64_t timed_frames = 0;  // frames with a rate, whose airtime is estimated
  bool operator==(const ChannelUse& o) const {
    return frames == o.frames && bytes == o.bytes && airtime_ns == o.airtime_ns && timed_frames == o.timed_frames;
  }
};
// Channels 1-255 (beacons name their channel in one octet); 0 holds the
// frames of no known channel.
constexpr std::size_t kChannelSlots = 256;

// Frames by channel as the page shows them: the capture header's channel;
// without one, the channel the frame's BSS announces (or that of the
// access point its transmitter, else its receiver, is), the one announced
// most often when a BSS switched channels (the lowest of a tie); else the
// channel a probe request itself names; else slot 0, unknown. by_bss and
// by_frame say how many of a channel's frames were placed the second and
// the third way.
struct ChannelTable {
  std::array<ChannelUse, kChannelSlots> use{};
  std::array<uint64_t, kChannelSlots> by_bss{};
  std::array<uint64_t, kChannelSlots> by_frame{};
};

// What may place a frame the capture header gives no channel for, once
// every part's beacons are counted: a BSSID (first), else a transmitter
// (first) and a receiver (second), as 48-bit numbers, 0 for none; and the
// channel the frame names itself, 0 for none.
struct UnplacedKey {
  uint64_t first = 0;
  uint64_t second = 0;
  uint32_t own = 0;
  bool operator==(const UnplacedKey& o) const { return first == o.first && second == o.second && own == o.own; }
};
// For PositionIndex (position_index.h).
inline std::size_t KeySlot(const UnplacedKey& k, std::size_t mask, uint64_t process_key) {
  return TableSlot(mask, process_key, k.first, k.second, k.own);
}
inline void NoKey(UnplacedKey* k) { *k = {~uint64_t{0}, ~uint64_t{0}, ~uint32_t{0}}; }
// Frames by UnplacedKey, in the order first seen, found through a
// PositionIndex, which outlives Clear: a part's collector, cleared for every
// batch, finds and adds keys without allocating once it has grown. On raw 802.11 frames (400k, `wlandec report
// -j1`, interleaved pairs) a node-based map, which allocates each key anew
// in every batch, cost 9% over counting them all as unknown; this table 7%
// (spread 3-10%). Captures whose header gives a channel never reach it.
class UnplacedTable {
 public:
  ChannelUse& At(const UnplacedKey& key);
  void Clear();
  const std::vector<std::pair<UnplacedKey, ChannelUse>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<UnplacedKey, ChannelUse>> entries_;
  PositionIndex<UnplacedKey> index_;
};

// A capture's figures for the summary.
struct CaptureFigures {
  uint64_t frames = 0;
  uint64_t bytes = 0;
  uint64_t damaged = 0;    // capture header damaged: not decoded
  uint64_t undecoded = 0;  // the library did not get as far as frame control
  uint64_t fcs_errors = 0;
  uint64_t retries = 0;
  uint64_t timed = 0;    // frames with a time (not pcapng simple packet blocks)
  ReportTime first = 0;  // of the earliest and latest of them, when timed > 0
  ReportTime last = 0;
  void Merge(const CaptureFigures& later);
  bool operator==(const CaptureFigures& o) const;
};

class ReportCollector {
 public:
  // Frames in any order (in frame order, as the statistics want them).
  void Add(const FrameSummary& frame, const FrameAir& air);
  void Merge(const ReportCollector& later);
  void Clear();

  const TimeBuckets& buckets() const { return buckets_; }
  const CaptureFigures& figures() const { return figures_; }
  // Frames by the capture header's channel; slot 0 holds those no
  // announcement can place (damaged, undecoded, FCS failed).
  const ChannelUse& channel(std::size_t slot) const { return channels_[slot]; }
  // The frames without a capture channel, by what may place them, in the
  // order first seen.
  const std::vector<std::pair<UnplacedKey, ChannelUse>>& unplaced() const { return unplaced_.entries(); }
  // Every frame by channel, those without a capture channel placed by the
  // announcements stats counted (of the same frames, in any split).
  ChannelTable Channels(const StatsCollector& stats) const;
  // The signal of the access point of bssid; null when none was captured.
  const ApSignal* signal(const uint8_t* bssid) const;
  const std::vector<ApSignal>& signals() const { return signals_; }
  // The grid the signal series are drawn on.
  unsigned signal_level() const { return buckets_.level() + kSignalShift; }
  // Frames by the PHY their capture header names (Phy's values; 0 none).
  uint64_t phy_frames(std::size_t phy) const { return phy < kPhyCount ? phy_frames_[phy] : 0; }

 private:
  ApSignal& SignalOf(const uint8_t* bssid);

  TimeBuckets buckets_;
  CaptureFigures figures_;
  std::array<ChannelUse, kChannelSlots> channels_{};
  // Placed only when the page is written: a part does not know the
  // channels the beacons of other parts announce.
  UnplacedTable unplaced_;
  AddressIndex signal_index_;
  std::vector<ApSignal> signals_;
  std::array<uint64_t, kPhyCount> phy_frames_{};
};

// ---- the page -------------------------------------------------------------------------------

struct ReportFile {
  std::string name;  // as given on the command line
  // The link types of its interfaces: number and name.
  std::vector<std::pair<int, std::string>> linktypes;
  CaptureFigures figures;
  uint64_t skipped = 0;  // frames of link types the tool does not decode
  std::string damage;    // why reading stopped before the end; empty when it did not
};

// How many rows each table shows at most (the page says so when it cuts).
constexpr std::size_t kTableRows = 2000;

// The whole page.
void WriteReport(std::string* out, const std::vector<ReportFile>& files, const StatsCollector& stats,
                 const ReportCollector& report);

// The Content-Security-Policy hash of an inline script or style: its
// SHA-256 digest in base64 (FIPS 180-4, RFC 4648).
std::string Sha256Base64(std::string_view text);

// UTC to the millisecond ("2024-05-01 12:00:00.250"); a time beyond the
// year 9999 as seconds since the epoch.
std::string UtcText(ReportTime t);
// A duration people read: "850 ms", "12.5 s", "3 min 20 s", "2 h 5 min",
// "6 d 4 h".
std::string DurationText(ReportTime ns);

}  // namespace wlandec::capture
