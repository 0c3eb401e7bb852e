// The statistics of exchanges beyond their counts: who deauthenticates or
// disassociates whom (transmitter and receiver, frames, reasons), the
// transmitters that do so in bursts (more than kBurstFrames frames within
// any one second of capture time), and each station's handshake (the messages
// of the 4-way and group key handshakes seen, whether all four of the 4-way
// one were, and whether a first message carried a PMKID).
//
// Every figure merges: a collector of later frames merged into one of the
// earlier ones gives what the frames one by one give (stats_test.cpp). The
// handshakes merge by their member list (stats_members.h); DeauthStats,
// keyed by two addresses and holding each transmitter's frame times,
// merges and archives itself (Merge, Serialize).
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "position_index.h"

#include "exchange_facts.h"

namespace wlandec::capture {

// More deauthentications or disassociations than this from one transmitter
// within one second are a burst. The second is any window [t, t + 1 s) of
// capture time, wherever it starts: a flood across the turn of a clock
// second is one burst, not two halves below the bar. Half-open, so that 11
// frames whose first and last are exactly 1 s apart are no burst.
constexpr uint32_t kBurstFrames = 10;
constexpr int64_t kBurstWindowMicros = 1000000;

// A transmitter's bursts: maximal runs of its frames where windows of more
// than kBurstFrames frames overlap (share a frame), so that a flood longer
// than a second is one burst.
struct BurstSummary {
  uint64_t bursts = 0;
  uint64_t peak = 0;         // the most frames within any one window
  int64_t first_micros = 0;  // the first frame of the first burst, when bursts > 0

  // first_micros as times are written: seconds (signed, in two's
  // complement) and the nanoseconds after them.
  uint64_t FirstSeconds() const {
    const int64_t s = first_micros / 1000000;
    return static_cast<uint64_t>(first_micros % 1000000 < 0 ? s - 1 : s);
  }
  uint32_t FirstNanoseconds() const {
    const int64_t rest = first_micros % 1000000;
    return static_cast<uint32_t>((rest < 0 ? rest + 1000000 : rest) * 1000);
  }
};

// A station's handshake messages.
struct Handshake {
  // Bits 0-3: 4-way handshake messages 1 to 4; bits 4-5: group key
  // handshake messages 1 and 2.
  uint8_t messages = 0;
  bool pmkid = false;

  void Add(const EapolFacts& e) {
    const auto kind = static_cast<uint8_t>(e.kind);
    if (kind >= 1 && kind <= 6) messages = static_cast<uint8_t>(messages | (1u << (kind - 1)));
    pmkid = pmkid || e.has_pmkid;
  }
  bool any() const { return messages != 0 || pmkid; }
  bool complete() const { return (messages & 0x0F) == 0x0F; }
  // Its members for merge and archive (stats_members.h).
  template <class F, class... S>
  static void Members(F&& f, S&... s);
};

// The names of a handshake's messages, in the order of its bits.
constexpr const char* kHandshakeMessageNames[6] = {"M1", "M2", "M3", "M4", "G1", "G2"};

class DeauthStats {
 public:
  struct Pair {
    uint8_t transmitter[6] = {};
    uint8_t receiver[6] = {};
    uint64_t deauthentications = 0;
    uint64_t disassociations = 0;
    std::vector<std::pair<uint16_t, uint64_t>> reasons;  // frames by reason code, in code order
  };
  struct Sender {
    uint8_t address[6] = {};
    uint64_t frames = 0;
    // The capture times of its frames that have one, in microseconds since
    // 1970 (signed, as capture times are; finer digits dropped, rounding
    // down). An exact sliding window that merges needs every time: 8 bytes
    // a frame, 8 MB for a flood of a million frames, whose capture takes 40
    // MB at least. times[0, sorted) are in order; frames out of order wait
    // after them until Settle merges them in.
    std::vector<int64_t> times;
    std::size_t sorted = 0;

    BurstSummary Bursts() const;
    // Adds n times in any order.
    void Append(const int64_t* more, std::size_t n);
    // Puts every time in order.
    void Settle();
  };

  // A capture time as the microseconds Sender::times holds, false for one
  // no microsecond count of 64 bits holds (beyond some 292,000 years of
  // 1970: no capture's), which, like a frame without time, is in no window.
  static bool Micros(uint64_t seconds, uint32_t nanoseconds, int64_t* micros);

  // A deauthentication (deauth true) or disassociation from transmitter to
  // receiver, its reason when it shows one, at its capture time (seconds,
  // signed as capture times are, and nanoseconds) when it has one.
  void Add(const uint8_t* transmitter, const uint8_t* receiver, bool deauth, bool has_reason, uint16_t reason,
           bool has_time, uint64_t seconds, uint32_t nanoseconds);
  void Merge(const DeauthStats& later);
  void Clear();

  // In the order first seen.
  const std::vector<Pair>& pairs() const { return pairs_; }
  const std::vector<Sender>& senders() const { return senders_; }

  template <class Archive>
  void Serialize(Archive& a);

 private:
  Pair* PairOf(const uint8_t* transmitter, const uint8_t* receiver);
  Sender* SenderOf(const uint8_t* transmitter);
  void Reindex();

  std::vector<Pair> pairs_;
  std::vector<Sender> senders_;
  // Keys: the two addresses' 48 bits each; the sender's address.
  PositionIndex<std::pair<uint64_t, uint64_t>> pair_index_;
  PositionIndex<uint64_t> sender_index_;
};

template <class Archive>
void DeauthStats::Serialize(Archive& a) {
  auto list = [&a](auto& items, auto item) {
    uint64_t n = items.size();
    a.Count(n);
    if (Archive::kReading) items.assign(static_cast<std::size_t>(n), {});
    for (auto& v : items) item(v);
  };
  list(pairs_, [&a, &list](Pair& p) {
    a.Bytes(p.transmitter, sizeof p.transmitter);
    a.Bytes(p.receiver, sizeof p.receiver);
    a.Int(p.deauthentications);
    a.Int(p.disassociations);
    list(p.reasons, [&a](std::pair<uint16_t, uint64_t>& e) {
      a.Int(e.first);
      a.Int(e.second);
    });
  });
  list(senders_, [&a, &list](Sender& s) {
    a.Bytes(s.address, sizeof s.address);
    a.Int(s.frames);
    if constexpr (Archive::kReading) {
      list(s.times, [&a](int64_t& t) { a.Int(t); });
      // Whatever order the bytes give.
      s.sorted = 0;
      s.Settle();
    } else if (s.sorted == s.times.size()) {
      list(s.times, [&a](int64_t& t) { a.Int(t); });
    } else {
      // Always in order, so that the same frames give the same bytes.
      Sender in_order = s;
      in_order.Settle();
      list(in_order.times, [&a](int64_t& t) { a.Int(t); });
    }
  });
  if (Archive::kReading) Reindex();
}

}  // namespace wlandec::capture
