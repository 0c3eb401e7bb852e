#include "exchange_stats.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "stats_parts.h"

namespace wlandec::capture {
namespace {

using stats_parts::MacKey;

// count more of key in a list kept in key order.
template <class K>
void AddCount(std::vector<std::pair<K, uint64_t>>* list, K key, uint64_t count) {
  // Frames come in time order mostly: the new key is the last one, or after it.
  if (list->empty() || list->back().first < key) {
    list->emplace_back(key, count);
    return;
  }
  auto it = std::lower_bound(list->begin(), list->end(), key,
                             [](const std::pair<K, uint64_t>& e, K k) { return e.first < k; });
  if (it != list->end() && it->first == key)
    it->second += count;
  else
    list->insert(it, {key, count});
}

}  // namespace

bool DeauthStats::Micros(uint64_t seconds, uint32_t nanoseconds, int64_t* micros) {
  // Room for the nanoseconds too, which a pcap record can make a few
  // seconds' worth.
  constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / 1000000 - 5;
  const auto s = static_cast<int64_t>(seconds);
  if (s > kMaxSeconds || s < -kMaxSeconds) return false;
  *micros = s * 1000000 + static_cast<int64_t>(nanoseconds / 1000);
  return true;
}

void DeauthStats::Sender::Settle() {
  if (sorted == times.size()) return;
  const auto middle = times.begin() + static_cast<std::ptrdiff_t>(sorted);
  std::sort(middle, times.end());
  std::inplace_merge(times.begin(), middle, times.end());
  sorted = times.size();
}

BurstSummary DeauthStats::Sender::Bursts() const {
  if (sorted != times.size()) {
    Sender in_order = *this;
    in_order.Settle();
    return in_order.Bursts();
  }
  // The most frames within a second start at a frame: for each frame, the
  // window from it, its end found by a pointer that only moves forward.
  BurstSummary b;
  const std::size_t n = times.size();
  std::size_t end = 0;        // one past the window's last frame
  std::size_t burst_end = 0;  // one past the current burst's last frame
  for (std::size_t i = 0; i < n; ++i) {
    // In order, so the difference is the distance, which 64 unsigned bits hold.
    while (end < n && static_cast<uint64_t>(times[end]) - static_cast<uint64_t>(times[i]) <
                          static_cast<uint64_t>(kBurstWindowMicros))
      ++end;
    const uint64_t in_window = end - i;
    b.peak = std::max(b.peak, in_window);
    if (in_window <= kBurstFrames) continue;
    if (b.bursts == 0) b.first_micros = times[i];
    if (i >= burst_end) ++b.bursts;
    burst_end = end;
  }
  return b;
}

DeauthStats::Pair* DeauthStats::PairOf(const uint8_t* transmitter, const uint8_t* receiver) {
  const auto [at, added] = pair_index_.Add({MacKey(transmitter), MacKey(receiver)}, pairs_.size());
  if (added) {
    pairs_.emplace_back();
    std::memcpy(pairs_.back().transmitter, transmitter, 6);
    std::memcpy(pairs_.back().receiver, receiver, 6);
  }
  return &pairs_[at];
}

DeauthStats::Sender* DeauthStats::SenderOf(const uint8_t* transmitter) {
  const auto [at, added] = sender_index_.Add(MacKey(transmitter), senders_.size());
  if (added) {
    senders_.emplace_back();
    std::memcpy(senders_.back().address, transmitter, 6);
  }
  return &senders_[at];
}

void DeauthStats::Add(const uint8_t* transmitter, const uint8_t* receiver, bool deauth, bool has_reason,
                      uint16_t reason, bool has_time, uint64_t seconds, uint32_t nanoseconds) {
  Pair& p = *PairOf(transmitter, receiver);
  ++(deauth ? p.deauthentications : p.disassociations);
  if (has_reason) AddCount(&p.reasons, reason, 1);
  Sender& s = *SenderOf(transmitter);
  ++s.frames;
  int64_t micros = 0;
  if (!has_time || !Micros(seconds, nanoseconds, &micros)) return;
  // Most come in time order: one push, no look at the list.
  if (s.sorted == s.times.size() && (s.times.empty() || micros >= s.times.back())) {
    s.times.push_back(micros);
    s.sorted = s.times.size();
    return;
  }
  s.Append(&micros, 1);
}

void DeauthStats::Sender::Append(const int64_t* more, std::size_t n) {
  if (n == 0) return;
  const bool in_order =
      sorted == times.size() && (times.empty() || more[0] >= times.back()) && std::is_sorted(more, more + n);
  times.insert(times.end(), more, more + n);
  if (in_order) {
    sorted = times.size();
    return;
  }
  // Times out of order are merged in once they are as many as those in
  // order: each is moved a bounded number of times on average, even when a
  // capture gives them all backwards or its parts come in reverse.
  if (times.size() - sorted > sorted) Settle();
}

void DeauthStats::Merge(const DeauthStats& later) {
  for (const Pair& b : later.pairs_) {
    Pair& a = *PairOf(b.transmitter, b.receiver);
    a.deauthentications += b.deauthentications;
    a.disassociations += b.disassociations;
    for (const auto& [code, frames] : b.reasons) AddCount(&a.reasons, code, frames);
  }
  for (const Sender& b : later.senders_) {
    Sender& a = *SenderOf(b.address);
    a.frames += b.frames;
    a.Append(b.times.data(), b.times.size());
  }
}

void DeauthStats::Clear() {
  pairs_.clear();
  senders_.clear();
  pair_index_.clear();
  sender_index_.clear();
}

void DeauthStats::Reindex() {
  pair_index_.clear();
  sender_index_.clear();
  for (std::size_t i = 0; i < pairs_.size(); ++i)
    pair_index_.Add({MacKey(pairs_[i].transmitter), MacKey(pairs_[i].receiver)}, i);
  for (std::size_t i = 0; i < senders_.size(); ++i) sender_index_.Add(MacKey(senders_[i].address), i);
}

}  // namespace wlandec::capture
