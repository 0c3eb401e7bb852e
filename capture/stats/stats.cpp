#include "stats.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "stats_parts.h"

namespace wlandec::capture {
namespace {

using stats_parts::MacKey;

template <class Time>
void MergeSeen(const Time& later_first, const Time& later_last, Time* first, Time* last) {
  if (!first->known) *first = later_first;
  if (later_last.known) *last = later_last;
}

// A list holds each item once, in the order first seen, up to its cap:
// merged lists give what the frames one by one give, since the items a
// later list adds are among its first cap ones.
template <class T, class V>
void AddUnique(std::vector<T>* list, const V& item, std::size_t cap) {
  if (list->size() < cap && std::find(list->begin(), list->end(), item) == list->end()) list->emplace_back(item);
}

// The entry of key, to merge item into; null when there was none and item
// was appended as a new one.
template <class T>
T* MergeTarget(AddressIndex* index, std::vector<T>* list, uint64_t key, const T& item) {
  const auto [position, added] = index->Add(key, list->size());
  if (!added) return &(*list)[position];
  list->push_back(item);
  return nullptr;
}

}  // namespace

std::size_t AddressIndex::Find(uint64_t key) const {
  for (const Recent& r : recent_)
    if (r.key == key) return r.position;
  const auto it = map_.find(key);
  return it == map_.end() ? kNone : it->second;
}

std::pair<std::size_t, bool> AddressIndex::Add(uint64_t key, std::size_t position) {
  for (const Recent& r : recent_)
    if (r.key == key) return {r.position, false};
  // try_emplace, unlike emplace, builds no node for a key already there.
  const auto [it, added] = map_.try_emplace(key, position);
  Remember(key, it->second);
  return {it->second, added};
}

void AddressIndex::Remember(uint64_t key, std::size_t position) {
  recent_[next_] = {key, position};
  next_ = (next_ + 1) % (sizeof recent_ / sizeof recent_[0]);
}

void AddressIndex::clear() {
  map_.clear();
  for (Recent& r : recent_) r = Recent{};
  next_ = 0;
}

void StatsCollector::CodeCounts::Add(uint16_t code, uint64_t frames) {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), code,
                             [](const std::pair<uint16_t, uint64_t>& e, uint16_t c) { return e.first < c; });
  if (it != entries_.end() && it->first == code)
    it->second += frames;
  else
    entries_.insert(it, {code, frames});
}

void StatsCollector::CodeCounts::Merge(const CodeCounts& later) {
  for (const auto& [code, frames] : later.entries_) Add(code, frames);
}

void StatsCollector::Events::Merge(const Events& later) {
  for (auto [a, b] :
       {std::pair{&deauthentication, &later.deauthentication}, std::pair{&disassociation, &later.disassociation}}) {
    a->frames += b->frames;
    a->reasons.Merge(b->reasons);
  }
  for (auto [a, b] : {std::pair{&authentication, &later.authentication}, std::pair{&association, &later.association}}) {
    a->requests += b->requests;
    a->responses += b->responses;
    a->statuses.Merge(b->statuses);
  }
  eapol += later.eapol;
}

bool StatsCollector::Events::any() const {
  return deauthentication.frames + disassociation.frames + authentication.requests + authentication.responses +
             association.requests + association.responses + eapol !=
         0;
}

void StatsCollector::Merge(const StatsCollector& later) {
  total_.Add(later.total_);
  for (const Link& l : later.links_) AddLink(l.linktype, l.skipped, l.frames);
  damaged_.Add(later.damaged_);
  undecoded_.Add(later.undecoded_);
  for (int type = 0; type < 4; ++type) {
    by_type_[type].Add(later.by_type_[type]);
    for (int subtype = 0; subtype < 16; ++subtype) by_subtype_[type][subtype].Add(later.by_subtype_[type][subtype]);
  }
  unicast_.Add(later.unicast_);
  multicast_.Add(later.multicast_);
  broadcast_.Add(later.broadcast_);
  no_destination_class_.Add(later.no_destination_class_);
  retries_.Add(later.retries_);
  fcs_errors_.Add(later.fcs_errors_);
  // The later frames' access points and stations, in the order they were
  // first seen there; what the last frame set wins, as it would frame by frame.
  for (const AccessPoint& b : later.aps_) {
    AccessPoint* found = MergeTarget(&ap_index_, &aps_, MacKey(b.bssid), b);
    if (found == nullptr) continue;
    AccessPoint& a = *found;
    for (const SsidSeen& ssid : b.ssids) AddUnique(&a.ssids, ssid, kSsidsPerAp);
    if (b.channel > 0) a.channel = b.channel;
    if (b.kind != NetworkKind::kUnknown) a.kind = b.kind;
    if (b.beacons + b.probe_responses > 0) {
      a.security_type = b.security_type;
      a.privacy = b.privacy;
    }
    a.beacons += b.beacons;
    a.probe_responses += b.probe_responses;
    a.signal_sum += b.signal_sum;
    a.signal_count += b.signal_count;
    MergeSeen(b.first, b.last, &a.first, &a.last);
    a.events.Merge(b.events);
    a.radio.Merge(b.radio);
  }
  for (const Station& b : later.stations_) {
    Station* found = MergeTarget(&station_index_, &stations_, MacKey(b.address), b);
    if (found == nullptr) continue;
    Station& a = *found;
    a.tx_frames += b.tx_frames;
    a.tx_bytes += b.tx_bytes;
    a.rx_frames += b.rx_frames;
    a.rx_bytes += b.rx_bytes;
    a.retries += b.retries;
    if (b.has_bssid) {
      std::memcpy(a.bssid, b.bssid, sizeof a.bssid);
      a.has_bssid = true;
    }
    MergeSeen(b.first, b.last, &a.first, &a.last);
    a.events.Merge(b.events);
    for (const std::string& ssid : b.probed) AddUnique(&a.probed, ssid, kProbedSsidsPerStation);
    a.radio.Merge(b.radio);
  }
}

void StatsCollector::Clear() {
  total_ = damaged_ = undecoded_ = Counter{};
  links_.clear();
  for (int type = 0; type < 4; ++type) {
    by_type_[type] = Counter{};
    for (Counter& c : by_subtype_[type]) c = Counter{};
  }
  unicast_ = multicast_ = broadcast_ = no_destination_class_ = retries_ = fcs_errors_ = Counter{};
  ap_index_.clear();
  aps_.clear();
  station_index_.clear();
  stations_.clear();
}

std::vector<const StatsCollector::Station*> StatsCollector::Stations() const {
  std::vector<const Station*> list;
  for (const Station& s : stations_)
    if (ap_index_.Find(MacKey(s.address)) == AddressIndex::kNone) list.push_back(&s);
  std::stable_sort(list.begin(), list.end(), [](const Station* a, const Station* b) {
    return a->tx_frames + a->rx_frames > b->tx_frames + b->rx_frames;
  });
  return list;
}

}  // namespace wlandec::capture
