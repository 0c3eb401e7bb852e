#include "stats.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "stats_members.h"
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

// Merges a later collector's member into this one's by the member's rule
// (stats_members.h).
struct MergeInto {
  template <class T>
  void operator()(stats_rules::Sum, T& a, const T& b) const {
    if constexpr (std::is_arithmetic_v<T>) {
      a += b;
    } else if constexpr (stats_rules::HasMembers<T>::value) {
      T::Members(*this, a, b);
    } else {
      a.Merge(b);  // counts by code
    }
  }
  template <class T>
  void operator()(stats_rules::Key, T&, const T&) const {}
  template <class T>
  void operator()(stats_rules::FirstKnown, T& a, const T& b) const {
    if (!a.known) a = b;
  }
  template <class T>
  void operator()(stats_rules::LastKnown, T& a, const T& b) const {
    if (b.known) a = b;
  }
  template <class T>
  void operator()(stats_rules::LaterIfSet, T& a, const T& b) const {
    if (b > T{}) a = b;
  }
  template <class T>
  void operator()(stats_rules::LaterWhen rule, T& a, const T& b) const {
    if (!rule.later) return;
    if constexpr (std::is_array_v<T>) {
      std::memcpy(a, b, sizeof a);
    } else {
      a = b;
    }
  }
  template <class T>
  void operator()(stats_rules::Either, T& a, const T& b) const {
    a = static_cast<T>(a | b);
  }
  template <class T>
  void operator()(stats_rules::Most, T& a, const T& b) const {
    if (b > a) a = b;
  }
  template <class T>
  void operator()(stats_rules::Nested, T& a, const T& b) const {
    T::Members(*this, a, b);
  }
  template <class T>
  void operator()(stats_rules::UniqueUpTo rule, std::vector<T>& a, const std::vector<T>& b) const {
    for (const T& item : b) AddUnique(&a, item, rule.cap);
  }
  // The later entries in the order they were first seen there.
  template <class KeyOf, class T>
  void operator()(const stats_rules::ByAddress<KeyOf>& rule, std::vector<T>& a, const std::vector<T>& b) const {
    for (const T& later : b) {
      T* found = MergeTarget(rule.index, &a, MacKey(rule.key(later)), later);
      if (found != nullptr) T::Members(*this, *found, later);
    }
  }
  template <class T>
  void operator()(stats_rules::ByKeys, std::vector<T>& a, const std::vector<T>& b) const {
    for (const T& later : b) {
      T* found = nullptr;
      for (std::size_t i = 0; i < a.size() && found == nullptr; ++i) {
        bool same = true;
        T::Members(SameKeys{&same}, a[i], later);
        if (same) found = &a[i];
      }
      if (found == nullptr) {
        a.push_back(later);
      } else {
        T::Members(*this, *found, later);
      }
    }
  }

 private:
  struct SameKeys {
    bool* same;
    template <class T>
    void operator()(stats_rules::Key, const T& a, const T& b) const {
      *same = *same && a == b;
    }
    template <class Rule, class T>
    void operator()(const Rule&, const T&, const T&) const {}
  };
};

}  // namespace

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

void StatsCollector::Events::Merge(const Events& later) { Members(MergeInto{}, *this, later); }

bool StatsCollector::Events::any() const {
  return deauthentication.frames + disassociation.frames + authentication.requests + authentication.responses +
             association.requests + association.responses + eapol !=
         0;
}

// What the last frame set wins, as it would frame by frame; the later
// frames' access points and stations come in the order first seen there.
void StatsCollector::Merge(const StatsCollector& later) { Members(MergeInto{}, *this, later); }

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
  deauths_.Clear();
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
