#include "stats.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "capture_headers.h"
#include "stats_parts.h"
#include "text_format.h"

namespace wlandec::capture {
namespace {

using stats_parts::MacKey;

bool IsIndividual(const uint8_t* mac) { return (mac[0] & 1) == 0 && MacKey(mac) != 0; }

bool SameMac(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 6) == 0; }

// The library writes fixed texts in place of some SSIDs: "wildcard SSID"
// for a zero-length one, which a host lists as hidden.
std::string_view SsidOf(const FrameSummary& f) {
  const std::string_view s(reinterpret_cast<const char*>(f.ssid), SsidLength(f.ssid, sizeof f.ssid));
  return s == "wildcard SSID" ? std::string_view() : s;
}

std::string_view FactsSsid(const FrameFacts& x) {
  return x.has_ssid ? std::string_view(reinterpret_cast<const char*>(x.ssid), x.ssid_length) : std::string_view();
}

// When an entry was first and last seen: frames without a time (pcapng
// simple packet blocks) leave both as they are. Templates over the
// collector's Time.
template <class Time>
void SeenAt(const FrameSummary& f, Time* first, Time* last) {
  if (!f.has_time) return;
  if (!first->known) *first = {f.seconds, f.nanoseconds, true};
  *last = {f.seconds, f.nanoseconds, true};
}

// The entry of mac, made when there is none.
template <class T>
T* Entry(AddressIndex* index, std::vector<T>* list, const uint8_t* mac, bool* created) {
  const auto [position, added] = index->Add(MacKey(mac), list->size());
  *created = added;
  if (added) list->emplace_back();
  return &(*list)[position];
}

// What kind of network a beacon or probe response's capability field
// announces: ESS, IBSS, or neither, as a mesh station's do (9.4.1.4).
int KindOfCapability(uint16_t capability) {
  if ((capability & kCapabilityEss) != 0) return 1;
  if ((capability & kCapabilityIbss) != 0) return 3;
  return 2;
}

}  // namespace

void StatsCollector::AddLink(int linktype, bool skipped, uint64_t bytes) {
  for (Link& l : links_) {
    if (l.linktype == linktype && l.skipped == skipped) {
      l.frames.Add(bytes);
      return;
    }
  }
  Counter one;
  one.Add(bytes);
  links_.push_back({linktype, skipped, one});
}

void StatsCollector::Add(const FrameSummary& f) {
  total_.Add(f.original);
  // One frame's figures go in field by field: a Counter made for them and
  // added whole was read back across its two stores, which no store
  // forwards (three in a hundred of stats -j1).
  AddLink(f.linktype, f.skipped, f.original);
  if (f.skipped) return;
  if (f.damaged) {
    damaged_.Add(f.original);
    return;
  }
  const uint32_t code = f.type_subtype_code >> 16;
  if ((code & 0x8000) == 0) {
    // The library did not get as far as frame control (a --kind it does not know).
    undecoded_.Add(f.original);
    return;
  }
  const auto type = static_cast<int>((code >> 8) & 0x3);
  const auto subtype = static_cast<int>(code & 0xF);
  by_type_[type].Add(f.original);
  by_subtype_[type][subtype].Add(f.original);
  if (f.unicast != 0)
    unicast_.Add(f.original);
  else if (f.multicast != 0)
    multicast_.Add(f.original);
  else if (f.broadcast != 0)
    broadcast_.Add(f.original);
  else
    no_destination_class_.Add(f.original);
  if (f.retry != 0) retries_.Add(f.original);
  if (f.fcs_status != 0) {
    fcs_errors_.Add(f.original);
    return;
  }
  if (type == 0 && (subtype == 8 || subtype == 5)) AddAccessPoint(f, subtype);
  // A data frame's BSSID is its network's, whether or not the capture holds
  // a beacon of it: so the access point is not taken for a station.
  const FrameFacts& x = f.facts;
  if (x.has_frame_control && x.kind == FrameKind::kData && x.has_bssid && IsIndividual(x.bssid)) ApAt(x.bssid, f);
  AddStations(f);
  AddEvents(f);
  AddAssociationSecurity(f);
}

