// Statistics as bytes and back: one visit of every member, by a writer that
// appends them and a reader that takes them back, so that the two can never
// disagree on the layout. Little-endian fixed-width integers, lengths in
// front of strings and lists; a version word first. The address indexes are
// built again from the lists they index.
#include <cstring>

#include "stats.h"

namespace wlandec::capture {
namespace {

// 2: a time says whether it is known.
constexpr uint32_t kArchiveVersion = 3;
// Bounds a reader keeps to, whatever the bytes say.
constexpr uint64_t kMaxList = uint64_t{1} << 32;

class Writer {
 public:
  explicit Writer(std::string* out) : out_(out) {}
  static constexpr bool kReading = false;
  template <class T>
  void Int(T& v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) out_->push_back(static_cast<char>(u >> (8 * i)));
  }
  void Bool(bool& v) { out_->push_back(v ? '\1' : '\0'); }
  void Bytes(uint8_t* p, std::size_t n) { out_->append(reinterpret_cast<const char*>(p), n); }
  void String(std::string& s) {
    uint64_t n = s.size();
    Int(n);
    out_->append(s);
  }
  // A list's length; the caller visits its items.
  void Count(uint64_t& n) { Int(n); }
  bool ok() const { return true; }

 private:
  std::string* out_;
};

class Reader {
 public:
  Reader(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  static constexpr bool kReading = true;
  template <class T>
  void Int(T& v) {
    uint64_t u = 0;
    if (!Take(sizeof(T))) return;
    for (std::size_t i = 0; i < sizeof(T); ++i) u |= uint64_t{p_[at_ - sizeof(T) + i]} << (8 * i);
    v = static_cast<T>(u);
  }
  void Bool(bool& v) {
    uint8_t b = 0;
    Int(b);
    v = b != 0;
  }
  void Bytes(uint8_t* p, std::size_t n) {
    if (Take(n)) std::memcpy(p, p_ + at_ - n, n);
  }
  void String(std::string& s) {
    uint64_t n = 0;
    Int(n);
    if (n > n_ - at_ || !Take(static_cast<std::size_t>(n))) {
      ok_ = false;
      return;
    }
    s.assign(reinterpret_cast<const char*>(p_ + at_ - n), static_cast<std::size_t>(n));
  }
  void Count(uint64_t& n) {
    Int(n);
    // Every item takes a byte at least: a count beyond the bytes left is damage.
    if (n > n_ - at_ || n > kMaxList) {
      ok_ = false;
      n = 0;
    }
  }
  bool ok() const { return ok_; }
  bool done() const { return at_ == n_; }

 private:
  bool Take(std::size_t n) {
    if (!ok_ || n > n_ - at_) {
      ok_ = false;
      return false;
    }
    at_ += n;
    return true;
  }
  const uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

template <class A, class T, class F>
void List(A& a, std::vector<T>& list, F item) {
  uint64_t n = list.size();
  a.Count(n);
  if (A::kReading) list.assign(static_cast<std::size_t>(n), T{});
  for (T& v : list) item(v);
}

}  // namespace

template <class A>
void StatsCollector::Serialize(A& a) {
  auto counter = [&a](Counter& c) {
    a.Int(c.frames);
    a.Int(c.bytes);
  };
  auto time = [&a](Time& t) {
    a.Int(t.seconds);
    a.Int(t.nanoseconds);
    a.Bool(t.known);
  };
  auto codes = [&a](CodeCounts& c) {
    List(a, c.entries_, [&a](std::pair<uint16_t, uint64_t>& e) {
      a.Int(e.first);
      a.Int(e.second);
    });
  };
  auto radio = [&](RadioSeen& r) {
    a.Int(r.channel);
    a.Int(r.frequency);
    a.Int(r.announced);
    a.Int(r.generation);
    a.Int(r.streams);
    a.Int(r.width);
    // The levels as (level, frames) pairs of the levels seen.
    std::vector<std::pair<uint8_t, uint32_t>> levels;
    for (std::size_t i = 0; i < r.signals.size(); ++i)
      if (r.signals[i] != 0) levels.emplace_back(static_cast<uint8_t>(i), r.signals[i]);
    List(a, levels, [&a](std::pair<uint8_t, uint32_t>& e) {
      a.Int(e.first);
      a.Int(e.second);
    });
    if (A::kReading && !levels.empty()) {
      r.signals.assign(256, 0);
      for (const auto& e : levels) r.signals[e.first] += e.second;
    }
  };
  auto events = [&](Events& e) {
    a.Int(e.deauthentication.frames);
    codes(e.deauthentication.reasons);
    a.Int(e.disassociation.frames);
    codes(e.disassociation.reasons);
    a.Int(e.authentication.requests);
    a.Int(e.authentication.responses);
    codes(e.authentication.statuses);
    a.Int(e.association.requests);
    a.Int(e.association.responses);
    codes(e.association.statuses);
    a.Int(e.eapol);
  };
  counter(total_);
  counter(damaged_);
  counter(undecoded_);
  List(a, links_, [&](Link& l) {
    a.Int(l.linktype);
    a.Bool(l.skipped);
    counter(l.frames);
  });
  for (int type = 0; type < 4; ++type) {
    counter(by_type_[type]);
    for (Counter& c : by_subtype_[type]) counter(c);
  }
  for (Counter* c : {&unicast_, &multicast_, &broadcast_, &no_destination_class_, &retries_, &fcs_errors_}) counter(*c);
  List(a, aps_, [&](AccessPoint& ap) {
    a.Bytes(ap.bssid, sizeof ap.bssid);
    uint8_t kind = static_cast<uint8_t>(ap.kind);
    a.Int(kind);
    ap.kind = static_cast<NetworkKind>(kind > 3 ? 0 : kind);
    List(a, ap.ssids, [&a](SsidSeen& s) {
      a.Bool(s.element);
      a.String(s.bytes);
      a.String(s.library);
    });
    a.Int(ap.channel);
    a.Int(ap.security_type);
    a.Int(ap.privacy);
    a.Int(ap.beacons);
    a.Int(ap.probe_responses);
    a.Int(ap.signal_sum);
    a.Int(ap.signal_count);
    time(ap.first);
    time(ap.last);
    events(ap.events);
    radio(ap.radio);
  });
  List(a, stations_, [&](Station& s) {
    a.Bytes(s.address, sizeof s.address);
    a.Bytes(s.bssid, sizeof s.bssid);
    a.Bool(s.has_bssid);
    a.Int(s.tx_frames);
    a.Int(s.tx_bytes);
    a.Int(s.rx_frames);
    a.Int(s.rx_bytes);
    a.Int(s.retries);
    time(s.first);
    time(s.last);
    events(s.events);
    List(a, s.probed, [&a](std::string& p) { a.String(p); });
    radio(s.radio);
  });
}

void StatsCollector::Save(std::string* out) const {
  Writer w(out);
  uint32_t version = kArchiveVersion;
  w.Int(version);
  const_cast<StatsCollector*>(this)->Serialize(w);
}

bool StatsCollector::Load(const uint8_t* data, std::size_t size, std::string* error) {
  Clear();
  Reader r(data, size);
  uint32_t version = 0;
  r.Int(version);
  if (!r.ok() || version != kArchiveVersion) {
    *error = "statistics of another version or not statistics at all";
    return false;
  }
  Serialize(r);
  if (!r.ok() || !r.done()) {
    Clear();
    *error = "statistics cut short or damaged";
    return false;
  }
  auto key = [](const uint8_t* mac) {
    uint64_t k = 0;
    for (int i = 0; i < 6; ++i) k = (k << 8) | mac[i];
    return k;
  };
  for (std::size_t i = 0; i < aps_.size(); ++i) ap_index_.Add(key(aps_[i].bssid), i);
  for (std::size_t i = 0; i < stations_.size(); ++i) station_index_.Add(key(stations_[i].address), i);
  return true;
}

}  // namespace wlandec::capture
