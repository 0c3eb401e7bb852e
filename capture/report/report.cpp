#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <unordered_map>

#include "capture_headers.h"
#include "report_svg.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec_tool {
namespace {

constexpr std::size_t Index(TrafficKind k) { return static_cast<std::size_t>(k); }
constexpr std::size_t Index(EventKind k) { return static_cast<std::size_t>(k); }

uint64_t MacKey(const uint8_t* mac) {
  uint64_t k = 0;
  for (int i = 0; i < 6; ++i) k = (k << 8) | mac[i];
  return k;
}

bool IsIndividual(const uint8_t* mac) { return (mac[0] & 1) == 0 && MacKey(mac) != 0; }

// The address an access point's beacon or probe response lists it by, as
// the statistics take it: the BSSID, or a mesh point's own address (its
// capability field announces neither an ESS nor an IBSS); null when the
// frame names no individual one.
const uint8_t* AnnouncedBy(const FrameFacts& x) {
  const bool mesh = x.has_capability && (x.capability & (kCapabilityEss | kCapabilityIbss)) == 0;
  if (mesh && x.has_ta && IsIndividual(x.ta)) return x.ta;
  return x.has_bssid && IsIndividual(x.bssid) ? x.bssid : nullptr;
}

// The event a frame is, when it is one (FCS checked already).
bool EventOf(const FrameFacts& x, EventKind* kind) {
  if (!x.has_frame_control) return false;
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

int8_t ClampDbm(int32_t dbm) {
  return static_cast<int8_t>(
      std::clamp<int32_t>(dbm, std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max()));
}

}  // namespace

// ---- airtime -----------------------------------------------------------------------------------

uint64_t AirtimeNanoseconds(uint32_t mpdu_bytes, uint32_t rate) {
  if (rate == 0) return 0;
  // DSSS and CCK: 1, 2, 5.5 and 11 Mb/s.
  const bool dsss = rate == 2 || rate == 4 || rate == 11 || rate == 22;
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

void TimeBuckets::Coarsen() {
  const ReportTime first = first_ >> 1;
  // Bucket i goes to (first_ + i) / 2 - first, never to the right of i:
  // walking up, each one moves into a slot already done with.
  for (std::size_t i = 0; i < used_; ++i) {
    const auto j = static_cast<std::size_t>(((first_ + i) >> 1) - first);
    if (j == i) continue;
    buckets_[j].Add(buckets_[i]);
    buckets_[i] = Tally{};
  }
  if (used_ > 0) used_ = static_cast<std::size_t>(((first_ + used_ - 1) >> 1) - first) + 1;
  first_ = first;
  ++level_;
}

void TimeBuckets::Cover(ReportTime lo, ReportTime hi) {
  if (used_ == 0) {
    first_ = lo;
    used_ = static_cast<std::size_t>(hi - lo) + 1;
    return;
  }
  if (lo < first_) {
    const auto shift = static_cast<std::size_t>(first_ - lo);
    std::move_backward(buckets_.begin(), buckets_.begin() + static_cast<std::ptrdiff_t>(used_),
                       buckets_.begin() + static_cast<std::ptrdiff_t>(used_ + shift));
    std::fill(buckets_.begin(), buckets_.begin() + static_cast<std::ptrdiff_t>(shift), Tally{});
    first_ = lo;
    used_ += shift;
  }
  if (hi >= first_ + used_) used_ = static_cast<std::size_t>(hi - first_) + 1;
}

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

void TimeBuckets::Merge(const TimeBuckets& later) {
  if (later.used_ == 0) return;
  while (level_ < later.level_) Coarsen();
  for (;;) {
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
  if (level <= level_) return;
  const unsigned shift = level - level_;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < points_.size(); ++i) {
    SignalPoint p = points_[i];
    p.index >>= shift;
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
  const ReportTime index = t >> level_;
  // Frames mostly come in time order: the last point first.
  auto it = points_.end();
  if (points_.empty() || points_.back().index < index) {
    it = points_.end();
  } else {
    it = std::lower_bound(points_.begin(), points_.end(), index,
                          [](const SignalPoint& p, ReportTime i) { return p.index < i; });
  }
  if (it == points_.end() || it->index != index) it = points_.insert(it, SignalPoint{index, 0, 0});
  it->sum += dbm;
  ++it->count;
}

void SignalSeries::Merge(const SignalSeries& later, unsigned level) {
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
      SignalPoint p = points_[a++];
      p.sum += theirs[b].sum;
      p.count += theirs[b++].count;
      merged.push_back(p);
    }
  }
  points_.swap(merged);
}

std::vector<SignalPoint> SignalSeries::At(unsigned level) const {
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
  const ReportTime t = TimeOf(f.seconds, f.nanoseconds);
  CaptureFigures one;
  one.frames = 1;
  one.bytes = f.original;
  one.first = one.last = t;
  one.timed = f.has_time ? 1 : 0;
  // A frame without a time is counted, but in no time bucket.
  Tally untimed;
  Tally& slot = f.has_time ? buckets_.Slot(t) : untimed;
  const uint32_t code = f.type_subtype_code >> 16;
  const bool decoded = !f.damaged && (code & 0x8000) != 0;
  const auto type = static_cast<std::size_t>((code >> 8) & 0x3);
  ++slot.frames[decoded ? type : Index(TrafficKind::kUndecoded)];
  if (f.damaged)
    ++one.damaged;
  else if (!decoded)
    ++one.undecoded;
  const bool trusted = decoded && f.fcs_status == 0;
  // The channel the capture was on; else the one a beacon announces.
  std::size_t channel = 0;
  if (air.capture_channel > 0 && air.capture_channel < static_cast<int32_t>(kChannelSlots))
    channel = static_cast<std::size_t>(air.capture_channel);
  else if (trusted && f.ds_channel > 0 && f.ds_channel < static_cast<int32_t>(kChannelSlots))
    channel = static_cast<std::size_t>(f.ds_channel);
  ChannelUse& use = channels_[channel];
  ++use.frames;
  use.bytes += f.original;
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
  if (it == s.histogram.end() || it->first != dbm) it = s.histogram.insert(it, {dbm, 0});
  ++it->second;
  if (f.has_time) s.series.Add(t, signal_level(), dbm);
}

void ReportCollector::Merge(const ReportCollector& later) {
  buckets_.Merge(later.buckets_);
  figures_.Merge(later.figures_);
  for (std::size_t i = 0; i < kChannelSlots; ++i) {
    ChannelUse& a = channels_[i];
    const ChannelUse& b = later.channels_[i];
    a.frames += b.frames;
    a.bytes += b.bytes;
    a.airtime_ns += b.airtime_ns;
    a.timed_frames += b.timed_frames;
  }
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
  signal_index_.clear();
  signals_.clear();
}

// ---- texts -------------------------------------------------------------------------------------

std::string UtcText(ReportTime t) {
  // 9999-12-31 23:59:59 UTC: the last second a four-digit year shows.
  constexpr uint64_t kLastFourDigitYearSecond = 253402300799u;
  const ReportTime seconds = t / 1000000000u;
  const auto milliseconds = static_cast<unsigned>((t % 1000000000u) / 1000000u);
  char buf[96];
  if (seconds > kLastFourDigitYearSecond) {
    // Beyond any calendar a table shows: seconds since the epoch.
    std::string digits;
    ReportTime s = seconds;
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(s % 10)));
      s /= 10;
    } while (s != 0);
    std::snprintf(buf, sizeof buf, ".%03u s after 1970", milliseconds);
    return digits + buf;
  }
  const auto when = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&when, &tm) == nullptr) return "?";
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03u", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, milliseconds);
  return buf;
}