StatsCollector::AccessPoint* StatsCollector::ApAt(const uint8_t* bssid, const FrameSummary& f) {
  bool created = false;
  AccessPoint* ap = Entry(&ap_index_, &aps_, bssid, &created);
  if (created) std::memcpy(ap->bssid, bssid, 6);
  SeenAt(f, &ap->first, &ap->last);
  return ap;
}

StatsCollector::Station* StatsCollector::StationAt(const uint8_t* address, const FrameSummary& f) {
  bool created = false;
  Station* s = Entry(&station_index_, &stations_, address, &created);
  if (created) std::memcpy(s->address, address, 6);
  SeenAt(f, &s->first, &s->last);
  return s;
}

void StatsCollector::AddAccessPoint(const FrameSummary& f, int subtype) {
  const FrameFacts& x = f.facts;
  const int kind = x.has_capability ? KindOfCapability(x.capability) : 0;
  // A mesh station names itself by its own address; some older mesh
  // beacons leave the BSSID field zero.
  const bool mesh_by_ta = kind == 2 && x.has_ta && IsIndividual(x.ta);
  const uint8_t* bssid = mesh_by_ta ? x.ta : x.bssid;
  if ((!mesh_by_ta && !x.has_bssid) || !IsIndividual(bssid)) return;
  AccessPoint& ap = *ApAt(bssid, f);
  if (kind != 0) ap.kind = static_cast<NetworkKind>(kind);
  const std::string_view library = SsidOf(f);
  const std::string_view bytes = FactsSsid(x);
  // Found without a copy in the common case, a beacon of an SSID listed.
  const auto listed = std::find_if(ap.ssids.begin(), ap.ssids.end(), [&](const SsidSeen& s) {
    return s.element == x.has_ssid && s.bytes == bytes && s.library == library;
  });
  if (listed == ap.ssids.end() && ap.ssids.size() < kSsidsPerAp)
    ap.ssids.push_back(SsidSeen{x.has_ssid, std::string(bytes), std::string(library)});
  int32_t channel = f.ds_channel;
  if (channel <= 0 && f.has_channel) channel = FrequencyChannel(static_cast<uint32_t>(f.capture_frequency));
  if (channel > 0) ap.channel = channel;
  // The text of the last one seen is made once, when the list is written.
  ap.security_type = f.security_type;
  ap.privacy = f.privacy;
  if (x.Security().label != SecurityLabel::kNone) ap.security = x.security;
  if (subtype == 8)
    ++ap.beacons;
  else
    ++ap.probe_responses;
  if (f.has_signal) {
    ap.signal_sum += f.signal_dbm;
    ++ap.signal_count;
  }
  AddRadio(f, subtype, &ap.radio, nullptr);
}

void StatsCollector::AddStations(const FrameSummary& f) {
  const FrameFacts& x = f.facts;
  // A DMG beacon's one address is its sender's.
  if (!x.has_frame_control || x.kind == FrameKind::kExtension) return;
  // Beacons and probes name a network, not the one a station belongs to.
  const bool names_bssid =
      x.has_bssid && IsIndividual(x.bssid) &&
      !(x.kind == FrameKind::kManagement &&
        (x.subtype == mgmt::kBeacon || x.subtype == mgmt::kProbeRequest || x.subtype == mgmt::kProbeResponse));
  auto note_bssid = [&](Station* s) {
    if (names_bssid && !SameMac(x.bssid, s->address)) {
      std::memcpy(s->bssid, x.bssid, 6);
      s->has_bssid = true;
    }
  };
  if (x.has_ta && IsIndividual(x.ta)) {
    Station* s = StationAt(x.ta, f);
    ++s->tx_frames;
    s->tx_bytes += f.original;
    if (x.retry()) ++s->retries;
    note_bssid(s);
    AddRadio(f, x.kind == FrameKind::kManagement ? x.subtype : -1, nullptr, &s->radio);
  }
  if (x.has_ra && IsIndividual(x.ra)) {
    Station* s = StationAt(x.ra, f);
    ++s->rx_frames;
    s->rx_bytes += f.original;
    note_bssid(s);
  }
}

