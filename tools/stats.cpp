/*
 * Gathers frame summaries into counters and lists of access points and stations, and writes them
 * as a text table or a JSON object. Add counts a frame and, once its type is known, may hand it to
 * AddAccessPoint and AddStation. These keep a vector in first-seen order beside a map from address
 * to position in that vector. Merge folds in a collector of later frames, so separate batches must
 * be merged in frame order. The writers only read this state and build the station list afresh
 * from it.
 */
#include "stats.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "capture_headers.h"
#include "text_format.h"

namespace wlandec_tool {
namespace {

// Without a cap, an address that keeps changing its name would grow its list, and the search
// through it, without end.
constexpr std::size_t kSsidsPerAp = 8;
// Indexed by the two-bit type value, so each of its four values has an entry.
const char* const kTypeNames[4] = {"Management", "Control", "Data", "Reserved"};

// Packs the six bytes into the low 48 bits, first byte highest, so distinct addresses give
// distinct keys: 02:00:00:00:00:01 becomes 0x020000000001.
uint64_t MacKey(const uint8_t* mac) {
  uint64_t k = 0;
  for (int i = 0; i < 6; ++i) k = (k << 8) | mac[i];
  return k;
}

// The lowest bit of the first byte marks a group address, so a first byte of 0x01 is refused and
// 0x02 passes. The all-zero address is what FrameSummary starts with; refusing it keeps frames
// without an address from making an entry.
bool IsIndividual(const uint8_t* mac) {
  return (mac[0] & 1) == 0 && MacKey(mac) != 0;
}

std::string MacText(const uint8_t* mac) {
  std::string s;
  AppendMac(&s, mac);
  return s;
}

// The library writes fixed texts in place of some SSIDs: "wildcard SSID"
// for a zero-length one, which a host lists as hidden.
std::string_view SsidOf(const FrameSummary& f) {
  // A view into f, not a copy, so it holds only as long as f does; AddSsid copies what it keeps.
  const std::string_view s(reinterpret_cast<const char*>(f.ssid), SsidLength(f.ssid, sizeof f.ssid));
  return s == "wildcard SSID" ? std::string_view() : s;
}

// privacy matters only for type 0. A type without a name here shows its number, so 7 gives "type
// 7".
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

// Table text of an SSID: printable ASCII as it is, other bytes as \xNN.
std::string Printable(const std::string& s) {
  std::string out;
  for (const char c : s) {
    // A plain char may be signed, and then a byte such as 0xC3 would fail the range test as a
    // negative number and print sign-extended.
    const auto b = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so a name that literally contains \x41 cannot be
    // mistaken for an escaped byte.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out;
}

std::string UtcText(int64_t seconds, uint32_t nanoseconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r gives null when the year does not fit into tm.
  if (gmtime_r(&t, &tm) == nullptr) return "?";
  char buf[96];
  // tm counts years from 1900 and months from 0. The fraction is cut, not rounded: 1999999 ns
  // gives .001.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03u", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, nanoseconds / 1000000u);
  return buf;
}

// The attribute lets the compiler check the arguments, from the third on, against the format in
// the second.
void Appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string* out, const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would need, which can exceed what it stored;
  // without the limit of 511 characters append would read past buf. A negative result means an
  // error and appends nothing.
  if (n > 0) out->append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

// An access point lists each SSID once, in the order seen, up to its cap.
void AddSsid(std::vector<std::string>* ssids, std::string_view ssid) {
  if (std::find(ssids->begin(), ssids->end(), ssid) == ssids->end() && ssids->size() < kSsidsPerAp)
    ssids->emplace_back(ssid);
}

// The entry of key, to merge item into; null when there was none and item
// was appended as a new one.
template <class T>
T* MergeTarget(std::unordered_map<uint64_t, std::size_t>* index, std::vector<T>* list, uint64_t key, const T& item) {
  // The map holds positions, not pointers, because push_back may move the elements. For the same
  // reason the returned pointer holds only until the list next grows.
  const auto it = index->find(key);
  if (it != index->end()) return &(*list)[it->second];
  // The size is read before the push, which makes it the position the item is about to get.
  index->emplace(key, list->size());
  list->push_back(item);
  return nullptr;
}

// The name goes out unescaped, so it must be a plain JSON key; commas are left to the caller.
void AppendCounterJson(std::string* out, const char* name, uint64_t frames, uint64_t bytes) {
  out->append("\"");
  out->append(name);
  out->append("\":{\"frames\":");
  AppendU64(out, frames);
  out->append(",\"bytes\":");
  AppendU64(out, bytes);
  out->append("}");
}

}  // namespace

void StatsCollector::Add(const FrameSummary& f) {
  total_.Add(f.original);
  // A damaged frame counts in the total and here, and nothing but its length is used.
  if (f.damaged) {
    damaged_.Add(f.original);
    return;
  }
  // The upper half holds a marker bit 0x8000, the type in bits 8 and 9 and the subtype in the low
  // four bits: 0x80080000 gives code 0x8008, so type 0 and subtype 8, a beacon.
  const uint32_t code = f.type_subtype_code >> 16;
  if ((code & 0x8000) == 0) {
    // The library did not get as far as frame control (a --kind it does not know).
    undecoded_.Add(f.original);
    return;
  }
  // The masks keep both indexes inside the 4 by 16 tables whatever the code holds.
  const auto type = static_cast<int>((code >> 8) & 0x3);
  const auto subtype = static_cast<int>(code & 0xF);
  by_type_[type].Add(f.original);
  by_subtype_[type][subtype].Add(f.original);
  if (f.unicast != 0) unicast_.Add(f.original);
  if (f.multicast != 0) multicast_.Add(f.original);
  if (f.broadcast != 0) broadcast_.Add(f.original);
  if (f.retry != 0) retries_.Add(f.original);
  if (f.fcs_status != 0) fcs_errors_.Add(f.original);
  // Beacons (8) and probe responses (5) describe an access point. One with an FCS error is left
  // out, since a corrupted address would show up as a new access point.
  if (type == 0 && (subtype == 8 || subtype == 5) && f.fcs_status == 0) AddAccessPoint(f, subtype);
  if (type != 3) AddStation(f);
}

// later must cover frames that come after those held here, because its channel, security, last
// time and BSSID overwrite the ones in this collector. Counters simply add up, so their order does
// not matter.
void StatsCollector::Merge(const StatsCollector& later) {
  total_.Add(later.total_);
  damaged_.Add(later.damaged_);
  undecoded_.Add(later.undecoded_);
  for (int type = 0; type < 4; ++type) {
    by_type_[type].Add(later.by_type_[type]);
    for (int subtype = 0; subtype < 16; ++subtype) by_subtype_[type][subtype].Add(later.by_subtype_[type][subtype]);
  }
  unicast_.Add(later.unicast_);
  multicast_.Add(later.multicast_);
  broadcast_.Add(later.broadcast_);
  retries_.Add(later.retries_);
  fcs_errors_.Add(later.fcs_errors_);
  // The later frames' access points and stations, in the order they were
  // first seen there; what the last frame set wins, as it would frame by frame.
  for (const AccessPoint& b : later.aps_) {
    AccessPoint* found = MergeTarget(&ap_index_, &aps_, MacKey(b.bssid), b);
    // A new entry was copied whole, counts and first-seen time included; going on would add its
    // figures twice.
    if (found == nullptr) continue;
    AccessPoint& a = *found;
    // The cap does not change the result: if later had to drop a name, it already held eight
    // others, and those fill this list before the dropped one could have entered.
    for (const std::string& ssid : b.ssids) AddSsid(&a.ssids, ssid);
    // Zero means the later frames showed no channel, which must not wipe one known from earlier.
    if (b.channel > 0) a.channel = b.channel;
    a.security_type = b.security_type;
    a.privacy = b.privacy;
    a.beacons += b.beacons;
    a.probe_responses += b.probe_responses;
    a.signal_sum += b.signal_sum;
    a.signal_count += b.signal_count;
    // first is left alone, since the frames held here came before.
    a.last = b.last;
  }
  for (const Station& b : later.stations_) {
    Station* found = MergeTarget(&station_index_, &stations_, MacKey(b.address), b);
    if (found == nullptr) continue;
    Station& a = *found;
    a.frames += b.frames;
    a.bytes += b.bytes;
    a.retries += b.retries;
    // Without a BSSID in the later frames, the one known from earlier stays.
    if (b.has_bssid) {
      std::memcpy(a.bssid, b.bssid, sizeof a.bssid);
      a.has_bssid = true;
    }
  }
}

// Each index must be emptied together with its list: a position left behind would lead the next
// Add into a vector that no longer has that element.
void StatsCollector::Clear() {
  total_ = damaged_ = undecoded_ = Counter{};
  for (int type = 0; type < 4; ++type) {
    by_type_[type] = Counter{};
    for (Counter& c : by_subtype_[type]) c = Counter{};
  }
  unicast_ = multicast_ = broadcast_ = retries_ = fcs_errors_ = Counter{};
  ap_index_.clear();
  aps_.clear();
  station_index_.clear();
  stations_.clear();
}

void StatsCollector::AddAccessPoint(const FrameSummary& f, int subtype) {
  const uint8_t* bssid = f.bssid;
  if (!IsIndividual(bssid)) return;
  const uint64_t key = MacKey(bssid);
  auto it = ap_index_.find(key);
  if (it == ap_index_.end()) {
    // The new position is the size before emplace_back, and it is then valid for the lookup below
    // in both cases.
    it = ap_index_.emplace(key, aps_.size()).first;
    aps_.emplace_back();
    std::memcpy(aps_.back().bssid, bssid, 6);
    aps_.back().first = {f.seconds, f.nanoseconds};
  }
  AccessPoint& ap = aps_[it->second];
  AddSsid(&ap.ssids, SsidOf(f));
  // The channel given in the frame comes first, because a receiver can also pick up frames sent on
  // a neighbouring channel. The captured frequency is the fallback, and with neither the earlier
  // channel stays.
  int32_t channel = f.ds_channel;
  if (channel <= 0 && f.has_channel) channel = FrequencyChannel(static_cast<uint32_t>(f.capture_frequency));
  if (channel > 0) ap.channel = channel;
  // The text of the last one seen is made once, when the list is written.
  ap.security_type = f.security_type;
  ap.privacy = f.privacy;
  if (subtype == 8) ++ap.beacons;
  else ++ap.probe_responses;
  // Only the sum and the count are kept, so merged batches give the same average as a single pass;
  // the division waits until writing.
  if (f.has_signal) {
    ap.signal_sum += f.signal_dbm;
    ++ap.signal_count;
  }
  // Set by frame order, not by comparing times, so it can lie before first when timestamps run
  // backwards.
  ap.last = {f.seconds, f.nanoseconds};
}

// Counts a frame for its transmitter, whether or not that is an access point; Stations() sorts
// those out later.
void StatsCollector::AddStation(const FrameSummary& f) {
  const uint8_t* address = f.transmitter;
  if (!IsIndividual(address)) return;
  const uint64_t key = MacKey(address);
  auto it = station_index_.find(key);
  if (it == station_index_.end()) {
    it = station_index_.emplace(key, stations_.size()).first;
    stations_.emplace_back();
    std::memcpy(stations_.back().address, address, 6);
  }
  Station& s = stations_[it->second];
  ++s.frames;
  s.bytes += f.original;
  if (f.retry != 0) ++s.retries;
  const uint8_t* bssid = f.bssid;
  // A BSSID equal to the sender's own address does not say which access point it belongs to, so it
  // is not recorded. Otherwise the latest BSSID wins.
  if (IsIndividual(bssid) && MacKey(bssid) != key) {
    std::memcpy(s.bssid, bssid, 6);
    s.has_bssid = true;
  }
}

// Stations without the access points themselves, busiest first.
std::vector<const StatsCollector::Station*> StatsCollector::Stations() const {
  std::vector<const Station*> list;
  // Filtered here and not in AddStation, because the beacon that reveals an access point may come
  // after its other frames. The pointers lead into stations_ and hold only until it changes.
  for (const Station& s : stations_)
    if (ap_index_.count(MacKey(s.address)) == 0) list.push_back(&s);
  // The stable sort leaves stations with equal frame counts in first-seen order.
  std::stable_sort(list.begin(), list.end(), [](const Station* a, const Station* b) { return a->frames > b->frames; });
  return list;
}

// Hidden names are stored as empty strings and passed over: a list of "" and "cafe" gives cafe,
// and one with hidden names alone gives an empty string.
std::string StatsCollector::PrimarySsid(const AccessPoint& ap) const {
  for (const std::string& s : ap.ssids)
    if (!s.empty()) return s;
  return "";
}

void StatsCollector::WriteTable(std::string* out, const std::string& file, int linktype,
                                const std::string& linktype_name) const {
  Appendf(out, "Capture: %s (link type %d, %s)\n", file.c_str(), linktype, linktype_name.c_str());
  Appendf(out, "Frames: %llu   Bytes: %llu", static_cast<unsigned long long>(total_.frames),
          static_cast<unsigned long long>(total_.bytes));
  if (damaged_.frames > 0) Appendf(out, "   Damaged: %llu", static_cast<unsigned long long>(damaged_.frames));
  if (undecoded_.frames > 0) Appendf(out, "   Not decoded: %llu", static_cast<unsigned long long>(undecoded_.frames));
  out->append("\n\n");

  // Two spaces and 44 columns match the 46 columns of the headings, so the numbers line up beneath
  // them.
  auto row = [out](const std::string& name, const Counter& c) {
    Appendf(out, "  %-44s %10llu %14llu\n", name.c_str(), static_cast<unsigned long long>(c.frames),
            static_cast<unsigned long long>(c.bytes));
  };
  Appendf(out, "%-46s %10s %14s\n", "Frames by type and subtype", "Frames", "Bytes");
  for (int type = 0; type < 4; ++type) {
    if (by_type_[type].frames == 0) continue;
    row(std::string(kTypeNames[type]) + " frames", by_type_[type]);
    for (int subtype = 0; subtype < 16; ++subtype) {
      if (by_subtype_[type][subtype].frames == 0) continue;
      int32_t length = 0;
      // Rebuilds the layout that Add took apart: type 2 with subtype 8 gives 0x8208. The name is
      // copied by the length returned, not up to a NUL.
      const char* name = GetSubtypeName(0x8000 | (type << 8) | subtype, &length);
      row("  " + std::string(name, static_cast<std::size_t>(length)), by_subtype_[type][subtype]);
    }
  }
  out->append("\n");
  Appendf(out, "%-46s %10s %14s\n", "Frames by receiver", "Frames", "Bytes");
  row("unicast", unicast_);
  row("multicast", multicast_);
  row("broadcast", broadcast_);
  row("retries", retries_);
  row("FCS errors", fcs_errors_);

  Appendf(out, "\nAccess points: %zu\n", aps_.size());
  if (!aps_.empty()) {
    Appendf(out, "  %-17s %7s %-9s %7s %6s %6s  %-23s  %-23s  %s\n", "BSSID", "Channel", "Security", "Beacons",
            "Probe", "Signal", "First seen (UTC)", "Last seen (UTC)", "SSID");
    for (const AccessPoint& ap : aps_) {
      std::string ssids;
      for (const std::string& s : ap.ssids) {
        if (!ssids.empty()) ssids += ", ";
        // The quotes tell a network really named (hidden) from one that hides its name.
        ssids += s.empty() ? "(hidden)" : "\"" + Printable(s) + "\"";
      }
      // The cast keeps the division signed; with the unsigned count a negative dBm sum would turn
      // into a huge number. The result is cut toward zero: -121 over 2 gives -60.
      const std::string signal =
          ap.signal_count > 0 ? std::to_string(ap.signal_sum / static_cast<int64_t>(ap.signal_count)) : "-";
      const std::string channel = ap.channel > 0 ? std::to_string(ap.channel) : "-";
      // The strings made for this call live until it returns, so their c_str() pointers hold
      // throughout Appendf.
      Appendf(out, "  %-17s %7s %-9s %7llu %6llu %6s  %-23s  %-23s  %s\n", MacText(ap.bssid).c_str(), channel.c_str(),
              SecurityText(ap.security_type, ap.privacy).c_str(), static_cast<unsigned long long>(ap.beacons),
              static_cast<unsigned long long>(ap.probe_responses), signal.c_str(),
              UtcText(ap.first.seconds, ap.first.nanoseconds).c_str(),
              UtcText(ap.last.seconds, ap.last.nanoseconds).c_str(), ssids.c_str());
    }
  }
  const std::vector<const Station*> stations = Stations();
  Appendf(out, "\nStations: %zu\n", stations.size());
  if (!stations.empty()) {
    Appendf(out, "  %-17s  %-17s %10s %14s %8s\n", "Address", "BSSID", "Frames", "Bytes", "Retries");
    for (const Station* s : stations)
      Appendf(out, "  %-17s  %-17s %10llu %14llu %8llu\n", MacText(s->address).c_str(),
              s->has_bssid ? MacText(s->bssid).c_str() : "-", static_cast<unsigned long long>(s->frames),
              static_cast<unsigned long long>(s->bytes), static_cast<unsigned long long>(s->retries));
  }
}

// Writes one object on one line, ended by a newline. File and network names go through
// AppendJsonString, since they may hold quotes or raw bytes.
void StatsCollector::WriteJson(std::string* out, const std::string& file, int linktype,
                               const std::string& linktype_name) const {
  out->append("{\"file\":");
  AppendJsonString(out, file);
  out->append(",\"linktype\":");
  AppendI64(out, linktype);
  out->append(",\"linktype_name\":");
  AppendJsonString(out, linktype_name);
  out->append(",\"frames\":");
  AppendU64(out, total_.frames);
  out->append(",\"bytes\":");
  AppendU64(out, total_.bytes);
  out->append(",");
  AppendCounterJson(out, "damaged", damaged_.frames, damaged_.bytes);
  out->append(",");
  AppendCounterJson(out, "not_decoded", undecoded_.frames, undecoded_.bytes);
  out->append(",\"by_type\":[");
  // Types without frames are skipped, so the comma depends on whether an element was already
  // written, not on the index.
  bool first = true;
  for (int type = 0; type < 4; ++type) {
    if (by_type_[type].frames == 0) continue;
    if (!first) out->append(",");
    first = false;
    out->append("{\"type\":");
    AppendI64(out, type);
    out->append(",\"name\":");
    AppendJsonString(out, kTypeNames[type]);
    out->append(",\"frames\":");
    AppendU64(out, by_type_[type].frames);
    out->append(",\"bytes\":");
    AppendU64(out, by_type_[type].bytes);
    out->append("}");
  }
  out->append("],\"by_subtype\":[");
  first = true;
  for (int type = 0; type < 4; ++type) {
    for (int subtype = 0; subtype < 16; ++subtype) {
      const Counter& c = by_subtype_[type][subtype];
      if (c.frames == 0) continue;
      if (!first) out->append(",");
      first = false;
      int32_t length = 0;
      const char* name = GetSubtypeName(0x8000 | (type << 8) | subtype, &length);
      out->append("{\"type\":");
      AppendI64(out, type);
      out->append(",\"subtype\":");
      AppendI64(out, subtype);
      out->append(",\"message\":");
      AppendJsonString(out, reinterpret_cast<const uint8_t*>(name), static_cast<std::size_t>(length));
      out->append(",\"frames\":");
      AppendU64(out, c.frames);
      out->append(",\"bytes\":");
      AppendU64(out, c.bytes);
      out->append("}");
    }
  }
  out->append("],");
  AppendCounterJson(out, "unicast", unicast_.frames, unicast_.bytes);
  out->append(",");
  AppendCounterJson(out, "multicast", multicast_.frames, multicast_.bytes);
  out->append(",");
  AppendCounterJson(out, "broadcast", broadcast_.frames, broadcast_.bytes);
  out->append(",");
  AppendCounterJson(out, "retries", retries_.frames, retries_.bytes);
  out->append(",");
  AppendCounterJson(out, "fcs_errors", fcs_errors_.frames, fcs_errors_.bytes);

  out->append(",\"access_points\":[");
  first = true;
  for (const AccessPoint& ap : aps_) {
    if (!first) out->append(",");
    first = false;
    // A MAC address is hex digits and colons, so it needs no escaping.
    out->append("{\"bssid\":\"");
    AppendMac(out, ap.bssid);
    out->append("\",\"ssid\":");
    // The first visible name on its own; the array after it also holds the hidden one, as an empty
    // string.
    AppendJsonString(out, PrimarySsid(ap));
    out->append(",\"ssids\":[");
    for (std::size_t i = 0; i < ap.ssids.size(); ++i) {
      if (i > 0) out->append(",");
      AppendJsonString(out, ap.ssids[i]);
    }
    out->append("],\"channel\":");
    if (ap.channel > 0) AppendI64(out, ap.channel);
    else out->append("null");
    out->append(",\"security\":");
    AppendJsonString(out, SecurityText(ap.security_type, ap.privacy));
    out->append(",\"beacons\":");
    AppendU64(out, ap.beacons);
    out->append(",\"probe_responses\":");
    AppendU64(out, ap.probe_responses);
    out->append(",\"signal_dbm\":");
    // null and not 0, because 0 dBm would read as a measured level.
    if (ap.signal_count > 0) AppendI64(out, ap.signal_sum / static_cast<int64_t>(ap.signal_count));
    else out->append("null");
    out->append(",\"first_seen\":");
    AppendTime(out, ap.first.seconds, ap.first.nanoseconds);
    out->append(",\"last_seen\":");
    AppendTime(out, ap.last.seconds, ap.last.nanoseconds);
    out->append("}");
  }
  out->append("],\"stations\":[");
  first = true;
  // The loop keeps the returned vector alive until it ends, and the order is the same as in the
  // table.
  for (const Station* s : Stations()) {
    if (!first) out->append(",");
    first = false;
    out->append("{\"address\":\"");
    AppendMac(out, s->address);
    out->append("\",\"bssid\":");
    if (s->has_bssid) {
      out->append("\"");
      AppendMac(out, s->bssid);
      out->append("\"");
    } else {
      out->append("null");
    }
    out->append(",\"frames\":");
    AppendU64(out, s->frames);
    out->append(",\"bytes\":");
    AppendU64(out, s->bytes);
    out->append(",\"retries\":");
    AppendU64(out, s->retries);
    out->append("}");
  }
  out->append("]}\n");
}

}  // namespace wlandec_tool
