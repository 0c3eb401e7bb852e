// Statistics as bytes and back: one visit of every member of the member
// lists (stats_members.h), by a writer that appends them and a reader that
// takes them back, so that the two can never disagree on the layout. Little-endian fixed-width integers, lengths in
// front of strings and lists; a version word first. The address indexes are
// built again from the lists they index.
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "stats.h"
#include "stats_members.h"

namespace wlandec::capture {
namespace {

// 2: a time says whether it is known. 3: access points' and stations'
// security. 4: stations' handshakes, who deauthenticates whom. 5: access
// points' and stations' radio. 6: deauthenticating transmitters' frame
// times, for bursts within any second, in place of counts by clock second;
// the channels an access point announced, by frames, in place of the last
// one.
constexpr uint32_t kArchiveVersion = 6;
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

// Writes or reads every member as its type is archived, in the order the
// member lists give (stats_members.h); the merge rules do not matter here.
template <class A>
struct Archived {
  A& a;
  template <class Rule, class T>
  void operator()(const Rule&, T& v) const {
    Visit(v);
  }
  template <class T>
  void Visit(T& v) const {
    if constexpr (std::is_same_v<T, bool>) {
      a.Bool(v);
    } else if constexpr (std::is_integral_v<T>) {
      a.Int(v);
    } else if constexpr (std::is_enum_v<T>) {
      // One byte; a value the enumeration does not have reads as its first.
      auto value = static_cast<uint8_t>(v);
      a.Int(value);
      v = static_cast<T>(value > EnumLast<T>() ? 0 : value);
    } else if constexpr (std::is_array_v<T> && std::rank_v<T> == 2) {
      a.Bytes(&v[0][0], sizeof v);  // suite selectors
    } else if constexpr (std::is_array_v<T>) {
      a.Bytes(v, sizeof v);  // an address or a suite selector
    } else if constexpr (std::is_same_v<T, SecurityFacts>) {
      SecurityFactsMembers(*this, v);
    } else if constexpr (std::is_same_v<T, std::string>) {
      a.String(v);
    } else if constexpr (stats_rules::HasMembers<T>::value) {
      T::Members(*this, v);
    } else if constexpr (std::is_same_v<T, DeauthStats>) {
      v.Serialize(a);  // its own layout: pairs, then transmitters and their frame times
    } else if constexpr (IsVector<T>::value) {
      uint64_t n = v.size();
      a.Count(n);
      if (A::kReading) v.assign(static_cast<std::size_t>(n), typename T::value_type{});
      for (auto& item : v) Visit(item);
    } else {
      Codes(v);
    }
  }
  // Counts by code, in code order: read back through Add, which keeps that
  // order and one entry a code whatever the bytes say.
  template <class T>
  void Codes(T& codes) const {
    uint64_t n = codes.entries().size();
    a.Count(n);
    if constexpr (A::kReading) {
      for (uint64_t i = 0; i < n && a.ok(); ++i) {
        uint16_t code = 0;
        uint64_t frames = 0;
        a.Int(code);
        a.Int(frames);
        if (a.ok()) codes.Add(code, frames);
      }
    } else {
      for (auto [code, frames] : codes.entries()) {
        a.Int(code);
        a.Int(frames);
      }
    }
  }
  // The last value of each enumeration the archive holds: a security
  // label, a PMF mode, or else a network kind.
  template <class T>
  static constexpr uint8_t EnumLast() {
    if constexpr (std::is_same_v<T, SecurityLabel>) {
      return static_cast<uint8_t>(kSecurityLabels - 1);
    } else if constexpr (std::is_same_v<T, Pmf>) {
      return static_cast<uint8_t>(Pmf::kRequired);
    } else {
      return static_cast<uint8_t>(T::kIbss);
    }
  }
  template <class T>
  struct IsVector : std::false_type {};
  template <class T>
  struct IsVector<std::vector<T>> : std::true_type {};
};

}  // namespace

template <class A>
void StatsCollector::Serialize(A& a) {
  Members(Archived<A>{a}, *this);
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
