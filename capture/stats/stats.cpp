#include "stats.h"

#include "capture_reader.h"
#include "json_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "capture_headers.h"
#include "csv_format.h"
#include "format_characters.h"
#include "text_format.h"

namespace wlandec_tool {
namespace {

const char* const kTypeNames[4] = {"Management", "Control", "Data", "Reserved"};

uint64_t MacKey(const uint8_t* mac) {
  uint64_t k = 0;
  for (int i = 0; i < 6; ++i) k = (k << 8) | mac[i];
  return k;
}

bool IsIndividual(const uint8_t* mac) { return (mac[0] & 1) == 0 && MacKey(mac) != 0; }

bool SameMac(const uint8_t* a, const uint8_t* b) { return std::memcmp(a, b, 6) == 0; }

std::string MacText(const uint8_t* mac) {
  std::string s;
  AppendMac(&s, mac);
  return s;
}

// The library writes fixed texts in place of some SSIDs: "wildcard SSID"
// for a zero-length one, which a host lists as hidden.
std::string_view SsidOf(const FrameSummary& f) {
  const std::string_view s(reinterpret_cast<const char*>(f.ssid), SsidLength(f.ssid, sizeof f.ssid));
  return s == "wildcard SSID" ? std::string_view() : s;
}

std::string_view FactsSsid(const FrameFacts& x) {
  return x.has_ssid ? std::string_view(reinterpret_cast<const char*>(x.ssid), x.ssid_length) : std::string_view();
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string SecurityText(int32_t type, int32_t privacy) {
  switch (type) {
    case 0: return privacy != 0 ? "WEP/WPA" : "open";
    case 1: return "RSN";
    case 2: return "WPA2";
    case 9: return "WAPI-cert";
    case 10: return "WAPI-PSK";
    default: return "type " + std::to_string(type);
  }
}

std::string SsidText(const std::string& bytes) {
  std::string out;
  AppendSsidText(&out, Bytes(bytes), bytes.size());
  return out;
}

// Table text of bytes from a frame or a file: printable ASCII and UTF-8
// characters as they are, every other byte as \xHH; and, since a terminal
// acts on them, the C1 controls (U+0080-U+009F) and the format characters
// (Cf: bidirectional overrides and isolates, zero-width spaces ...), which
// could make one text show as another or hide in it, as their bytes too.
// The backslash is \\, and inside quotes " is \", so that a text reads
// back unambiguously.
void AppendTableText(std::string* out, const uint8_t* p, std::size_t n, bool quoted) {
  auto hex = [out](uint8_t b) {
    out->append("\\x");
    out->push_back(detail::kHexDigits[b >> 4]);
    out->push_back(detail::kHexDigits[b & 0xF]);
  };
  std::size_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    if (b >= 0x20 && b <= 0x7E) {
      if (b == '\\' || (quoted && b == '"')) out->push_back('\\');
      out->push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const std::size_t len = b >= 0x80 ? detail::Utf8XmlCharLength(p + i, n - i) : 0;
    const bool c1 = len == 2 && b == 0xC2 && p[i + 1] < 0xA0;
    const bool format = len != 0 && FormatCharacterLength(p + i, len) == len;
    if (len != 0 && !c1 && !format) {
      out->append(reinterpret_cast<const char*>(p + i), len);
      i += len;
      continue;
    }
    const std::size_t end = i + (len != 0 ? len : 1);
    for (; i < end; ++i) hex(p[i]);
  }
}

// A file's name as the table shows it: by the rule of its other texts.
std::string FileText(const std::string& name) {
  std::string out;
  AppendTableText(&out, Bytes(name), name.size(), false);
  return out;
}

std::string QuotedSsid(const std::string& bytes) {
  std::string out = "\"";
  AppendTableText(&out, Bytes(bytes), bytes.size(), true);
  out.push_back('"');
  return out;
}

// A table's manufacturer column: cut at a character boundary to its width.
std::string ManufacturerCell(std::string_view name, std::size_t width) {
  std::string out;
  AppendTableText(&out, reinterpret_cast<const uint8_t*>(name.data()), name.size(), false);
  if (out.empty()) return "-";
  if (out.size() > width) {
    std::size_t cut = width;
    while (cut > 0 && (static_cast<uint8_t>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

// 9999-12-31 23:59:59 UTC: the last second a four-digit year shows.
constexpr uint64_t kLastFourDigitYearSecond = 253402300799u;

// UTC to the millisecond; a time beyond the year 9999 as the seconds since
// the epoch (with milliseconds), which no calendar text of the table's
// width holds.
std::string UtcText(uint64_t seconds, uint32_t nanoseconds) {
  char buf[96];
  const unsigned milliseconds = (nanoseconds % 1000000000u) / 1000000u;
  // Before 1970 (two's complement) as beyond 9999: the seconds, signed.
  if (seconds > kLastFourDigitYearSecond) {
    std::string text;
    AppendTime(&text, static_cast<int64_t>(seconds), nanoseconds);
    return text.substr(0, text.size() - 6);
  }
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return "?";
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03u", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, milliseconds);
  return buf;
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

template <class Time>
void MergeSeen(const Time& later_first, const Time& later_last, Time* first, Time* last) {
  if (!first->known) *first = later_first;
  if (later_last.known) *last = later_last;
}

template <class Time>
std::string SeenText(const Time& t) {
  return t.known ? UtcText(t.seconds, t.nanoseconds) : "-";
}

template <class Time>
void SeenJson(JsonWriter* w, const char* key, const Time& t) {
  if (t.known)
    w->Key(key).Time(t.seconds, t.nanoseconds);
  else
    w->Key(key).Null();
}

void Appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string* out, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  if (n > 0) out->append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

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

// The entry of mac, made when there is none.
template <class T>
T* Entry(AddressIndex* index, std::vector<T>* list, const uint8_t* mac, bool* created) {
  const auto [position, added] = index->Add(MacKey(mac), list->size());
  *created = added;
  if (added) list->emplace_back();
  return &(*list)[position];
}

const char* KindText(int kind) {
  static const char* const kNames[] = {nullptr, "ap", "mesh", "ibss"};
  return kNames[kind];
}

// What kind of network a beacon or probe response's capability field
// announces: ESS, IBSS, or neither, as a mesh station's do (9.4.1.4).
int KindOfCapability(uint16_t capability) {
  if ((capability & kCapabilityEss) != 0) return 1;
  if ((capability & kCapabilityIbss) != 0) return 3;
  return 2;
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

void StatsCollector::AddLink(int linktype, bool skipped, const Counter& frames) {
  for (Link& l : links_) {
    if (l.linktype == linktype && l.skipped == skipped) {
      l.frames.Add(frames);
      return;
    }
  }
  links_.push_back({linktype, skipped, frames});
}

void StatsCollector::Add(const FrameSummary& f) {
  total_.Add(f.original);
  Counter one;
  one.Add(f.original);
  AddLink(f.linktype, f.skipped, one);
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
  if (subtype == 8)
    ++ap.beacons;
  else
    ++ap.probe_responses;
  if (f.has_signal) {
    ap.signal_sum += f.signal_dbm;
    ++ap.signal_count;
  }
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
    if (at != AddressIndex::kNone) add(&stations_[at].events);
  }
  if (ap_bssid) add(&ApAt(x.bssid, f)->events);
}

std::string StatsCollector::SecurityOf(const AccessPoint& ap) {
  return ap.beacons + ap.probe_responses > 0 ? SecurityText(ap.security_type, ap.privacy) : std::string();
}

std::string StatsCollector::KindOf(const AccessPoint& ap) {
  const int kind = static_cast<int>(ap.kind);
  return kind != 0 ? KindText(kind) : std::string();
}

// Stations without the access points themselves, busiest first.
std::vector<const StatsCollector::Station*> StatsCollector::Stations() const {
  std::vector<const Station*> list;
  for (const Station& s : stations_)
    if (ap_index_.Find(MacKey(s.address)) == AddressIndex::kNone) list.push_back(&s);
  std::stable_sort(list.begin(), list.end(), [](const Station* a, const Station* b) {
    return a->tx_frames + a->rx_frames > b->tx_frames + b->rx_frames;
  });
  return list;
}

namespace {

// The SSID an access point is listed by: the first one with a text, else
// the first one seen; null when it showed none.
template <class Seen>
const Seen* PrimaryOf(const std::vector<Seen>& ssids) {
  for (const Seen& s : ssids)
    if (!s.library.empty()) return &s;
  return ssids.empty() ? nullptr : &ssids.front();
}

template <class Ap>
std::string SsidCell(const Ap& ap) {
  std::string cell;
  for (const auto& s : ap.ssids) {
    if (!cell.empty()) cell += ", ";
    if (s.element)
      cell += s.bytes.empty() ? "(hidden)" : QuotedSsid(s.bytes);
    else
      cell += s.library.empty() ? "(none)" : QuotedSsid(s.library);
  }
  return cell;
}

// Frames by code, each pair as code, times, frames, the pairs apart by between.
template <class Counts>
std::string JoinCodes(const Counts& counts, const char* between, const char* times) {
  std::string out;
  for (const auto& [code, frames] : counts.entries()) {
    if (!out.empty()) out += between;
    out += std::to_string(code) + times + std::to_string(frames);
  }
  return out;
}

// "7 x3, 3 x1": the table's form.
template <class Counts>
std::string CodesText(const Counts& counts) {
  return JoinCodes(counts, ", ", " x");
}

// "3:1 7:3": the CSV form.
template <class Counts>
std::string CodesField(const Counts& counts) {
  return JoinCodes(counts, " ", ":");
}

template <class Counts>
void WriteCodes(JsonWriter& w, const char* name, const Counts& counts) {
  w.Key(name).BeginArray();
  for (const auto& [code, frames] : counts.entries())
    w.BeginObject().Key("code").U64(code).Key("frames").U64(frames).EndObject();
  w.EndArray();
}

template <class Events>
void WriteEvents(JsonWriter& w, const Events& e) {
  w.Key("events").BeginObject();
  for (const auto& [name, n] :
       {std::pair{"deauthentication", &e.deauthentication}, std::pair{"disassociation", &e.disassociation}}) {
    w.Key(name).BeginObject().Key("frames").U64(n->frames);
    WriteCodes(w, "by_reason", n->reasons);
    w.EndObject();
  }
  for (const auto& [name, x] :
       {std::pair{"authentication", &e.authentication}, std::pair{"association", &e.association}}) {
    w.Key(name).BeginObject().Key("requests").U64(x->requests).Key("responses").U64(x->responses);
    WriteCodes(w, "by_status", x->statuses);
    w.EndObject();
  }
  w.Key("eapol").U64(e.eapol).EndObject();
}

template <class Events>
std::string EventCodesText(const Events& e) {
  std::string out;
  auto part = [&out](const char* what, const std::string& codes) {
    if (codes.empty()) return;
    if (!out.empty()) out += "; ";
    out += what;
    out += codes;
  };
  part("deauth reason ", CodesText(e.deauthentication.reasons));
  part("disassoc reason ", CodesText(e.disassociation.reasons));
  part("auth status ", CodesText(e.authentication.statuses));
  part("assoc status ", CodesText(e.association.statuses));
  return out;
}

// The CSV columns of the events, after their names in kEventColumns.
constexpr const char* kEventColumns =
    "deauthentications,deauthentication_reasons,disassociations,disassociation_reasons,"
    "auth_requests,auth_responses,auth_statuses,assoc_requests,assoc_responses,assoc_statuses,eapol";

template <class Events>
void AppendEventFields(std::string* out, const Events& e) {
  auto number = [out](uint64_t v) {
    out->push_back(',');
    AppendU64(out, v);
  };
  auto codes = [out](const std::string& text) {
    out->push_back(',');
    AppendCsvField(out, text);
  };
  number(e.deauthentication.frames);
  codes(CodesField(e.deauthentication.reasons));
  number(e.disassociation.frames);
  codes(CodesField(e.disassociation.reasons));
  number(e.authentication.requests);
  number(e.authentication.responses);
  codes(CodesField(e.authentication.statuses));
  number(e.association.requests);
  number(e.association.responses);
  codes(CodesField(e.association.statuses));
  number(e.eapol);
}

template <class Time>
void AppendTimeFields(std::string* out, const Time& t) {
  out->push_back(',');
  if (!t.known) {
    out->push_back(',');
    return;
  }
  AppendTime(out, static_cast<int64_t>(t.seconds), t.nanoseconds);
  out->push_back(',');
  AppendCsvField(out, UtcText(t.seconds, t.nanoseconds));
}

// SSID texts one per line of a CSV field: an SSID's text holds no line
// break (it shows one as \x0A), so the list reads back as it was.
std::string SsidLines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (!out.empty()) out.push_back('\n');
    out += t;
  }
  return out;
}

constexpr std::size_t kManufacturerWidth = 24;

// Ends a table row whose last columns may be empty: without the padding.
void EndRow(std::string* out) {
  while (!out->empty() && out->back() == ' ') out->pop_back();
  out->push_back('\n');
}

}  // namespace

void StatsCollector::WriteTable(std::string* out, const std::string& file, int linktype,
                                const std::string& linktype_name) const {
  const OuiTable& oui = Manufacturers();
  if (links_.size() > 1) {
    // A pcapng file of several link types names each, with its frames.
    std::string links;
    for (const Link& l : links_) {
      if (!links.empty()) links += ", ";
      links += std::to_string(l.linktype) + " " + CaptureReader::LinktypeName(l.linktype) + " (" +
               std::to_string(l.frames.frames) + (l.skipped ? " skipped)" : ")");
    }
    Appendf(out, "Capture: %s (link types %s)\n", FileText(file).c_str(), links.c_str());
  } else {
    Appendf(out, "Capture: %s (link type %d, %s)\n", FileText(file).c_str(), linktype, linktype_name.c_str());
  }
  Appendf(out, "Frames: %llu   Bytes: %llu", Ull(total_.frames), Ull(total_.bytes));
  uint64_t skipped = 0;
  for (const Link& l : links_) skipped += l.skipped ? l.frames.frames : 0;
  if (skipped > 0) Appendf(out, "   Skipped (other link types): %llu", Ull(skipped));
  if (damaged_.frames > 0) Appendf(out, "   Damaged: %llu", Ull(damaged_.frames));
  if (undecoded_.frames > 0) Appendf(out, "   Not decoded: %llu", Ull(undecoded_.frames));
  out->append("\n\n");

  auto row = [out](const std::string& name, const Counter& c) {
    Appendf(out, "  %-44s %10llu %14llu\n", name.c_str(), Ull(c.frames), Ull(c.bytes));
  };
  Appendf(out, "%-46s %10s %14s\n", "Frames by type and subtype", "Frames", "Bytes");
  for (int type = 0; type < 4; ++type) {
    if (by_type_[type].frames == 0) continue;
    row(std::string(kTypeNames[type]) + " frames", by_type_[type]);
    for (int subtype = 0; subtype < 16; ++subtype) {
      if (by_subtype_[type][subtype].frames == 0) continue;
      int32_t length = 0;
      const char* name = GetSubtypeName(0x8000 | (type << 8) | subtype, &length);
      row("  " + std::string(name, static_cast<std::size_t>(length)), by_subtype_[type][subtype]);
    }
  }
  out->append("\n");
  Appendf(out, "%-46s %10s %14s\n", "Frames by destination address", "Frames", "Bytes");
  row("unicast", unicast_);
  row("multicast", multicast_);
  row("broadcast", broadcast_);
  row("none (no destination address)", no_destination_class_);
  out->append("\n");
  Appendf(out, "%-46s %10s %14s\n", "Retries and FCS errors", "Frames", "Bytes");
  row("retries", retries_);
  row("FCS errors", fcs_errors_);

  Appendf(out, "\nAccess points: %zu\n", aps_.size());
  if (!aps_.empty()) {
    Appendf(out, "  %-17s %-4s %7s %-9s %7s %6s %6s  %-23s  %-23s  %-24s  %s\n", "BSSID", "Kind", "Channel", "Security",
            "Beacons", "Probe", "Signal", "First seen (UTC)", "Last seen (UTC)", "Manufacturer", "SSID");
    for (const AccessPoint& ap : aps_) {
      const std::string signal =
          ap.signal_count > 0 ? std::to_string(ap.signal_sum / static_cast<int64_t>(ap.signal_count)) : "-";
      const std::string channel = ap.channel > 0 ? std::to_string(ap.channel) : "-";
      const int kind = static_cast<int>(ap.kind);
      const bool announced = ap.beacons + ap.probe_responses > 0;
      Appendf(out, "  %-17s %-4s %7s %-9s %7llu %6llu %6s  %-23s  %-23s  %-24s  ", MacText(ap.bssid).c_str(),
              kind != 0 ? KindText(kind) : "-", channel.c_str(),
              announced ? SecurityText(ap.security_type, ap.privacy).c_str() : "-", Ull(ap.beacons),
              Ull(ap.probe_responses), signal.c_str(), SeenText(ap.first).c_str(), SeenText(ap.last).c_str(),
              ManufacturerCell(oui.Lookup(ap.bssid), kManufacturerWidth).c_str());
      out->append(SsidCell(ap));
      EndRow(out);
    }
  }
  const std::vector<const Station*> stations = Stations();
  Appendf(out, "\nStations: %zu\n", stations.size());
  if (!stations.empty()) {
    Appendf(out, "  %-17s  %-17s %10s %14s %10s %14s %8s  %-24s  %s\n", "Address", "BSSID", "TX frames", "TX bytes",
            "RX frames", "RX bytes", "Retries", "Manufacturer", "Probed SSIDs");
    for (const Station* s : stations) {
      Appendf(out, "  %-17s  %-17s %10llu %14llu %10llu %14llu %8llu  %-24s  ", MacText(s->address).c_str(),
              s->has_bssid ? MacText(s->bssid).c_str() : "-", Ull(s->tx_frames), Ull(s->tx_bytes), Ull(s->rx_frames),
              Ull(s->rx_bytes), Ull(s->retries), ManufacturerCell(oui.Lookup(s->address), kManufacturerWidth).c_str());
      for (std::size_t i = 0; i < s->probed.size(); ++i) {
        if (i > 0) out->append(", ");
        out->append(QuotedSsid(s->probed[i]));
      }
      EndRow(out);
    }
  }

  // Events, for every access point and station that saw any.
  struct EventRow {
    const char* role;
    const uint8_t* address;
    const Events* events;
  };
  std::vector<EventRow> with_events;
  for (const AccessPoint& ap : aps_)
    if (ap.events.any()) with_events.push_back({"AP", ap.bssid, &ap.events});
  for (const Station* s : stations)
    if (s->events.any()) with_events.push_back({"station", s->address, &s->events});
  Appendf(out, "\nEvents: %zu access points and stations\n", with_events.size());
  if (!with_events.empty()) {
    Appendf(out, "  %-17s %-7s %8s %8s %8s %8s %8s %8s %8s  %s\n", "Address", "Role", "Deauth", "Disassoc", "AuthReq",
            "AuthResp", "AssocReq", "AssocRsp", "EAPOL", "Reason and status codes (code x frames)");
    for (const EventRow& who : with_events) {
      const Events& e = *who.events;
      Appendf(out, "  %-17s %-7s %8llu %8llu %8llu %8llu %8llu %8llu %8llu  ", MacText(who.address).c_str(), who.role,
              Ull(e.deauthentication.frames), Ull(e.disassociation.frames), Ull(e.authentication.requests),
              Ull(e.authentication.responses), Ull(e.association.requests), Ull(e.association.responses), Ull(e.eapol));
      out->append(EventCodesText(e));
      EndRow(out);
    }
  }
}

void StatsCollector::WriteJson(std::string* out, const std::string& file, int linktype,
                               const std::string& linktype_name) const {
  const OuiTable& oui = Manufacturers();
  JsonWriter w(out);
  w.BeginObject().Key("file").Text(file).Key("linktype").I64(linktype).Key("linktype_name").String(linktype_name);
  w.Key("linktypes").BeginArray();
  for (const Link& l : links_) {
    w.BeginObject().Key("linktype").I64(l.linktype).Key("name").String(CaptureReader::LinktypeName(l.linktype));
    w.Key("skipped").Bool(l.skipped).Key("frames").U64(l.frames.frames).Key("bytes").U64(l.frames.bytes).EndObject();
  }
  w.EndArray().Key("frames").U64(total_.frames).Key("bytes").U64(total_.bytes);
  w.Key("damaged").Counter(damaged_.frames, damaged_.bytes);
  w.Key("not_decoded").Counter(undecoded_.frames, undecoded_.bytes);
  w.Key("by_type").BeginArray();
  for (int type = 0; type < 4; ++type) {
    if (by_type_[type].frames == 0) continue;
    w.BeginObject().Key("type").I64(type).Key("name").String(kTypeNames[type]);
    w.Key("frames").U64(by_type_[type].frames).Key("bytes").U64(by_type_[type].bytes).EndObject();
  }
  w.EndArray().Key("by_subtype").BeginArray();
  for (int type = 0; type < 4; ++type) {
    for (int subtype = 0; subtype < 16; ++subtype) {
      const Counter& c = by_subtype_[type][subtype];
      if (c.frames == 0) continue;
      int32_t length = 0;
      const char* name = GetSubtypeName(0x8000 | (type << 8) | subtype, &length);
      w.BeginObject().Key("type").I64(type).Key("subtype").I64(subtype);
      w.Key("message").String(std::string_view(name, static_cast<std::size_t>(length)));
      w.Key("frames").U64(c.frames).Key("bytes").U64(c.bytes).EndObject();
    }
  }
  w.EndArray().Key("by_destination").BeginObject();
  w.Key("unicast").Counter(unicast_.frames, unicast_.bytes);
  w.Key("multicast").Counter(multicast_.frames, multicast_.bytes);
  w.Key("broadcast").Counter(broadcast_.frames, broadcast_.bytes);
  w.Key("none").Counter(no_destination_class_.frames, no_destination_class_.bytes);
  w.EndObject();
  w.Key("retries").Counter(retries_.frames, retries_.bytes);
  w.Key("fcs_errors").Counter(fcs_errors_.frames, fcs_errors_.bytes);

  // A value or null.
  auto manufacturer = [&w](std::string_view name) {
    if (name.empty())
      w.Null();
    else
      w.String(name);
  };
  auto ssid_bytes = [&w](const SsidSeen* s) {
    if (s != nullptr && s->element)
      w.Hex(Bytes(s->bytes), s->bytes.size());
    else
      w.Null();
  };
  auto ssid_text = [&w](const SsidSeen* s) {
    if (s != nullptr && s->element)
      w.String(SsidText(s->bytes));
    else
      w.Null();
  };
  w.Key("access_points").BeginArray();
  for (const AccessPoint& ap : aps_) {
    w.BeginObject().Key("bssid").Mac(ap.bssid).Key("kind");
    const int kind = static_cast<int>(ap.kind);
    if (kind != 0)
      w.String(KindText(kind));
    else
      w.Null();
    w.Key("manufacturer");
    manufacturer(oui.Lookup(ap.bssid));
    const SsidSeen* primary = PrimaryOf(ap.ssids);
    w.Key("ssid").String(primary != nullptr ? primary->library : std::string());
    w.Key("ssid_bytes");
    ssid_bytes(primary);
    w.Key("ssid_text");
    ssid_text(primary);
    // One entry per SSID seen in each list.
    w.Key("ssids").BeginArray();
    for (const SsidSeen& s : ap.ssids) w.String(s.library);
    w.EndArray().Key("ssids_bytes").BeginArray();
    for (const SsidSeen& s : ap.ssids) ssid_bytes(&s);
    w.EndArray().Key("ssids_text").BeginArray();
    for (const SsidSeen& s : ap.ssids) ssid_text(&s);
    w.EndArray().Key("channel");
    if (ap.channel > 0)
      w.I64(ap.channel);
    else
      w.Null();
    w.Key("security");
    if (ap.beacons + ap.probe_responses > 0)
      w.String(SecurityText(ap.security_type, ap.privacy));
    else
      w.Null();
    w.Key("beacons").U64(ap.beacons).Key("probe_responses").U64(ap.probe_responses).Key("signal_dbm");
    if (ap.signal_count > 0)
      w.I64(ap.signal_sum / static_cast<int64_t>(ap.signal_count));
    else
      w.Null();
    SeenJson(&w, "first_seen", ap.first);
    SeenJson(&w, "last_seen", ap.last);
    WriteEvents(w, ap.events);
    w.EndObject();
  }
  w.EndArray().Key("stations").BeginArray();
  for (const Station* s : Stations()) {
    w.BeginObject().Key("address").Mac(s->address).Key("manufacturer");
    manufacturer(oui.Lookup(s->address));
    w.Key("bssid");
    if (s->has_bssid)
      w.Mac(s->bssid);
    else
      w.Null();
    w.Key("tx_frames").U64(s->tx_frames).Key("tx_bytes").U64(s->tx_bytes);
    w.Key("rx_frames").U64(s->rx_frames).Key("rx_bytes").U64(s->rx_bytes).Key("retries").U64(s->retries);
    SeenJson(&w, "first_seen", s->first);
    SeenJson(&w, "last_seen", s->last);
    w.Key("probed_ssids").BeginArray();
    for (const std::string& p : s->probed) w.String(SsidText(p));
    w.EndArray().Key("probed_ssids_bytes").BeginArray();
    for (const std::string& p : s->probed) w.Hex(Bytes(p), p.size());
    w.EndArray();
    WriteEvents(w, s->events);
    w.EndObject();
  }
  w.EndArray().EndObject();
  out->push_back('\n');
}

void StatsCollector::WriteApsCsv(std::string* out) const {
  const OuiTable& oui = Manufacturers();
  out->append(
      "bssid,kind,manufacturer,ssid,ssid_bytes,ssids,channel,security,beacons,probe_responses,signal_dbm,"
      "first_seen,first_seen_utc,last_seen,last_seen_utc,");
  out->append(kEventColumns);
  out->append(kCsvRowEnd);
  for (const AccessPoint& ap : aps_) {
    AppendMac(out, ap.bssid);
    out->push_back(',');
    const int kind = static_cast<int>(ap.kind);
    if (kind != 0) out->append(KindText(kind));
    out->push_back(',');
    AppendCsvText(out, oui.Lookup(ap.bssid));
    out->push_back(',');
    const SsidSeen* primary = PrimaryOf(ap.ssids);
    if (primary != nullptr && primary->element) {
      AppendCsvText(out, SsidText(primary->bytes));
      out->push_back(',');
      AppendHex(out, Bytes(primary->bytes), primary->bytes.size());
    } else {
      out->push_back(',');
    }
    out->push_back(',');
    std::vector<std::string> texts;
    for (const SsidSeen& s : ap.ssids)
      if (s.element) texts.push_back(SsidText(s.bytes));
    AppendCsvText(out, SsidLines(texts));
    out->push_back(',');
    if (ap.channel > 0) AppendI64(out, ap.channel);
    out->push_back(',');
    if (ap.beacons + ap.probe_responses > 0) AppendCsvField(out, SecurityText(ap.security_type, ap.privacy));
    out->push_back(',');
    AppendU64(out, ap.beacons);
    out->push_back(',');
    AppendU64(out, ap.probe_responses);
    out->push_back(',');
    if (ap.signal_count > 0) AppendI64(out, ap.signal_sum / static_cast<int64_t>(ap.signal_count));
    AppendTimeFields(out, ap.first);
    AppendTimeFields(out, ap.last);
    AppendEventFields(out, ap.events);
    out->append(kCsvRowEnd);
  }
}

void StatsCollector::WriteStationsCsv(std::string* out) const {
  const OuiTable& oui = Manufacturers();
  out->append(
      "address,manufacturer,bssid,tx_frames,tx_bytes,rx_frames,rx_bytes,retries,"
      "first_seen,first_seen_utc,last_seen,last_seen_utc,probed_ssids,");
  out->append(kEventColumns);
  out->append(kCsvRowEnd);
  for (const Station* s : Stations()) {
    AppendMac(out, s->address);
    out->push_back(',');
    AppendCsvText(out, oui.Lookup(s->address));
    out->push_back(',');
    if (s->has_bssid) AppendMac(out, s->bssid);
    for (const uint64_t v : {s->tx_frames, s->tx_bytes, s->rx_frames, s->rx_bytes, s->retries}) {
      out->push_back(',');
      AppendU64(out, v);
    }
    AppendTimeFields(out, s->first);
    AppendTimeFields(out, s->last);
    out->push_back(',');
    std::vector<std::string> texts;
    for (const std::string& ssid : s->probed) texts.push_back(SsidText(ssid));
    AppendCsvText(out, SsidLines(texts));
    AppendEventFields(out, s->events);
    out->append(kCsvRowEnd);
  }
}

}  // namespace wlandec_tool