std::string DurationText(ReportTime ns) {
  char buf[96];
  const double seconds = static_cast<double>(ns) / 1e9;
  if (ns < 1000000000u) {
    std::snprintf(buf, sizeof buf, "%.0f ms", static_cast<double>(ns) / 1e6);
  } else if (seconds < 60) {
    std::snprintf(buf, sizeof buf, "%.1f s", seconds);
  } else if (seconds < 3600) {
    const auto s = static_cast<uint64_t>(seconds);
    std::snprintf(buf, sizeof buf, "%llu min %llu s", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  } else if (seconds < 86400) {
    const auto s = static_cast<uint64_t>(seconds);
    std::snprintf(buf, sizeof buf, "%llu h %llu min", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60));
  } else {
    const ReportTime s = ns / 1000000000u;
    const ReportTime days = s / 86400;
    if (days > 1000000000u) {
      std::snprintf(buf, sizeof buf, "%.3g years", seconds / (365.25 * 86400));
    } else {
      std::snprintf(buf, sizeof buf, "%llu d %llu h", static_cast<unsigned long long>(days),
                    static_cast<unsigned long long>(s / 3600 % 24));
    }
  }
  return buf;
}

// ---- SHA-256 -----------------------------------------------------------------------------------

namespace {

constexpr uint32_t kSha256Round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t Rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

void Sha256Block(uint32_t* h, const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) | (uint32_t{block[4 * i + 2]} << 8) |
           uint32_t{block[4 * i + 3]};
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Round[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

}  // namespace

std::string Sha256Base64(std::string_view text) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t n = text.size();
  const uint64_t bits = static_cast<uint64_t>(n) * 8;
  while (n >= 64) {
    Sha256Block(h, p);
    p += 64;
    n -= 64;
  }
  // The tail, a 1 bit, zeros and the length in bits: one or two blocks.
  uint8_t tail[128] = {};
  std::memcpy(tail, p, n);
  tail[n] = 0x80;
  const std::size_t blocks = n + 9 <= 64 ? 1 : 2;
  for (int i = 0; i < 8; ++i)
    tail[blocks * 64 - 1 - static_cast<std::size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  for (std::size_t b = 0; b < blocks; ++b) Sha256Block(h, tail + 64 * b);
  uint8_t digest[32];
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < sizeof digest; i += 3) {
    const uint32_t v = (uint32_t{digest[i]} << 16) | (i + 1 < sizeof digest ? uint32_t{digest[i + 1]} << 8 : 0u) |
                       (i + 2 < sizeof digest ? uint32_t{digest[i + 2]} : 0u);
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(i + 1 < sizeof digest ? kAlphabet[(v >> 6) & 0x3F] : '=');
    out.push_back(i + 2 < sizeof digest ? kAlphabet[v & 0x3F] : '=');
  }
  return out;
}

// ---- the page ----------------------------------------------------------------------------------