void StatsCollector::AddEvents(const FrameSummary& f) {
  const FrameFacts& x = f.facts;
  if (!x.has_frame_control) return;
  bool event = x.eapol;
  if (x.kind == FrameKind::kManagement) {
    switch (x.subtype) {
      case mgmt::kAssociationRequest:
      case mgmt::kAssociationResponse:
      case mgmt::kReassociationRequest:
      case mgmt::kReassociationResponse:
      case mgmt::kDisassociation:
      case mgmt::kAuthentication:
      case mgmt::kDeauthentication: event = true; break;
      case mgmt::kProbeRequest:
        // The SSIDs a station looks for; a wildcard one looks for any.
        if (x.has_ssid && x.ssid_length > 0 && x.has_ta && IsIndividual(x.ta)) {
          // AddStations made its entry.
          const std::size_t at = station_index_.Find(MacKey(x.ta));
          if (at == AddressIndex::kNone) return;
          Station& s = stations_[at];
          const std::string_view ssid = FactsSsid(x);
          if (s.probed.size() < kProbedSsidsPerStation &&
              std::find(s.probed.begin(), s.probed.end(), ssid) == s.probed.end())
            s.probed.emplace_back(ssid);
        }
        return;
      default: break;
    }
  }
  if (!event) return;
  if (x.kind == FrameKind::kManagement &&
      (x.subtype == mgmt::kDeauthentication || x.subtype == mgmt::kDisassociation) && x.has_ta && x.has_ra)
    deauths_.Add(x.ta, x.ra, x.subtype == mgmt::kDeauthentication, x.has_reason, x.reason, f.has_time, f.seconds,
                 f.nanoseconds);
  const bool ap_bssid = x.has_bssid && IsIndividual(x.bssid);
  const bool from_ap = ap_bssid && x.has_ta && SameMac(x.ta, x.bssid);
  auto add = [&](Events* e) {
    if (x.eapol) {
      ++e->eapol;
      return;
    }
    switch (x.subtype) {
      case mgmt::kDeauthentication:
      case mgmt::kDisassociation: {
        Notices& n = x.subtype == mgmt::kDeauthentication ? e->deauthentication : e->disassociation;
        ++n.frames;
        if (x.has_reason) n.reasons.Add(x.reason, 1);
        return;
      }
      case mgmt::kAuthentication:
      case mgmt::kAssociationResponse:
      case mgmt::kReassociationResponse: {
        Exchange& ex = x.subtype == mgmt::kAuthentication ? e->authentication : e->association;
        if (x.subtype == mgmt::kAuthentication && !from_ap) {
          ++ex.requests;
          return;
        }
        ++ex.responses;
        if (x.has_status) ex.statuses.Add(x.status, 1);
        return;
      }
      default:  // association and reassociation requests
        ++e->association.requests;
        return;
    }
  };
  // The station's side of the exchange: the address of the two that is not
  // the BSSID.
  const uint8_t* station = nullptr;
  if (x.has_ta && IsIndividual(x.ta) && !(x.has_bssid && SameMac(x.ta, x.bssid)))
    station = x.ta;
  else if (x.has_ra && IsIndividual(x.ra) && !(x.has_bssid && SameMac(x.ra, x.bssid)))
    station = x.ra;
  if (station != nullptr) {
    const std::size_t at = station_index_.Find(MacKey(station));
    if (at != AddressIndex::kNone) {
      add(&stations_[at].events);
      if (x.eapol) stations_[at].handshake.Add(x.handshake);
    }
  }
  if (ap_bssid) add(&ApAt(x.bssid, f)->events);
}

// The security a station joined with: its (re)association request's.
void StatsCollector::AddAssociationSecurity(const FrameSummary& f) {
  const FrameFacts& x = f.facts;
  if (x.Security().label == SecurityLabel::kNone || x.kind != FrameKind::kManagement ||
      (x.subtype != mgmt::kAssociationRequest && x.subtype != mgmt::kReassociationRequest))
    return;
  if (!x.has_ta || !IsIndividual(x.ta)) return;
  const std::size_t at = station_index_.Find(MacKey(x.ta));
  if (at != AddressIndex::kNone) stations_[at].associated = x.security.label;  // has_security, above
}

}  // namespace wlandec::capture
