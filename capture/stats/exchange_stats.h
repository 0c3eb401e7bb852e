// The statistics of exchanges beyond their counts: who deauthenticates or
// disassociates whom (transmitter and receiver, frames, reasons), the
// transmitters that do so in bursts (more than kBurstFrames frames within
// one second of capture time), and each station's handshake (the messages
// of the 4-way and group key handshakes seen, whether all four of the 4-way
// one were, and whether a first message carried a PMKID).
//
// Every figure merges: a collector of later frames merged into one of the
// earlier ones gives what the frames one by one give (stats_test.cpp). The
// handshakes merge by their member list (stats_members.h); DeauthStats,
// keyed by two addresses and by seconds, merges and archives itself
// (Merge, Serialize).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "exchange_facts.h"

namespace wlandec::capture {

// More deauthentications or disassociations than this from one transmitter
// within one second (the whole second of the capture time) are a burst.
constexpr uint32_t kBurstFrames = 10;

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
    // Frames by the second of their capture time, in time order.
    std::vector<std::pair<uint64_t, uint64_t>> per_second;
    // The seconds of more than kBurstFrames frames, the most frames in a
    // second, and the first second of a burst.
    uint64_t BurstSeconds() const;
    uint64_t Peak() const;
    bool FirstBurst(uint64_t* second) const;
  };

  // A deauthentication (deauth true) or disassociation from transmitter to
  // receiver, its reason when it shows one, at second when it has a time.
  void Add(const uint8_t* transmitter, const uint8_t* receiver, bool deauth, bool has_reason, uint16_t reason,
           bool has_time, uint64_t second);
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
  std::map<std::pair<uint64_t, uint64_t>, std::size_t> pair_index_;
  std::map<uint64_t, std::size_t> sender_index_;
};

template <class Archive>
void DeauthStats::Serialize(Archive& a) {
  auto list = [&a](auto& items, auto item) {
    uint64_t n = items.size();
    a.Count(n);
    if (Archive::kReading) items.assign(static_cast<std::size_t>(n), {});
    for (auto& v : items) item(v);
  };
  auto counts = [&a, &list](std::vector<std::pair<uint64_t, uint64_t>>& c) {
    list(c, [&a](std::pair<uint64_t, uint64_t>& e) {
      a.Int(e.first);
      a.Int(e.second);
    });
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
  list(senders_, [&a, &counts](Sender& s) {
    a.Bytes(s.address, sizeof s.address);
    a.Int(s.frames);
    counts(s.per_second);
  });
  if (Archive::kReading) Reindex();
}

}  // namespace wlandec::capture