namespace {

// The page's one style sheet and one script, allowed by their hashes.
constexpr std::string_view kStyle = R"(
:root{color-scheme:light}
*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","DejaVu Sans",sans-serif;color:#1b1b1b;background:#fff}
header,main{max-width:1240px;margin:0 auto;padding:0 16px}
header{padding-top:14px}
h1{font-size:1.6em;margin:0 0 4px}
h2{font-size:1.25em;margin:28px 0 10px;border-bottom:2px solid #0072B2;padding-bottom:2px}
h3{font-size:1em;margin:0}
.files{margin:0;color:#444;overflow-wrap:anywhere}
.figures{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(100%,210px),1fr));gap:8px 16px;margin:0 0 14px}
.figures div{border-left:3px solid #0072B2;padding:2px 8px}
.figures dt{font-size:.78em;color:#505050;text-transform:uppercase;letter-spacing:.03em}
.figures dd{margin:0;font-weight:600;overflow-wrap:anywhere}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,500px),1fr));gap:16px}
figure{margin:0;border:1px solid #c8c8c8;border-radius:6px;padding:10px 12px;break-inside:avoid;min-width:0}
figcaption p{margin:2px 0 6px;font-size:.85em;color:#505050}
svg.chart{display:block;width:100%;height:auto}
svg.chart text{font-size:12px;fill:#1b1b1b}
svg.chart .axis-title{fill:#404040}
svg.chart .value{font-size:11px;fill:#404040}
svg.chart .grid{stroke:#e0e0e0;stroke-width:1}
svg.chart .axis{stroke:#505050;stroke-width:1}
svg.chart .line,.legend .line{fill:none;stroke-width:2;stroke-linecap:round;stroke-linejoin:round}
svg.chart .marker,.legend .marker{fill:#fff;stroke-width:1.5}
.empty{margin:4px 0;font-size:.85em;color:#505050;font-style:italic}
.legend{list-style:none;margin:6px 0 0;padding:0;display:flex;flex-wrap:wrap;gap:4px 14px;font-size:.85em}
.legend li{display:flex;align-items:center;gap:5px;min-width:0;overflow-wrap:anywhere}
.legend svg{width:28px;height:12px;flex:none}
.scroll{overflow-x:auto;border:1px solid #c8c8c8;border-radius:6px}
table{border-collapse:collapse;width:100%;font-size:.85em;font-variant-numeric:tabular-nums}
th,td{padding:4px 8px;text-align:left;vertical-align:top;border-bottom:1px solid #e6e6e6}
th{background:#f0f0f0;white-space:nowrap}
th.n,td.n{text-align:right}
td.mac{font-family:ui-monospace,"DejaVu Sans Mono",monospace;white-space:nowrap}
td.ssid{overflow-wrap:anywhere;min-width:9em}
td.ssid bdi{display:block}
.muted{color:#606060;font-style:italic}
th button{font:inherit;font-weight:700;background:none;border:0;padding:0;cursor:pointer;color:inherit;text-align:inherit}
th[aria-sort=ascending] button::after{content:" \25B2"}
th[aria-sort=descending] button::after{content:" \25BC"}
.cut,.notes{font-size:.85em;color:#353535}
@media (max-width:640px){body{font-size:14px}header,main{padding:0 8px}figure{padding:8px}svg.chart text{font-size:17px}svg.chart .label{font-size:14px}svg.chart .value{font-size:13px}}
@media print{body{font-size:10pt}h2{break-after:avoid}.charts{grid-template-columns:1fr 1fr}.scroll{overflow:visible;border:0}figure{border-color:#888}}
)";

// Sorts a table by the column whose header is clicked: numbers by their
// data-v (cells without one last), text by its letters.
constexpr std::string_view kScript = R"(
(function(){
function num(row,c){var v=row.cells[c].getAttribute("data-v");return v===null?null:Number(v);}
document.querySelectorAll("table.sortable").forEach(function(table){
var heads=table.tHead.rows[0].cells;
Array.prototype.forEach.call(heads,function(th,c){
var b=document.createElement("button");
b.type="button";
while(th.firstChild)b.appendChild(th.firstChild);
th.appendChild(b);
b.addEventListener("click",function(){
var up=th.getAttribute("aria-sort")!=="ascending";
Array.prototype.forEach.call(heads,function(h){h.removeAttribute("aria-sort");});
th.setAttribute("aria-sort",up?"ascending":"descending");
var numeric=th.classList.contains("n");
var body=table.tBodies[0];
var rows=Array.prototype.slice.call(body.rows);
rows.sort(function(x,y){
var r;
if(numeric){var a=num(x,c),d=num(y,c);if(a===null||d===null)return a===d?0:(a===null?1:-1);r=a-d;}
else r=x.cells[c].textContent.localeCompare(y.cells[c].textContent);
return up?r:-r;});
rows.forEach(function(r){body.appendChild(r);});
});});});
})();
)";

struct TypeLook {
  const char* name;
  const char* colour;
};
// By TrafficKind.
constexpr TypeLook kTrafficLooks[kTrafficKinds] = {
    {"Management", "#E69F00"}, {"Control", "#D55E00"},     {"Data", "#0072B2"},
    {"Extension", "#CC79A7"},  {"Not decoded", "#7F7F7F"},
};

struct EventLook {
  const char* lane;
  const char* name;
  const char* colour;
};
// By EventKind.
constexpr EventLook kEventLooks[kEventKinds] = {
    {"Deauth", "Deauthentication", "#D55E00"},    {"Disassoc", "Disassociation", "#E69F00"},
    {"Auth", "Authentication", "#56B4E9"},        {"(Re)assoc", "Association and reassociation", "#009E73"},
    {"EAPOL", "EAPOL (key exchange)", "#0072B2"},
};

// Short names of the subtypes for the frame mix (IEEE 802.11-2020 Table
// 9-1), by type * 16 + subtype; the library's message name goes in the
// tooltip.
constexpr const char* kSubtypeNames[64] = {
    "Association Request",
    "Association Response",
    "Reassociation Request",
    "Reassociation Response",
    "Probe Request",
    "Probe Response",
    "Timing Advertisement",
    "Management 7",
    "Beacon",
    "ATIM",
    "Disassociation",
    "Authentication",
    "Deauthentication",
    "Action",
    "Action No Ack",
    "Management 15",
    "Control 0",
    "Control 1",
    "Trigger",
    "TACK",
    "Beamforming Report Poll",
    "NDP Announcement",
    "Control Frame Extension",
    "Control Wrapper",
    "Block Ack Request",
    "Block Ack",
    "PS-Poll",
    "RTS",
    "CTS",
    "ACK",
    "CF-End",
    "CF-End+CF-Ack",
    "Data",
    "Data+CF-Ack",
    "Data+CF-Poll",
    "Data+CF-Ack+CF-Poll",
    "Null",
    "CF-Ack",
    "CF-Poll",
    "CF-Ack+CF-Poll",
    "QoS Data",
    "QoS Data+CF-Ack",
    "QoS Data+CF-Poll",
    "QoS Data+CF-Ack+CF-Poll",
    "QoS Null",
    "Data 13",
    "QoS CF-Poll",
    "QoS CF-Ack+CF-Poll",
    "DMG Beacon",
    "S1G Beacon",
    "Extension 2",
    "Extension 3",
    "Extension 4",
    "Extension 5",
    "Extension 6",
    "Extension 7",
    "Extension 8",
    "Extension 9",
    "Extension 10",
    "Extension 11",
    "Extension 12",
    "Extension 13",
    "Extension 14",
    "Extension 15",
};

// The strongest access points the signal chart draws.
constexpr std::size_t kSignalLines = 6;

void Esc(std::string* out, std::string_view text) { AppendHtmlText(out, text); }

std::string U64(uint64_t v) {
  std::string s;
  AppendU64(&s, v);
  return s;
}

// Digits in groups of three, for the summary.
std::string Grouped(uint64_t v) {
  const std::string digits = U64(v);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\xE2\x80\xAF";  // narrow no-break space
    out.push_back(digits[i]);
  }
  return out;
}

std::string Share(uint64_t part, uint64_t whole) {
  if (whole == 0) return "0%";
  char buf[32];
  const double pct = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  std::snprintf(buf, sizeof buf, pct > 0 && pct < 0.1 ? "%.2f%%" : "%.1f%%", pct);
  return buf;
}

std::string MacText(const uint8_t* mac) {
  std::string s;
  AppendMac(&s, mac);
  return s;
}

double Seconds(ReportTime ns) { return static_cast<double>(ns) / 1e9; }

// Seconds from the first frame to t (negative before it).
double Offset(ReportTime t, ReportTime first) { return t >= first ? Seconds(t - first) : -Seconds(first - t); }

void Cell(std::string* out, const char* cls, std::string_view text) {
  out->append("<td");
  if (cls != nullptr) {
    out->append(" class=\"");
    out->append(cls);
    out->push_back('"');
  }
  out->push_back('>');
  Esc(out, text);
  out->append("</td>");
}

void NumberCell(std::string* out, uint64_t v) {
  const std::string text = U64(v);
  out->append("<td class=\"n\" data-v=\"");
  out->append(text);
  out->append("\">");
  out->append(text);
  out->append("</td>");
}

void SignedCell(std::string* out, bool has, int64_t v) {
  if (!has) {
    out->append("<td class=\"n muted\">-</td>");
    return;
  }
  std::string text;
  AppendI64(&text, v);
  out->append("<td class=\"n\" data-v=\"");
  out->append(text);
  out->append("\">");
  out->append(text);
  out->append("</td>");
}

void Figure(std::string* out, const char* term, const std::string& value) {
  out->append("<div><dt>");
  Esc(out, term);
  out->append("</dt><dd>");
  Esc(out, value);
  out->append("</dd></div>");
}

struct Page {
  const std::vector<ReportFile>& files;
  const StatsCollector& stats;
  const ReportCollector& report;
  Tally totals;                                     // over all buckets
  ReportTime first = 0;                             // the earliest frame
  TimeFrame frame;                                  // the buckets, in seconds from the first frame
  std::unordered_map<uint64_t, std::size_t> ap_at;  // BSSID to its place in the statistics' list
  std::unordered_map<uint64_t, uint64_t> clients;   // BSSID to the stations that name it
};

void AppendHead(std::string* out, const Page& page) {
  out->append("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n");
  // Nothing but the page's own style and script, and no fetch of anything.
  out->append("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'sha256-");
  out->append(Sha256Base64(kScript));
  out->append("'; style-src 'sha256-");
  out->append(Sha256Base64(kStyle));
  out->append("'; img-src 'none'; base-uri 'none'; form-action 'none'\">\n");
  out->append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  out->append("<meta name=\"referrer\" content=\"no-referrer\">\n<title>wlandec report: ");
  for (std::size_t i = 0; i < page.files.size(); ++i) {
    if (i > 0) out->append(", ");
    Esc(out, page.files[i].name);
  }
  out->append("</title>\n<style>");
  out->append(kStyle);
  out->append("</style>\n</head>\n");
}

void AppendSummary(std::string* out, const Page& page) {
  const CaptureFigures& all = page.report.figures();
  out->append("<section id=\"summary\" aria-labelledby=\"summary-h\"><h2 id=\"summary-h\">Summary</h2>");
  out->append("<dl class=\"figures\">");
  Figure(out, "Files", Grouped(page.files.size()));
  if (all.timed > 0) {
    Figure(out, "First frame (UTC)", UtcText(all.first));
    Figure(out, "Last frame (UTC)", UtcText(all.last));
    Figure(out, "Duration", DurationText(all.last - all.first));
  }
  Figure(out, "Frames", Grouped(all.frames));
  Figure(out, "Bytes", Grouped(all.bytes));
  std::string linktypes;
  std::vector<int> seen;
  for (const ReportFile& f : page.files) {
    for (const auto& [number, name] : f.linktypes) {
      if (std::find(seen.begin(), seen.end(), number) != seen.end()) continue;
      seen.push_back(number);
      if (!linktypes.empty()) linktypes += ", ";
      linktypes += std::to_string(number) + " " + name;
    }
  }
  Figure(out, "Link types", linktypes.empty() ? "none" : linktypes);
  Figure(out, "FCS errors", Grouped(all.fcs_errors) + " (" + Share(all.fcs_errors, all.frames) + ")");
  Figure(out, "Retries",
         Grouped(all.retries) + " (" + Share(all.retries, all.frames - all.damaged - all.undecoded) +
             " of decoded frames)");
  uint64_t skipped = 0;
  std::size_t cut = 0;
  for (const ReportFile& f : page.files) {
    skipped += f.skipped;
    cut += f.damage.empty() ? 0u : 1u;
  }
  std::string problems;
  auto problem = [&problems](uint64_t n, const std::string& what) {
    if (n == 0) return;
    if (!problems.empty()) problems += "; ";
    problems += Grouped(n) + " " + what;
  };
  problem(all.damaged, "frames with a damaged capture header");
  problem(all.undecoded, "frames not decoded");
  problem(skipped, "frames of other link types skipped");
  problem(cut, cut == 1 ? "file cut short" : "files cut short");
  Figure(out, "Decode problems", problems.empty() ? "none" : problems);
  Figure(out, "Access points", Grouped(page.stats.access_points().size()));
  Figure(out, "Stations", Grouped(page.stats.stations().size()));
  std::string events;
  for (std::size_t k = 0; k < kEventKinds; ++k) {
    if (!events.empty()) events += ", ";
    events += std::string(kEventLooks[k].lane) + " " + Grouped(page.totals.events[k]);
  }
  Figure(out, "Events (frames)", events);
  out->append("</dl>");

  out->append(
      "<div class=\"scroll\"><table id=\"file-table\"><thead><tr><th>File</th><th>Link types</th>"
      "<th class=\"n\">Frames</th><th class=\"n\">Bytes</th><th>First frame (UTC)</th><th>Duration</th>"
      "<th class=\"n\">FCS errors</th><th>Problems</th></tr></thead><tbody>");
  for (const ReportFile& f : page.files) {
    out->append("<tr>");
    Cell(out, "file", f.name);
    std::string types;
    for (const auto& [number, name] : f.linktypes) {
      if (!types.empty()) types += ", ";
      types += std::to_string(number) + " " + name;
    }
    Cell(out, nullptr, types);
    NumberCell(out, f.figures.frames);
    NumberCell(out, f.figures.bytes);
    Cell(out, nullptr, f.figures.timed > 0 ? UtcText(f.figures.first) : "-");
    Cell(out, nullptr, f.figures.timed > 0 ? DurationText(f.figures.last - f.figures.first) : "-");
    NumberCell(out, f.figures.fcs_errors);
    std::string notes;
    auto note = [&notes](uint64_t n, const char* what) {
      if (n == 0) return;
      if (!notes.empty()) notes += "; ";
      notes += U64(n) + " " + what;
    };
    note(f.figures.damaged, "damaged capture headers");
    note(f.figures.undecoded, "not decoded");
    note(f.skipped, "of other link types");
    if (!f.damage.empty()) notes += (notes.empty() ? "" : "; ") + f.damage;
    Cell(out, nullptr, notes.empty() ? "none" : notes);
    out->append("</tr>");
  }
  out->append("</tbody></table></div></section>\n");
}

void OpenFigure(std::string* out, const char* id, const char* title, const std::string& note) {
  out->append("<figure id=\"");
  out->append(id);
  out->append("\"><figcaption><h3>");
  Esc(out, title);
  out->append("</h3><p>");
  Esc(out, note);
  out->append("</p></figcaption>");
}

// A bucket's width: "2.1 ms", "8.4 s", "1 h 10 min".
std::string WidthText(double seconds) {
  if (seconds >= 1) return DurationText(static_cast<ReportTime>(std::llround(seconds * 1e9)));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g ms", seconds * 1e3);
  return buf;
}

void AppendRateChart(std::string* out, const Page& page) {
  const TimeBuckets& b = page.report.buckets();
  // Management, control, data; extension and undecoded frames together.
  constexpr std::size_t kLayers = 4;
  std::vector<TimeSeries> layers(kLayers);
  const char* names[kLayers] = {"Management", "Control", "Data", "Other (extension, not decoded)"};
  for (std::size_t l = 0; l < kLayers; ++l) {
    layers[l].name = names[l];
    layers[l].colour = kTrafficLooks[l].colour;
    layers[l].values.assign(page.frame.buckets, 0.0);
  }
  layers[3].colour = kTrafficLooks[Index(TrafficKind::kUndecoded)].colour;
  for (std::size_t i = 0; i < b.used(); ++i) {
    const Tally& t = b.at(i);
    for (std::size_t k = 0; k < kTrafficKinds; ++k) {
      const std::size_t l = std::min(k, kLayers - 1);
      layers[l].values[i] += static_cast<double>(t.frames[k]) / page.frame.width;
    }
  }
  for (std::size_t k = 0; k < kTrafficKinds; ++k) layers[std::min(k, kLayers - 1)].total += page.totals.frames[k];
  // Per second, or per minute, hour or day for a capture of few frames over
  // a long time, so that the busiest bucket reads as one or more.
  struct RateUnit {
    const char* title;
    double seconds;
  };
  static constexpr RateUnit kUnits[] = {
      {"Frames per second", 1}, {"Frames per minute", 60}, {"Frames per hour", 3600}, {"Frames per day", 86400}};
  double busiest = 0;
  for (std::size_t i = 0; i < page.frame.buckets; ++i) {
    double stacked = 0;
    for (const TimeSeries& layer : layers) stacked += layer.values[i];
    busiest = std::max(busiest, stacked);
  }
  const RateUnit* unit = &kUnits[0];
  while (unit + 1 != std::end(kUnits) && busiest * unit->seconds < 1) ++unit;
  for (TimeSeries& layer : layers)
    for (double& v : layer.values) v *= unit->seconds;
  OpenFigure(out, "fig-rate", "Frames over time",
             std::string(unit->title) + ", stacked by frame type. Buckets of " + WidthText(page.frame.width) + ".");
  AppendStackedChart(out, "chart-rate", page.frame, layers, "Time since first frame", unit->title);
  AppendLegend(out, layers, false);
  out->append("</figure>\n");
}

void AppendChannelChart(std::string* out, const Page& page) {
  uint64_t frames = 0;
  uint64_t airtime = 0;
  uint64_t timed = 0;
  for (std::size_t c = 0; c < kChannelSlots; ++c) {
    frames += page.report.channel(c).frames;
    airtime += page.report.channel(c).airtime_ns;
    timed += page.report.channel(c).timed_frames;
  }
  // The busiest channels by frames, shown in channel order, unknown last.
  constexpr std::size_t kMaxRows = 24;
  std::vector<std::size_t> slots;
  for (std::size_t c = 1; c < kChannelSlots; ++c)
    if (page.report.channel(c).frames > 0) slots.push_back(c);
  std::stable_sort(slots.begin(), slots.end(), [&](std::size_t a, std::size_t b) {
    return page.report.channel(a).frames > page.report.channel(b).frames;
  });
  std::vector<std::size_t> others;
  if (slots.size() > kMaxRows) {
    others.assign(slots.begin() + kMaxRows, slots.end());
    slots.resize(kMaxRows);
  }
  std::sort(slots.begin(), slots.end());
  if (page.report.channel(0).frames > 0) slots.push_back(0);
  BarChartSpec spec;
  spec.id = "chart-channels";
  spec.value_title = "Share of all frames and of the estimated airtime (%)";
  spec.value_names = {"frames", "airtime"};
  spec.value_colours = {"#0072B2", "#E69F00"};
  spec.label_width = 96;
  spec.percent = true;
  std::vector<BarRow> rows;
  auto row_of = [&](const std::string& label, const std::string& key, const ChannelUse& use, const std::string& tip) {
    BarRow row;
    row.label = label;
    row.key = key;
    row.title = tip + ": " + U64(use.frames) + " frames, " + U64(use.bytes) + " bytes, " + U64(use.airtime_ns / 1000) +
                " \u00B5s of airtime estimated from " + U64(use.timed_frames) + " frames";
    row.values = {frames > 0 ? 100.0 * static_cast<double>(use.frames) / static_cast<double>(frames) : 0.0,
                  airtime > 0 ? 100.0 * static_cast<double>(use.airtime_ns) / static_cast<double>(airtime) : 0.0};
    row.counts = {use.frames, use.airtime_ns / 1000};
    rows.push_back(std::move(row));
  };
  for (const std::size_t c : slots) {
    const ChannelUse& use = page.report.channel(c);
    if (c == 0) {
      row_of("unknown", "unknown", use, "Channel unknown");
      continue;
    }
    const uint16_t mhz = ChannelFrequency(static_cast<uint32_t>(c));
    row_of("ch " + std::to_string(c), std::to_string(c), use,
           "Channel " + std::to_string(c) + (mhz != 0 ? " (" + std::to_string(mhz) + " MHz)" : std::string()));
  }
  if (!others.empty()) {
    ChannelUse sum;
    for (const std::size_t c : others) {
      sum.frames += page.report.channel(c).frames;
      sum.bytes += page.report.channel(c).bytes;
      sum.airtime_ns += page.report.channel(c).airtime_ns;
      sum.timed_frames += page.report.channel(c).timed_frames;
    }
    row_of(std::to_string(others.size()) + " more", "others", sum, std::to_string(others.size()) + " other channels");
  }
  std::string note = "Frames on each channel and the airtime they took, as shares of all. ";
  note += timed > 0 ? "Airtime estimated from the " + Grouped(timed) + " frames whose capture header gives a rate" +
                          " (see the notes)."
                    : "No frame's capture header gives a rate: no airtime is estimated.";
  OpenFigure(out, "fig-channels", "Frames and airtime by channel", note);
  AppendBarChart(out, spec, rows);
  std::vector<TimeSeries> keys(2);
  keys[0].name = "Frames";
  keys[0].colour = spec.value_colours[0];
  keys[1].name = "Airtime (estimated)";
  keys[1].colour = spec.value_colours[1];
  AppendLegend(out, keys, false);
  out->append("</figure>\n");
}

// The SSID bytes an access point is named by in the legend: the first one
// seen with a text (escaped where written, as every text of the page is).
template <class Ap>
std::string ApName(const Ap& ap) {
  for (const auto& s : ap.ssids) {
    if (s.element && !s.bytes.empty()) return s.bytes;
    if (!s.element && !s.library.empty()) return s.library;
  }
  return "(hidden)";
}

void AppendSignalChart(std::string* out, const Page& page) {
  std::vector<const ApSignal*> strongest;
  for (const ApSignal& s : page.report.signals())
    if (!s.histogram.empty()) strongest.push_back(&s);
  std::sort(strongest.begin(), strongest.end(), [](const ApSignal* a, const ApSignal* b) {
    if (a->median() != b->median()) return a->median() > b->median();
    if (a->samples() != b->samples()) return a->samples() > b->samples();
    return std::memcmp(a->bssid, b->bssid, 6) < 0;
  });
  const std::size_t candidates = strongest.size();
  if (strongest.size() > kSignalLines) strongest.resize(kSignalLines);
  const TimeBuckets& b = page.report.buckets();
  const unsigned level = page.report.signal_level();
  TimeFrame frame;
  ReportTime lo = 0;
  if (!b.empty()) {
    lo = b.first() >> kSignalShift;
    const ReportTime hi = (b.first() + b.used() - 1) >> kSignalShift;
    frame.buckets = static_cast<std::size_t>(hi - lo) + 1;
    frame.width = Seconds(ReportTime{1} << level);
    frame.start = Offset(lo << level, page.first);
  } else {
    frame = page.frame;
  }
  std::vector<TimeSeries> lines;
  for (std::size_t i = 0; i < strongest.size(); ++i) {
    const ApSignal& s = *strongest[i];
    TimeSeries line;
    const auto at = page.ap_at.find(MacKey(s.bssid));
    const std::string ssid = at != page.ap_at.end() ? ApName(page.stats.access_points()[at->second]) : "";
    line.name = ssid + " " + MacText(s.bssid);
    line.style = i;
    line.total = s.samples();
    line.values.assign(frame.buckets, NAN);
    for (const SignalPoint& p : s.series.At(level)) {
      if (p.index < lo || p.index - lo >= frame.buckets || p.count == 0) continue;
      line.values[static_cast<std::size_t>(p.index - lo)] = static_cast<double>(p.sum) / static_cast<double>(p.count);
    }
    lines.push_back(std::move(line));
  }
  std::string note = "The mean signal of each access point's beacons and probe responses";
  if (!b.empty()) note += " per " + WidthText(frame.width);
  if (candidates > strongest.size())
    note += "; the " + std::to_string(strongest.size()) + " strongest of " + std::to_string(candidates) +
            " by median signal.";
  else
    note += candidates == 0 ? "." : "; all " + std::to_string(candidates) + " that have one.";
  OpenFigure(out, "fig-signal", "Access point signal over time", note);
  AppendLineChart(out, "chart-signal", frame, lines, NAN, NAN, true, "Time since first frame", "Signal (dBm)");
  if (lines.empty())
    out->append("<p class=\"empty\">The capture headers carry no signal of any access point.</p>");
  else
    AppendLegend(out, lines, true);
  out->append("</figure>\n");
}

void AppendQualityChart(std::string* out, const Page& page) {
  // On the signal chart's grid (8 buckets a point), where rates of a few
  // frames do not jump from 0 to 100% and back.
  const TimeBuckets& b = page.report.buckets();
  TimeFrame frame;
  std::vector<Tally> groups;
  if (!b.empty()) {
    const ReportTime lo = b.first() >> kSignalShift;
    const ReportTime hi = (b.first() + b.used() - 1) >> kSignalShift;
    const unsigned level = page.report.signal_level();
    frame.buckets = static_cast<std::size_t>(hi - lo) + 1;
    frame.width = Seconds(ReportTime{1} << level);
    frame.start = Offset(lo << level, page.first);
    groups.resize(frame.buckets);
    for (std::size_t i = 0; i < b.used(); ++i)
      groups[static_cast<std::size_t>(((b.first() + i) >> kSignalShift) - lo)].Add(b.at(i));
  } else {
    frame = page.frame;
    groups.resize(frame.buckets);
  }
  std::vector<TimeSeries> lines(2);
  lines[0].name = "Retries (of decoded frames)";
  lines[0].style = 0;
  lines[0].total = page.totals.retries;
  lines[1].name = "FCS errors (of all frames)";
  lines[1].style = 1;
  lines[1].total = page.totals.fcs_errors;
  for (const Tally& g : groups) {
    lines[0].values.push_back(
        g.decoded() > 0 ? 100.0 * static_cast<double>(g.retries) / static_cast<double>(g.decoded()) : NAN);
    lines[1].values.push_back(g.total() > 0 ? 100.0 * static_cast<double>(g.fcs_errors) / static_cast<double>(g.total())
                                            : NAN);
  }
  OpenFigure(out, "fig-quality", "Retry and FCS-error rate over time",
             "Retransmissions among decoded frames and failed FCS checks among all frames. Points of " +
                 WidthText(frame.width) + ".");
  AppendLineChart(out, "chart-quality", frame, lines, 0, 1, true, "Time since first frame", "Share of frames (%)");
  AppendLegend(out, lines, true);
  out->append("</figure>\n");
}

void AppendSubtypeChart(std::string* out, const Page& page) {
  struct Entry {
    int type;
    int subtype;
    uint64_t frames;
    uint64_t bytes;
  };
  std::vector<Entry> entries;
  for (int type = 0; type < 4; ++type)
    for (int subtype = 0; subtype < 16; ++subtype) {
      const auto& c = page.stats.by_subtype(type, subtype);
      if (c.frames > 0) entries.push_back({type, subtype, c.frames, c.bytes});
    }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.frames > b.frames; });
  BarChartSpec spec;
  spec.id = "chart-subtypes";
  spec.value_title = "Frames";
  spec.value_names = {"frames"};
  spec.label_width = 190;
  std::vector<BarRow> rows;
  for (const Entry& e : entries) {
    BarRow row;
    row.label = kSubtypeNames[e.type * 16 + e.subtype];
    row.key = std::to_string(e.type) + "." + std::to_string(e.subtype);
    int32_t length = 0;
    const char* name = GetSubtypeName(0x8000 | (e.type << 8) | e.subtype, &length);
    row.title = std::string(name, static_cast<std::size_t>(std::max(length, 0))) + ": " + U64(e.frames) + " frames, " +
                U64(e.bytes) + " bytes";
    row.colour = kTrafficLooks[static_cast<std::size_t>(e.type)].colour;
    row.values = {static_cast<double>(e.frames)};
    row.counts = {e.frames};
    rows.push_back(std::move(row));
  }
  OpenFigure(out, "fig-subtypes", "Frame mix by subtype",
             "Decoded frames by type and subtype, the most frequent first.");
  AppendBarChart(out, spec, rows);
  if (rows.empty()) out->append("<p class=\"empty\">No frame was decoded.</p>");
  std::vector<TimeSeries> keys;
  for (std::size_t k = 0; k < 4; ++k) {
    TimeSeries key;
    key.name = kTrafficLooks[k].name;
    key.colour = kTrafficLooks[k].colour;
    keys.push_back(std::move(key));
  }
  AppendLegend(out, keys, false);
  out->append("</figure>\n");
}

void AppendEventsChart(std::string* out, const Page& page) {
  const TimeBuckets& b = page.report.buckets();
  std::vector<EventLane> lanes(kEventKinds);
  for (std::size_t k = 0; k < kEventKinds; ++k) {
    lanes[k].name = kEventLooks[k].lane;
    lanes[k].key = kEventLooks[k].name;
    lanes[k].colour = kEventLooks[k].colour;
    lanes[k].total = page.totals.events[k];
    lanes[k].counts.assign(page.frame.buckets, 0);
    for (std::size_t i = 0; i < b.used(); ++i) lanes[k].counts[i] = b.at(i).events[k];
  }
  OpenFigure(out, "fig-events", "Events over time",
             "Deauthentication, disassociation, authentication, (re)association and EAPOL frames; each lane's "
             "bars are scaled to its busiest bucket. Buckets of " +
                 WidthText(page.frame.width) + ".");
  AppendEventChart(out, "chart-events", page.frame, lanes, "Time since first frame");
  out->append("</figure>\n");
}

// SSIDs as the access point table shows them: one per line, a hidden one
// (an SSID element of no bytes) as such.
template <class Ap>
void AppendSsidCell(std::string* out, const Ap& ap) {
  out->append("<td class=\"ssid\">");
  if (ap.ssids.empty()) out->append("<bdi class=\"muted\">none seen</bdi>");
  for (const auto& s : ap.ssids) {
    if (s.element && s.bytes.empty()) {
      out->append("<bdi class=\"muted\">hidden</bdi>");
    } else if (!s.element && s.library.empty()) {
      out->append("<bdi class=\"muted\">none</bdi>");
    } else {
      out->append("<bdi>");
      Esc(out, s.element ? s.bytes : s.library);
      out->append("</bdi>");
    }
  }
  out->append("</td>");
}

void AppendCutNote(std::string* out, std::size_t shown, std::size_t all, const char* what) {
  if (shown == all) return;
  out->append("<p class=\"cut\">The first ");
  out->append(U64(shown));
  out->append(" of ");
  out->append(U64(all));
  out->append(" ");
  out->append(what);
  out->append(" are shown; <code>wlandec stats</code> lists them all.</p>");
}

void AppendApTable(std::string* out, const Page& page) {
  const auto& aps = page.stats.access_points();
  const OuiTable& oui = page.stats.manufacturers();
  out->append("<section id=\"access-points\" aria-labelledby=\"aps-h\"><h2 id=\"aps-h\">Access points (");
  out->append(U64(aps.size()));
  out->append(")</h2>");
  const std::size_t shown = std::min(aps.size(), kTableRows);
  AppendCutNote(out, shown, aps.size(), "access points");
  out->append(
      "<div class=\"scroll\"><table class=\"sortable\" id=\"ap-table\"><thead><tr><th>SSID</th><th>BSSID</th>"
      "<th>Manufacturer</th><th>Kind</th><th class=\"n\">Channel</th><th>Security</th>"
      "<th class=\"n\">Beacons</th><th class=\"n\">Probe responses</th><th class=\"n\">Clients</th>"
      "<th class=\"n\">Signal min (dBm)</th><th class=\"n\">Median</th><th class=\"n\">Max</th>"
      "</tr></thead><tbody>");
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& ap = aps[i];
    out->append("<tr>");
    AppendSsidCell(out, ap);
    Cell(out, "mac", MacText(ap.bssid));
    Cell(out, nullptr, oui.Lookup(ap.bssid));
    Cell(out, nullptr, StatsCollector::KindOf(ap));
    SignedCell(out, ap.channel > 0, ap.channel);
    Cell(out, nullptr, StatsCollector::SecurityOf(ap));
    NumberCell(out, ap.beacons);
    NumberCell(out, ap.probe_responses);
    const auto clients = page.clients.find(MacKey(ap.bssid));
    NumberCell(out, clients == page.clients.end() ? 0 : clients->second);
    const ApSignal* signal = page.report.signal(ap.bssid);
    const bool has = signal != nullptr && !signal->histogram.empty();
    SignedCell(out, has, has ? signal->min() : 0);
    SignedCell(out, has, has ? signal->median() : 0);
    SignedCell(out, has, has ? signal->max() : 0);
    out->append("</tr>");
  }
  out->append("</tbody></table></div></section>\n");
}

void AppendStationTable(std::string* out, const Page& page) {
  const auto stations = page.stats.stations();
  const OuiTable& oui = page.stats.manufacturers();
  out->append("<section id=\"stations\" aria-labelledby=\"stations-h\"><h2 id=\"stations-h\">Stations (");
  out->append(U64(stations.size()));
  out->append(")</h2>");
  const std::size_t shown = std::min(stations.size(), kTableRows);
  AppendCutNote(out, shown, stations.size(), "stations, the busiest first,");
  out->append(
      "<div class=\"scroll\"><table class=\"sortable\" id=\"station-table\"><thead><tr><th>Address</th>"
      "<th>Manufacturer</th><th>BSSID</th><th class=\"n\">TX frames</th><th class=\"n\">TX bytes</th>"
      "<th class=\"n\">RX frames</th><th class=\"n\">RX bytes</th><th class=\"n\">Retries</th>"
      "<th>Probed SSIDs</th></tr></thead><tbody>");
  for (std::size_t i = 0; i < shown; ++i) {
    const auto& s = *stations[i];
    out->append("<tr>");
    Cell(out, "mac", MacText(s.address));
    Cell(out, nullptr, oui.Lookup(s.address));
    Cell(out, "mac", s.has_bssid ? MacText(s.bssid) : std::string());
    NumberCell(out, s.tx_frames);
    NumberCell(out, s.tx_bytes);
    NumberCell(out, s.rx_frames);
    NumberCell(out, s.rx_bytes);
    NumberCell(out, s.retries);
    out->append("<td class=\"ssid\">");
    for (const std::string& ssid : s.probed) {
      out->append("<bdi>");
      Esc(out, ssid);
      out->append("</bdi>");
    }
    out->append("</td></tr>");
  }
  out->append("</tbody></table></div></section>\n");
}

void AppendNotes(std::string* out, const Page& page) {
  out->append("<section id=\"notes\" aria-labelledby=\"notes-h\"><h2 id=\"notes-h\">Notes</h2><ol class=\"notes\">");
  out->append(
      "<li id=\"note-airtime\">Airtime is an estimate per frame: its length on the air (802.11 header, "
      "body and FCS) in bits over the data rate its capture header gives, plus the preamble of its PHY: "
      "192&nbsp;&micro;s at 1, 2, 5.5 and 11&nbsp;Mb/s (DSSS and CCK, long preamble), 20&nbsp;&micro;s at "
      "the OFDM rates. Interframe spaces, backoff, and the airtime of frames whose capture header gives no "
      "rate (raw 802.11 captures, HT and VHT frames that give only an MCS) are not counted.</li>");
  out->append(
      "<li id=\"note-channels\">A frame's channel is the one its capture header's frequency names; "
      "without one, the channel a beacon or probe response announces (DS Parameter Set); otherwise it "
      "is unknown.</li>");
  out->append("<li id=\"note-buckets\">The charts over time divide the capture into at most ");
  out->append(U64(TimeBuckets::kCount));
  out->append(" buckets of a width that doubles whenever the capture outgrows them; here ");
  out->append(U64(page.report.buckets().used()));
  out->append(" buckets of ");
  std::string width;
  AppendFixed(&width, page.frame.width * 1e3, 3);
  out->append(width);
  out->append("&nbsp;ms. Signal and rates are drawn per ");
  out->append(U64(std::size_t{1} << kSignalShift));
  out->append(" buckets.</li>");
  out->append(
      "<li id=\"note-trust\">Frames whose FCS check failed count among the frames but name no access "
      "point or station and are no event. Every text taken from a frame or a file name is shown as "
      "printable ASCII and well-formed UTF-8, any other byte as \\xHH and the backslash as \\\\.</li>");
  out->append("</ol></section>\n");
}

}  // namespace

void WriteReport(std::string* out, const std::vector<ReportFile>& files, const StatsCollector& stats,
                 const ReportCollector& report) {
  Page page{files, stats, report, {}, 0, {}, {}, {}};
  const TimeBuckets& b = report.buckets();
  for (std::size_t i = 0; i < b.used(); ++i) page.totals.Add(b.at(i));
  page.first = report.figures().first;
  if (b.empty()) {
    page.frame.buckets = 1;
    page.frame.width = Seconds(ReportTime{1} << TimeBuckets::kFinestLevel);
  } else {
    page.frame.buckets = b.used();
    page.frame.width = Seconds(b.width());
    page.frame.start = Offset(b.start(0), page.first);
  }
  const auto& aps = stats.access_points();
  for (std::size_t i = 0; i < aps.size(); ++i) page.ap_at.emplace(MacKey(aps[i].bssid), i);
  for (const auto* s : stats.stations())
    if (s->has_bssid) ++page.clients[MacKey(s->bssid)];

  AppendHead(out, page);
  out->append("<body>\n<header><h1>Capture report</h1><p class=\"files\">");
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out->append(", ");
    out->append("<bdi>");
    Esc(out, files[i].name);
    out->append("</bdi>");
  }
  out->append("</p></header>\n<main>\n");
  AppendSummary(out, page);
  out->append(
      "<section id=\"charts\" aria-labelledby=\"charts-h\"><h2 id=\"charts-h\">Charts</h2>"
      "<div class=\"charts\">\n");
  AppendRateChart(out, page);
  AppendChannelChart(out, page);
  AppendSignalChart(out, page);
  AppendQualityChart(out, page);
  AppendSubtypeChart(out, page);
  AppendEventsChart(out, page);
  out->append("</div></section>\n");
  AppendApTable(out, page);
  AppendStationTable(out, page);
  AppendNotes(out, page);
  out->append("</main>\n<script>");
  out->append(kScript);
  out->append("</script>\n</body>\n</html>\n");
}

}  // namespace wlandec_tool
