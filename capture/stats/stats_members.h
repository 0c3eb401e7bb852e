// Every member of the statistics, listed once: the merge of two collectors
// and the archive's writer and reader all walk these lists, so that neither
// can leave a member out.
//
// A list is a static Members(f, s...) of its struct. It calls f once per
// member, in the archive's order, with the rule by which a merge combines
// the member and the member of every object in s: f(rule, a.m) for the
// archive, f(rule, a.m, later.m) for a merge into a.
//
// To add a member: declare it in stats.h and add one line to its struct's
// list here, where its bytes should go in the archive, with its rule; say
// a station's count of null frames:
//   f(Sum{}, s.null_frames...);
// A new table of the collector is a member of StatsCollector in its list;
// a new struct of members gets a Members of its own (declared beside its
// members in stats.h) and the rule Nested, or ByKeys for a list of them.
// Integers, bools, addresses, strings, times, counters, code counts and
// lists of these need nothing more; a member of another type needs an
// overload in MergeInto (stats.cpp) and a branch in Archived::Visit
// (stats_archive.cpp), and the compiler names what is missing. The archive
// changes with any new member: raise kArchiveVersion (stats_archive.cpp).
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "stats.h"

namespace wlandec::capture {
namespace stats_rules {

// How a merge combines a member of a later collector with this one's.
struct Sum {};         // added: counts, byte totals, signal sums, code counts
struct Key {};         // what an entry is found by: kept
struct FirstKnown {};  // a time: the earlier one when it is known
struct LastKnown {};   // a time: the later one when it is known
struct LaterIfSet {};  // the later value when it is set (above zero)
struct LaterWhen {     // the later value when the later entry says so
  bool later;
};
struct Nested {};    // a struct of its own members, each by its own rule
struct Either {};    // bits or flags: set when set in one or the other
struct ByKeys {};    // entries found by their Key members, merged or appended
struct Most {};      // the larger value: the most announced
struct UniqueUpTo {  // a list of each item once, in the order seen
  std::size_t cap;
};
// Entries by address: the later ones merged into this one's of the same
// address, the new ones appended; key gives an entry's address.
template <class KeyOf>
struct ByAddress {
  AddressIndex* index;
  KeyOf key;
};
template <class KeyOf>
ByAddress<KeyOf> ByAddressOf(AddressIndex* index, KeyOf key) {
  return ByAddress<KeyOf>{index, key};
}

// Whether T is a struct of listed members (else a value or a list).
template <class T, class = void>
struct HasMembers : std::false_type {};
template <class T>
struct HasMembers<T, std::void_t<decltype(T::Members(0, std::declval<T&>()))>> : std::true_type {};

// The later of the objects visited (the only one when there is one), and
// the first (the one merged into).
template <class... S>
auto& Later(S&... s) {
  return std::get<sizeof...(S) - 1>(std::tie(s...));
}
template <class S, class... Rest>
S& First(S& s, Rest&...) {
  return s;
}

}  // namespace stats_rules

template <class F, class... S>
void StatsCollector::Counter::Members(F&& f, S&... s) {
  using namespace stats_rules;
  f(Sum{}, s.frames...);
  f(Sum{}, s.bytes...);
}

// A time is merged whole (FirstKnown, LastKnown); these rules are not used.
template <class F, class... S>
void StatsCollector::Time::Members(F&& f, S&... s) {
  using namespace stats_rules;
  f(Key{}, s.seconds...);
  f(Key{}, s.nanoseconds...);
  f(Key{}, s.known...);
}

template <class F, class... S>
void StatsCollector::Events::Members(F&& f, S&... s) {
  using namespace stats_rules;
  f(Sum{}, s.deauthentication.frames...);
  f(Sum{}, s.deauthentication.reasons...);
  f(Sum{}, s.disassociation.frames...);
  f(Sum{}, s.disassociation.reasons...);
  f(Sum{}, s.authentication.requests...);
  f(Sum{}, s.authentication.responses...);
  f(Sum{}, s.authentication.statuses...);
  f(Sum{}, s.association.requests...);
  f(Sum{}, s.association.responses...);
  f(Sum{}, s.association.statuses...);
  f(Sum{}, s.eapol...);
}

template <class F, class... S>
void StatsCollector::SsidSeen::Members(F&& f, S&... s) {
  using namespace stats_rules;
  f(Key{}, s.element...);
  f(Key{}, s.bytes...);
  f(Key{}, s.library...);
}

template <class F, class... S>
void StatsCollector::RadioSeen::Members(F&& f, S&... s) {
  using namespace stats_rules;
  const auto& later = Later(s...);
  // The channel and frequency of the last frame captured with one.
  f(LaterWhen{later.channel != 0}, s.frequency...);
  f(LaterIfSet{}, s.channel...);
  f(Sum{}, s.announcements...);
  f(Most{}, s.generation...);
  f(Most{}, s.streams...);
  f(Most{}, s.width...);
  f(Sum{}, s.signals...);
}

template <class F, class... S>
void StatsCollector::AccessPoint::Members(F&& f, S&... s) {
  using namespace stats_rules;
  const auto& later = Later(s...);
  // What the last beacon or probe response showed.
  const bool announced = later.beacons + later.probe_responses > 0;
  f(Key{}, s.bssid...);
  f(LaterIfSet{}, s.kind...);
  f(UniqueUpTo{kSsidsPerAp}, s.ssids...);
  f(LaterIfSet{}, s.channel...);
  f(LaterWhen{announced}, s.security_type...);
  f(LaterWhen{announced}, s.privacy...);
  f(Sum{}, s.beacons...);
  f(Sum{}, s.probe_responses...);
  f(Sum{}, s.signal_sum...);
  f(Sum{}, s.signal_count...);
  f(FirstKnown{}, s.first...);
  f(LastKnown{}, s.last...);
  f(Nested{}, s.events...);
  // Security: the last beacon's or probe response's that carried a label.
  f(LaterWhen{later.security.label != SecurityLabel::kNone}, s.security...);
  f(Nested{}, s.radio...);
}

template <class F, class... S>
void StatsCollector::Station::Members(F&& f, S&... s) {
  using namespace stats_rules;
  const auto& later = Later(s...);
  f(Key{}, s.address...);
  f(LaterWhen{later.has_bssid}, s.bssid...);
  f(LaterIfSet{}, s.has_bssid...);
  f(Sum{}, s.tx_frames...);
  f(Sum{}, s.tx_bytes...);
  f(Sum{}, s.rx_frames...);
  f(Sum{}, s.rx_bytes...);
  f(Sum{}, s.retries...);
  f(FirstKnown{}, s.first...);
  f(LastKnown{}, s.last...);
  f(Nested{}, s.events...);
  f(UniqueUpTo{kProbedSsidsPerStation}, s.probed...);
  // Security: what its last (re)association request chose.
  f(LaterWhen{later.associated != SecurityLabel::kNone}, s.associated...);
  // Its handshake (exchange_stats.h).
  f(Nested{}, s.handshake...);
  f(Nested{}, s.radio...);
}

// A frame's security facts (security_facts.h), archived field by field; a
// merge takes them whole (LaterWhen), so these rules are not used.
template <class F, class... S>
void SecurityFactsMembers(F&& f, S&... s) {
  using namespace stats_rules;
  f(Key{}, s.label...);
  f(Key{}, s.pmf...);
  f(Key{}, s.elements...);
  f(Key{}, s.rsnxe...);
  f(Key{}, s.wps...);
  f(Key{}, s.wps_state...);
  f(Key{}, s.has_group_cipher...);
  f(Key{}, s.has_group_mgmt_cipher...);
  f(Key{}, s.has_rsn_capabilities...);
  f(Key{}, s.more...);
  f(Key{}, s.rsn_capabilities...);
  f(Key{}, s.group_cipher...);
  f(Key{}, s.group_mgmt_cipher...);
  f(Key{}, s.pairwise_count...);
  f(Key{}, s.akm_count...);
  f(Key{}, s.pairwise...);
  f(Key{}, s.akm...);
}

template <class F, class... S>
void StatsCollector::Link::Members(F&& f, S&... s) {
  using namespace stats_rules;
  f(Key{}, s.linktype...);
  f(Key{}, s.skipped...);
  f(Sum{}, s.frames...);
}

template <class F, class... S>
void StatsCollector::Members(F&& f, S&... s) {
  using namespace stats_rules;
  StatsCollector& into = First(s...);
  f(Sum{}, s.total_...);
  f(Sum{}, s.damaged_...);
  f(Sum{}, s.undecoded_...);
  f(ByKeys{}, s.links_...);
  for (int type = 0; type < 4; ++type) {
    f(Sum{}, s.by_type_[type]...);
    for (int subtype = 0; subtype < 16; ++subtype) f(Sum{}, s.by_subtype_[type][subtype]...);
  }
  f(Sum{}, s.unicast_...);
  f(Sum{}, s.multicast_...);
  f(Sum{}, s.broadcast_...);
  f(Sum{}, s.no_destination_class_...);
  f(Sum{}, s.retries_...);
  f(Sum{}, s.fcs_errors_...);
  f(ByAddressOf(&into.ap_index_, [](const AccessPoint& ap) { return ap.bssid; }), s.aps_...);
  f(ByAddressOf(&into.station_index_, [](const Station& st) { return st.address; }), s.stations_...);
  // Who deauthenticates whom: a table that merges and archives itself
  // (exchange_stats.h).
  f(Sum{}, s.deauths_...);
}

template <class F, class... S>
void Handshake::Members(F&& f, S&... s) {
  using namespace stats_rules;
  f(Either{}, s.messages...);
  f(Either{}, s.pmkid...);
}

}  // namespace wlandec::capture
