#include "exchange_stats.h"

#include <algorithm>
#include <cstring>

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

uint64_t DeauthStats::Sender::BurstSeconds() const {
  return static_cast<uint64_t>(
      std::count_if(per_second.begin(), per_second.end(),
                    [](const std::pair<uint64_t, uint64_t>& s) { return s.second > kBurstFrames; }));
}

uint64_t DeauthStats::Sender::Peak() const {
  uint64_t peak = 0;
  for (const auto& s : per_second) peak = std::max(peak, s.second);
  return peak;
}

bool DeauthStats::Sender::FirstBurst(uint64_t* second) const {
  for (const auto& s : per_second) {
    if (s.second > kBurstFrames) {
      *second = s.first;
      return true;
    }
  }
  return false;
}

DeauthStats::Pair* DeauthStats::PairOf(const uint8_t* transmitter, const uint8_t* receiver) {
  const auto [it, added] = pair_index_.try_emplace({MacKey(transmitter), MacKey(receiver)}, pairs_.size());
  if (added) {
    pairs_.emplace_back();
    std::memcpy(pairs_.back().transmitter, transmitter, 6);
    std::memcpy(pairs_.back().receiver, receiver, 6);
  }
  return &pairs_[it->second];
}

DeauthStats::Sender* DeauthStats::SenderOf(const uint8_t* transmitter) {
  const auto [it, added] = sender_index_.try_emplace(MacKey(transmitter), senders_.size());
  if (added) {
    senders_.emplace_back();
    std::memcpy(senders_.back().address, transmitter, 6);
  }
  return &senders_[it->second];
}

void DeauthStats::Add(const uint8_t* transmitter, const uint8_t* receiver, bool deauth, bool has_reason,
                      uint16_t reason, bool has_time, uint64_t second) {
  Pair& p = *PairOf(transmitter, receiver);
  ++(deauth ? p.deauthentications : p.disassociations);
  if (has_reason) AddCount(&p.reasons, reason, 1);
  Sender& s = *SenderOf(transmitter);
  ++s.frames;
  if (has_time) AddCount(&s.per_second, second, 1);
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
    for (const auto& [second, frames] : b.per_second) AddCount(&a.per_second, second, frames);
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
    pair_index_.emplace(std::make_pair(MacKey(pairs_[i].transmitter), MacKey(pairs_[i].receiver)), i);
  for (std::size_t i = 0; i < senders_.size(); ++i) sender_index_.emplace(MacKey(senders_[i].address), i);
}

}  // namespace wlandec::capture
