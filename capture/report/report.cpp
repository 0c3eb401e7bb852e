/*
 * Condenses frames one at a time into counters that can be merged: time buckets, a capture
 * summary, use per channel and signal per access point. ReportCollector::Add feeds them from one
 * frame, and Merge folds a second collector in by the same sums. Buckets and signal series share a
 * time grid that can only get coarser until cleared, so the buckets are brought up to date before
 * a signal series reads its level from them. Frames without a capture channel wait under a key of
 * addresses, and Channels places them once the beacon statistics are complete.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_map>

#include "capture_headers.h"
#include "report_parts.h"
#include "report_svg.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

using report_html::Index;
using report_html::MacKey;

// The lowest bit of the first octet marks a group address, so broadcast and multicast are refused.
// A key of 0 is refused too, because UnplacedKey uses 0 for "no address".
bool IsIndividual(const uint8_t* mac) { return (mac[0] & 1) == 0 && MacKey(mac) != 0; }

// The address an access point's beacon or probe response lists it by, as
// the statistics take it: the BSSID, or a mesh point's own address (its
// capability field announces neither an ESS nor an IBSS); null when the
// frame names no individual one.
const uint8_t* AnnouncedBy(const FrameFacts& x) {
  const bool mesh = x.has_capability && (x.capability & (kCapabilityEss | kCapabilityIbss)) == 0;
  if (mesh && x.has_ta && IsIndividual(x.ta)) return x.ta;
  // Also reached by a mesh point whose transmitter address is absent or not individual.
  return x.has_bssid && IsIndividual(x.bssid) ? x.bssid : nullptr;
}

// Plain sums, so the order in which uses are added does not change the result.
void AddUse(ChannelUse* a, const ChannelUse& b) {
  a->frames += b.frames;
  a->bytes += b.bytes;
  a->airtime_ns += b.airtime_ns;
  a->timed_frames += b.timed_frames;
}

// What may place a trusted frame the capture header gives no channel for.
// A beacon or probe response is its announcer's (so a mesh point's by its
// own address, as the statistics list it); another frame its BSSID's, or,
// with none (control frames name none), its transmitter's or receiver's,
// whichever is an access point. A probe request's DS Parameter Set names
// the channel it was sent on.
UnplacedKey UnplacedKeyOf(const FrameSummary& f) {
  const FrameFacts& x = f.facts;
  UnplacedKey key;
  // A key left all zero tells Add to count the frame in slot 0.
  if (!x.has_frame_control) return key;
  const bool management = x.kind == FrameKind::kManagement;
  const bool announces = management && (x.subtype == mgmt::kBeacon || x.subtype == mgmt::kProbeResponse);
  // The named channel is kept beside the addresses, not instead of them: Channels falls back on it
  // when neither address has an announced channel.
  if (management && x.subtype == mgmt::kProbeRequest && f.ds_channel > 0 &&
      f.ds_channel < static_cast<int32_t>(kChannelSlots))
    key.own = static_cast<uint32_t>(f.ds_channel);
  const uint8_t* bssid = announces ? AnnouncedBy(x) : (x.has_bssid && IsIndividual(x.bssid) ? x.bssid : nullptr);
  if (bssid != nullptr) {
    key.first = MacKey(bssid);
    return key;
  }
  // Which of the two is an access point is not known yet, so both are kept and Channels tries the
  // transmitter first.
  if (x.has_ta && IsIndividual(x.ta)) key.first = MacKey(x.ta);
  if (x.has_ra && IsIndividual(x.ra)) key.second = MacKey(x.ra);
  return key;
}

// The event a frame is, when it is one (FCS checked already).
bool EventOf(const FrameFacts& x, EventKind* kind) {
  if (!x.has_frame_control) return false;
  // Tested before the frame type, since EAPOL travels in data frames, which the management test
  // below turns away.
  if (x.eapol) {
    *kind = EventKind::kEapol;
    return true;
  }
  if (x.kind != FrameKind::kManagement) return false;
  switch (x.subtype) {
    case mgmt::kDeauthentication: *kind = EventKind::kDeauthentication; return true;
    case mgmt::kDisassociation: *kind = EventKind::kDisassociation; return true;
    case mgmt::kAuthentication: *kind = EventKind::kAuthentication; return true;
    case mgmt::kAssociationRequest:
    case mgmt::kAssociationResponse:
    case mgmt::kReassociationRequest:
    case mgmt::kReassociationResponse: *kind = EventKind::kAssociation; return true;
    default: return false;
  }
}

// Limits the value to -128..127 before narrowing: 200 becomes 127, where a bare cast would wrap it
// to -56.
int8_t ClampDbm(int32_t dbm) {
  return static_cast<int8_t>(
      std::clamp<int32_t>(dbm, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max()));
}

}  // namespace

// ---- airtime -----------------------------------------------------------------------------------

uint64_t AirtimeNanoseconds(uint32_t mpdu_bytes, uint32_t rate) {
  // No rate means no estimate, and the division below needs a divisor other than 0.
  if (rate == 0) return 0;
  // DSSS and CCK: 1, 2, 5.5 and 11 Mb/s.
  const bool dsss = rate == 2 || rate == 4 || rate == 11 || rate == 22;
  // For 1500 bytes at rate 108 (54 Mb/s) the result is 20000 + 1500 * 16000 / 108 = 242222 ns. The
  // byte count is widened to 64 bits first, because the product passes 32 bits from 268436 bytes
  // on.
  const uint64_t preamble_ns = dsss ? 192000 : 20000;
  // Bits over rate / 2 Mb/s: bits * 2000 / rate nanoseconds.
  return preamble_ns + static_cast<uint64_t>(mpdu_bytes) * 8u * 2000u / rate;
}

// ---- time buckets ------------------------------------------------------------------------------

void Tally::Add(const Tally& o) {
  for (std::size_t i = 0; i < kTrafficKinds; ++i) frames[i] += o.frames[i];
  retries += o.retries;
  fcs_errors += o.fcs_errors;
  for (std::size_t i = 0; i < kEventKinds; ++i) events[i] += o.events[i];
}

uint64_t Tally::total() const {
  uint64_t n = 0;
  for (const uint64_t f : frames) n += f;
  return n;
}

bool Tally::empty() const { return *this == Tally{}; }

bool Tally::operator==(const Tally& o) const {
  return std::equal(std::begin(frames), std::end(frames), std::begin(o.frames)) && retries == o.retries &&
         fcs_errors == o.fcs_errors && std::equal(std::begin(events), std::end(events), std::begin(o.events));
}

// Halves the resolution in place. With first_ 5 and four buckets in use (5, 6, 7, 8), the new
// first is 2 and the buckets land in slots 0, 1, 1 and 2, so three stay in use. On an empty set
// just the level changes in effect.
void TimeBuckets::Coarsen() {
  const ReportTime first = first_ >> 1;
  // Bucket i goes to (first_ + i) / 2 - first, never to the right of i:
  // walking up, each one moves into a slot already done with.
  for (std::size_t i = 0; i < used_; ++i) {
    const auto j = static_cast<std::size_t>(((first_ + i) >> 1) - first);
    // Happens for slot 0, and for slot 1 when first_ is odd. Without the skip the bucket would be
    // added to itself and then wiped.
    if (j == i) continue;
    buckets_[j].Add(buckets_[i]);
    // Emptied at once, since a later bucket may move into this slot and slots past used_ have to
    // stay empty.
    buckets_[i] = Tally{};
  }
  // Needs the old first_, so it comes before the assignment below. With used_ 0 the subtraction
  // would wrap, hence the test.
  if (used_ > 0) used_ = static_cast<std::size_t>(((first_ + used_ - 1) >> 1) - first) + 1;
  first_ = first;
  ++level_;
}

// The range passed in must already include the buckets in use; both callers take the minimum and
// maximum with them. Together with hi - lo < kCount this keeps the shift below inside the array.
void TimeBuckets::Cover(ReportTime lo, ReportTime hi) {
  if (used_ == 0) {
    first_ = lo;
    used_ = static_cast<std::size_t>(hi - lo) + 1;
    return;
  }
  if (lo < first_) {
    const auto shift = static_cast<std::size_t>(first_ - lo);
    // Source and target may overlap with the target to the right, so the copy runs from the last
    // bucket down.
    std::move_backward(buckets_.begin(), buckets_.begin() + static_cast<std::ptrdiff_t>(used_),
                       buckets_.begin() + static_cast<std::ptrdiff_t>(used_ + shift));
    // The slots in front still hold old tallies after the move and would be counted twice.
    std::fill(buckets_.begin(), buckets_.begin() + static_cast<std::ptrdiff_t>(shift), Tally{});
    first_ = lo;
    used_ += shift;
  }
  // Growing to the right clears nothing, because slots past used_ are already empty.
  if (hi >= first_ + used_) used_ = static_cast<std::size_t>(hi - first_) + 1;
}

// Computes the span the buckets would need with t included, and coarsens until it is under kCount.
// With first_ 0 and index 512 the distance is 512, one too many; a level higher the index is 256
// and fits. The reference names its bucket just until the next call that shifts or merges buckets.
Tally& TimeBuckets::Slot(ReportTime t) {
  for (;;) {
    const ReportTime index = t >> level_;
    const ReportTime lo = used_ == 0 ? index : std::min(index, first_);
    const ReportTime hi = used_ == 0 ? index : std::max(index, first_ + used_ - 1);
    if (hi - lo < kCount) {
      Cover(lo, hi);
      return buckets_[static_cast<std::size_t>(index - first_)];
    }
    Coarsen();
  }
}

// Brings this set to at least the level of later, then coarsens until both ranges fit together.
// The other set is not changed: its indexes are shifted down to this grid as they are read.
void TimeBuckets::Merge(const TimeBuckets& later) {
  if (later.used_ == 0) return;
  while (level_ < later.level_) Coarsen();
  for (;;) {
    // Worked out anew on each pass, as Coarsen raises level_. With levels 22 here and 20 there the
    // shift is 2, and their bucket 1000 falls into grid position 250.
    const unsigned shift = level_ - later.level_;
    const ReportTime b_lo = later.first_ >> shift;
    const ReportTime b_hi = (later.first_ + later.used_ - 1) >> shift;
    const ReportTime lo = used_ == 0 ? b_lo : std::min(b_lo, first_);
    const ReportTime hi = used_ == 0 ? b_hi : std::max(b_hi, first_ + used_ - 1);
    if (hi - lo < kCount) {
      Cover(lo, hi);
      break;
    }
    Coarsen();
  }
  const unsigned shift = level_ - later.level_;
  for (std::size_t i = 0; i < later.used_; ++i) {
    if (later.buckets_[i].empty()) continue;
    buckets_[static_cast<std::size_t>(((later.first_ + i) >> shift) - first_)].Add(later.buckets_[i]);
  }
}

void TimeBuckets::Clear() {
  // Clearing the slots in use is enough, since the rest are empty already; this keeps clearing a
  // small batch cheap.
  std::fill(buckets_.begin(), buckets_.begin() + static_cast<std::ptrdiff_t>(used_), Tally{});
  level_ = kFinestLevel;
  first_ = 0;
  used_ = 0;
}

bool TimeBuckets::operator==(const TimeBuckets& o) const {
  return level_ == o.level_ && first_ == o.first_ && used_ == o.used_ &&
         std::equal(buckets_.begin(), buckets_.begin() + static_cast<std::ptrdiff_t>(used_), o.buckets_.begin());
}

// ---- signal ------------------------------------------------------------------------------------

void SignalSeries::RaiseTo(unsigned level) {
  // A series never gets finer: a lower level leaves it as it is.
  if (level <= level_) return;
  const unsigned shift = level - level_;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    SignalPoint p = points_[i];
    p.index >>= shift;
    // The points are sorted by index, so those that fall together after the shift are neighbours.
    // Indexes 4, 5 and 7 shifted by 1 become 2, 2 and 3, leaving two points. Writing in place
    // works because kept never passes i.
    if (kept > 0 && points_[kept - 1].index == p.index) {
      points_[kept - 1].sum += p.sum;
      points_[kept - 1].count += p.count;
    } else {
      points_[kept++] = p;
    }
  }
  points_.resize(kept);
  level_ = level;
}

void SignalSeries::Add(ReportTime t, unsigned level, int32_t dbm) {
  RaiseTo(level);
  // Uses level_, not the argument, as the series may already be coarser than asked.
  const ReportTime index = t >> level_;
  // Frames mostly come in time order: the last point first.
  auto it = points_.end();
  if (points_.empty() || points_.back().index < index) {
    it = points_.end();
  } else {
    it = std::lower_bound(points_.begin(), points_.end(), index,
                          [](const SignalPoint& p, ReportTime i) { return p.index < i; });
  }
  // Inserting at the lower bound keeps the points sorted and each index unique, which RaiseTo and
  // Merge depend on.
  if (it == points_.end() || it->index != index) it = points_.insert(it, SignalPoint{index, 0, 0});
  it->sum += dbm;
  ++it->count;
}

void SignalSeries::Merge(const SignalSeries& later, unsigned level) {
  // Both series must be on one grid before their indexes can be compared, so the coarsest of the
  // three levels is taken.
  RaiseTo(std::max(level, later.level_));
  const std::vector<SignalPoint> theirs = later.At(level_);
  std::vector<SignalPoint> merged;
  merged.reserve(points_.size() + theirs.size());
  std::size_t a = 0;
  std::size_t b = 0;
  while (a < points_.size() || b < theirs.size()) {
    if (b == theirs.size() || (a < points_.size() && points_[a].index < theirs[b].index)) {
      merged.push_back(points_[a++]);
    } else if (a == points_.size() || theirs[b].index < points_[a].index) {
      merged.push_back(theirs[b++]);
    } else {
      // Same grid position on both sides: sums and counts add up, so the mean stays weighted by
      // frames.
      SignalPoint p = points_[a++];
      p.sum += theirs[b].sum;
      p.count += theirs[b++].count;
      merged.push_back(p);
    }
  }
  points_.swap(merged);
}

std::vector<SignalPoint> SignalSeries::At(unsigned level) const {
  // Raised on a copy, so reading at a coarser level does not change the series.
  SignalSeries copy = *this;
  copy.RaiseTo(level);
  return copy.points_;
}

uint64_t ApSignal::samples() const {
  uint64_t n = 0;
  for (const auto& [dbm, frames] : histogram) n += frames;
  return n;
}

int8_t ApSignal::median() const {
  // The rank counts from 1 and rounds up: of four samples at -70, -60, -50 and -50 it is 2, which
  // gives -60. Without samples the loop does not run and the result is 0.
  const uint64_t rank = (samples() + 1) / 2;
  uint64_t seen = 0;
  for (const auto& [dbm, frames] : histogram) {
    seen += frames;
    if (seen >= rank) return dbm;
  }
  return histogram.empty() ? 0 : histogram.back().first;
}

// ---- the collector -----------------------------------------------------------------------------

void CaptureFigures::Merge(const CaptureFigures& later) {
  if (later.frames == 0) return;
  // Add fills first and last even for a frame without a time, so they count just when later has
  // timed frames. The tests on timed also have to precede its addition below.
  if (later.timed > 0) {
    first = timed == 0 ? later.first : std::min(first, later.first);
    last = timed == 0 ? later.last : std::max(last, later.last);
  }
  timed += later.timed;
  frames += later.frames;
  bytes += later.bytes;
  damaged += later.damaged;
  undecoded += later.undecoded;
  fcs_errors += later.fcs_errors;
  retries += later.retries;
}

bool CaptureFigures::operator==(const CaptureFigures& o) const {
  return frames == o.frames && bytes == o.bytes && damaged == o.damaged && undecoded == o.undecoded &&
         fcs_errors == o.fcs_errors && retries == o.retries && timed == o.timed && first == o.first && last == o.last;
}

ApSignal& ReportCollector::SignalOf(const uint8_t* bssid) {
  // Offers the next free position for a new address, so the append has to follow at once for index
  // and vector to agree. The reference returned may dangle once another address is added.
  const auto [position, added] = signal_index_.Add(MacKey(bssid), signals_.size());
  if (added) {
    signals_.emplace_back();
    std::memcpy(signals_.back().bssid, bssid, 6);
  }
  return signals_[position];
}

const ApSignal* ReportCollector::signal(const uint8_t* bssid) const {
  const std::size_t at = signal_index_.Find(MacKey(bssid));
  return at == AddressIndex::kNone ? nullptr : &signals_[at];
}

void ReportCollector::Add(const FrameSummary& f, const FrameAir& air) {
  // A PHY value outside the table is counted under 0.
  ++phy_frames_[static_cast<std::size_t>(f.radio.phy) < kPhyCount ? static_cast<std::size_t>(f.radio.phy) : 0];
  const ReportTime t = TimeOf(f.seconds, f.nanoseconds);
  CaptureFigures one;
  one.frames = 1;
  one.bytes = f.original;
  one.first = one.last = t;
  one.timed = f.has_time ? 1 : 0;
  // A frame without a time is counted, but in no time bucket.
  Tally untimed;
  // Untimed frames write to a throwaway tally, so the code below needs no case for them.
  Tally& slot = f.has_time ? buckets_.Slot(t) : untimed;
  // The upper half holds a decoded flag in its top bit, the frame type in bits 8 and 9 and the
  // subtype in the low four: 0x8008 is a decoded beacon. The type indexes Tally::frames directly,
  // so the first four TrafficKind values must keep the order of the 802.11 types.
  const uint32_t code = f.type_subtype_code >> 16;
  const bool decoded = !f.damaged && (code & 0x8000) != 0;
  const auto type = static_cast<std::size_t>((code >> 8) & 0x3);
  ++slot.frames[decoded ? type : Index(TrafficKind::kUndecoded)];
  if (f.damaged)
    ++one.damaged;
  else if (!decoded)
    ++one.undecoded;
  const bool trusted = decoded && f.fcs_status == 0;
  // The channel the capture was on; else kept by what may place the frame
  // when all beacons are counted (ChannelTable).
  ChannelUse* place = &channels_[0];
  if (air.capture_channel > 0 && air.capture_channel < static_cast<int32_t>(kChannelSlots)) {
    place = &channels_[static_cast<std::size_t>(air.capture_channel)];
  } else if (trusted) {
    const UnplacedKey key = UnplacedKeyOf(f);
    if (key.first != 0 || key.second != 0 || key.own != 0) place = &unplaced_.At(key);
  }
  ChannelUse& use = *place;
  ++use.frames;
  use.bytes += f.original;
  // Here timed_frames counts frames with a rate, unlike CaptureFigures::timed, which counts those
  // with a timestamp.
  if (decoded && air.rate > 0) {
    use.airtime_ns += AirtimeNanoseconds(air.mpdu_bytes, air.rate);
    ++use.timed_frames;
  }
  if (decoded && f.retry != 0) {
    ++slot.retries;
    ++one.retries;
  }
  if (decoded && f.fcs_status != 0) {
    ++slot.fcs_errors;
    ++one.fcs_errors;
  }
  figures_.Merge(one);
  // A frame whose FCS check failed names nothing and is no event.
  if (!trusted) return;
  const FrameFacts& x = f.facts;
  EventKind event;
  if (EventOf(x, &event)) ++slot.events[Index(event)];
  const auto subtype = static_cast<int>(code & 0xF);
  if (type != 0 || (subtype != mgmt::kBeacon && subtype != mgmt::kProbeResponse) || !f.has_signal) return;
  const uint8_t* bssid = AnnouncedBy(x);
  if (bssid == nullptr) return;
  ApSignal& s = SignalOf(bssid);
  const int8_t dbm = ClampDbm(f.signal_dbm);
  auto it = std::lower_bound(s.histogram.begin(), s.histogram.end(), dbm,
                             [](const std::pair<int8_t, uint64_t>& e, int8_t d) { return e.first < d; });
  // Kept in dBm order, because min, max and median read the histogram by position.
  if (it == s.histogram.end() || it->first != dbm) it = s.histogram.insert(it, {dbm, 0});
  ++it->second;
  // Slot has already raised the buckets for this time, so signal_level is current. Series of other
  // access points may lag at a finer level until they are next added to or merged. A frame without
  // a time counts in the histogram alone.
  if (f.has_time) s.series.Add(t, signal_level(), dbm);
}

// The reference may dangle after the next call that adds a key, as the entries can move.
ChannelUse& UnplacedTable::At(const UnplacedKey& key) {
  const auto [at, added] = index_.Add(key, entries_.size());
  if (added) entries_.emplace_back(key, ChannelUse{});
  return entries_[at].second;
}

void UnplacedTable::Clear() {
  // Entries and index go together: a position left in the index would point past the emptied
  // entries.
  entries_.clear();
  index_.clear();
}

ChannelTable ReportCollector::Channels(const StatsCollector& stats) const {
  ChannelTable t;
  for (std::size_t i = 0; i < kChannelSlots; ++i) t.use[i] = channels_[i];
  for (const auto& [key, use] : unplaced_.entries()) {
    int channel = stats.AnnouncedChannel(key.first);
    // The receiver is asked just when the first address has no announced channel.
    if (channel == 0) channel = stats.AnnouncedChannel(key.second);
    std::array<uint64_t, kChannelSlots>* origin = &t.by_bss;
    if (channel <= 0 || channel >= static_cast<int>(kChannelSlots)) {
      // Here own may be 0, which leaves the frames in slot 0, counted in neither origin table. A
      // probe request naming channel 6 whose addresses have no announced channel adds to use[6]
      // and by_frame[6].
      channel = static_cast<int>(key.own);
      origin = &t.by_frame;
    }
    const auto slot = static_cast<std::size_t>(channel);
    AddUse(&t.use[slot], use);
    if (slot != 0) (*origin)[slot] += use.frames;
  }
  return t;
}

void ReportCollector::Merge(const ReportCollector& later) {
  for (std::size_t i = 0; i < kPhyCount; ++i) phy_frames_[i] += later.phy_frames_[i];
  buckets_.Merge(later.buckets_);
  figures_.Merge(later.figures_);
  for (std::size_t i = 0; i < kChannelSlots; ++i) AddUse(&channels_[i], later.channels_[i]);
  for (const auto& [key, use] : later.unplaced_.entries()) AddUse(&unplaced_.At(key), use);
  // Read after the buckets are merged, since that may have raised their level and the series have
  // to follow.
  const unsigned level = signal_level();
  for (const ApSignal& b : later.signals_) {
    ApSignal& a = SignalOf(b.bssid);
    for (const auto& [dbm, frames] : b.histogram) {
      auto it = std::lower_bound(a.histogram.begin(), a.histogram.end(), dbm,
                                 [](const std::pair<int8_t, uint64_t>& e, int8_t d) { return e.first < d; });
      if (it == a.histogram.end() || it->first != dbm) it = a.histogram.insert(it, {dbm, 0});
      it->second += frames;
    }
    a.series.Merge(b.series, level);
  }
}

void ReportCollector::Clear() {
  buckets_.Clear();
  figures_ = CaptureFigures{};
  channels_.fill(ChannelUse{});
  unplaced_.Clear();
  // Cleared together with signals_, whose positions it holds.
  signal_index_.clear();
  signals_.clear();
  phy_frames_.fill(0);
}
}  // namespace wlandec::capture
