// The statistics: gathered batch by batch and merged in frame order they
// equal the statistics of the same frames added one by one; stations count
// what they transmit and receive; events, SSIDs, manufacturers, times and
// the CSV tables.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "csv_format.h"
#include "frame_facts.h"
#include "hex_fixture.h"
#include "oui.h"
#include "radio_elements.h"
#include "report.h"
#include "stats.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

using fixture::Hex;

void SetMac(uint8_t* mac, uint8_t group, uint8_t last) {
  const uint8_t m[6] = {0x00, 0x1B, 0x63, 0x00, group, last};
  std::memcpy(mac, m, 6);
}

// A deauthentication from 00:1b:63:00:a0:07 to 00:1b:63:00:01:00 at
// seconds (signed) and microseconds after them, or without a time.
FrameSummary DeauthAt(int64_t seconds, int64_t micros, bool has_time = true) {
  FrameSummary f;
  f.seconds = static_cast<uint64_t>(seconds);
  f.nanoseconds = static_cast<uint32_t>(micros * 1000);
  f.has_time = has_time;
  f.original = 26;
  f.type_subtype_code = (0x8000u + mgmt::kDeauthentication) << 16;
  FrameFacts& x = f.facts;
  x.has_frame_control = true;
  x.kind = FrameKind::kManagement;
  x.subtype = mgmt::kDeauthentication;
  x.has_ra = x.has_ta = x.has_bssid = true;
  SetMac(x.ra, 0x01, 0);
  SetMac(x.ta, 0xA0, 7);
  SetMac(x.bssid, 0xA0, 7);
  x.has_reason = true;
  x.reason = 7;
  return f;
}

// Frames that exercise every merge rule: access points seen in several
// batches with more than eight SSIDs in all, changing channels (0 keeps the
// last one), kinds, security and signal, some first named by an event;
// stations whose BSSID changes or is absent, that probe for more SSIDs than
// a station lists, transmit, receive and retry; every event with and
// without its code; damaged, undecoded and FCS-failed frames; every frame
// type; times beyond 2038.
std::vector<FrameSummary> MixedFrames() {
  std::vector<FrameSummary> frames;
  for (uint32_t n = 1; n <= 3000; ++n) {
    FrameSummary f;
    f.number = n;
    f.seconds = n % 500 == 0 ? 4102444800u + n : 1000 + n / 10;
    f.nanoseconds = (n * 7919u) % 1000000000u;
    f.original = 40 + n % 300;
    f.damaged = n % 97 == 0;
    FrameFacts& x = f.facts;
    x.has_frame_control = true;
    const auto ap = static_cast<uint8_t>(n % 5);
    const auto sta = static_cast<uint8_t>(n % 23);
    uint8_t ap_mac[6], sta_mac[6], broadcast[6];
    SetMac(ap_mac, 0xA0, ap);
    SetMac(sta_mac, 0x01, sta);
    std::memset(broadcast, 0xFF, 6);
    auto addresses = [&x](const uint8_t* ra, const uint8_t* ta, const uint8_t* bssid) {
      x.has_ra = ra != nullptr;
      x.has_ta = ta != nullptr;
      x.has_bssid = bssid != nullptr;
      if (ra != nullptr) std::memcpy(x.ra, ra, 6);
      if (ta != nullptr) std::memcpy(x.ta, ta, 6);
      if (bssid != nullptr) std::memcpy(x.bssid, bssid, 6);
    };
    auto ssid = [&x](const std::string& s) {
      x.has_ssid = true;
      x.ssid_length = static_cast<uint8_t>(s.size());
      std::memcpy(x.ssid, s.data(), s.size());
    };
    const bool from_ap = n % 2 == 0;
    switch (n % 12) {
      case 0:    // beacon: mostly an ESS, sometimes a mesh point or an IBSS
      case 1: {  // probe response
        x.kind = FrameKind::kManagement;
        x.subtype = n % 12 == 0 ? mgmt::kBeacon : mgmt::kProbeResponse;
        addresses(n % 12 == 0 ? broadcast : sta_mac, ap_mac, ap_mac);
        x.has_capability = n % 43 != 0;
        x.capability = 0x0011;
        if (n % 37 == 0) {  // a mesh point, whose older beacons leave the BSSID zero
          x.capability = 0x0000;
          SetMac(x.ta, 0xB0, static_cast<uint8_t>(n % 2));
          std::memcpy(x.bssid, x.ta, 6);
          if (n % 74 == 0) std::memset(x.bssid, 0, 6);
        } else if (n % 41 == 0) {  // an IBSS: a station's beacon
          x.capability = 0x0002;
          SetMac(x.bssid, 0xC0, static_cast<uint8_t>(n % 3));
          std::memcpy(x.ta, sta_mac, 6);
        } else if (n % 67 == 0) {  // the capability of another kind than before
          x.capability = 0x0002;
        }
        const std::string name = n % 31 == 0 ? "" : "net-" + std::to_string((n / 12) % 12);
        if (n % 47 != 0 && n != 25) ssid(n % 59 == 0 ? name + std::string(1, '\0') + "x" : name);
        std::memcpy(f.ssid, name.data(), name.size());
        break;
      }
      case 2:  // probe request, for a named network or any
        x.kind = FrameKind::kManagement;
        x.subtype = mgmt::kProbeRequest;
        // A few stations that probe for more SSIDs than they list.
        SetMac(sta_mac, 0x01, static_cast<uint8_t>(n % 3));
        addresses(broadcast, sta_mac, broadcast);
        ssid(n % 5 == 0 ? "" : "probe-" + std::to_string((n / 12) % 40));
        break;
      case 3:  // data to the access point, EAPOL now and then, retried now and then
      case 4:  // data from it
        x.kind = FrameKind::kData;
        x.flags = n % 12 == 3 ? kFlagToDs : kFlagFromDs;
        if (n % 4 == 0) x.flags |= kFlagRetry;
        if (n % 12 == 3)
          addresses(ap_mac, sta_mac, ap_mac);
        else
          addresses(sta_mac, ap_mac, ap_mac);
        x.eapol = n % 3 == 0;
        // Every handshake message in turn, a PMKID in some first messages.
        if (x.eapol) {
          x.handshake.kind = static_cast<EapolKind>(1 + (n / 12) % 7);
          x.handshake.has_pmkid = x.handshake.kind == EapolKind::kPairwise1 && n % 5 == 0;
        }
        break;
      case 5:  // ACK
        x.kind = FrameKind::kControl;
        x.subtype = 13;
        addresses(sta_mac, nullptr, nullptr);
        break;
      case 6:  // RTS
        x.kind = FrameKind::kControl;
        x.subtype = 11;
        x.flags = n % 3 == 0 ? kFlagRetry : 0;
        addresses(ap_mac, sta_mac, nullptr);
        break;
      case 7:  // deauthentication either way, sometimes without its reason
        x.kind = FrameKind::kManagement;
        x.subtype = mgmt::kDeauthentication;
        if (from_ap)
          addresses(n % 3 == 0 ? broadcast : sta_mac, ap_mac, ap_mac);
        else
          addresses(ap_mac, sta_mac, ap_mac);
        x.has_reason = n % 5 != 0;
        x.reason = static_cast<uint16_t>(n % 9);
        break;
      case 8:  // authentication: requests, and responses by status
        x.kind = FrameKind::kManagement;
        x.subtype = mgmt::kAuthentication;
        if (from_ap)
          addresses(sta_mac, ap_mac, ap_mac);
        else
          addresses(ap_mac, sta_mac, ap_mac);
        x.has_status = n % 7 != 0;
        x.status = static_cast<uint16_t>(from_ap ? n % 3 : 0);
        break;
      case 9:  // association request and reassociation response
        x.kind = FrameKind::kManagement;
        x.subtype = from_ap ? mgmt::kReassociationResponse : mgmt::kAssociationRequest;
        if (from_ap)
          addresses(sta_mac, ap_mac, ap_mac);
        else
          addresses(ap_mac, sta_mac, ap_mac);
        x.has_status = from_ap;
        x.status = static_cast<uint16_t>(n % 4);
        break;
      case 10: {  // disassociation from a BSSID that never beacons
        uint8_t other[6];
        SetMac(other, 0xD0, static_cast<uint8_t>(n % 3));
        x.kind = FrameKind::kManagement;
        x.subtype = mgmt::kDisassociation;
        addresses(other, sta_mac, other);
        x.has_reason = true;
        x.reason = 8;
        break;
      }
      default: {  // between two access points, or a DMG beacon
        uint8_t other[6];
        SetMac(other, 0xA0, static_cast<uint8_t>((n + 1) % 5));
        x.kind = from_ap ? FrameKind::kData : FrameKind::kExtension;
        x.flags = from_ap ? kFlagToDs | kFlagFromDs : 0;
        if (from_ap)
          addresses(ap_mac, other, nullptr);
        else
          addresses(ap_mac, nullptr, ap_mac);
        break;
      }
    }
    const auto type = static_cast<uint32_t>(x.kind);
    f.type_subtype_code = n % 89 == 0 ? 0 : (0x8000u + type * 256 + x.subtype) << 16;
    const bool group = x.has_ra && (x.ra[0] & 1) != 0;
    f.broadcast = group;
    f.unicast = !group && x.has_ra && n % 53 != 0;
    f.retry = x.retry();
    f.fcs_status = n % 13 == 0;
    f.ds_channel = n % 17 == 0 ? 0 : static_cast<int32_t>(1 + n % 13);
    f.capture_frequency = 2412 + static_cast<int32_t>(n % 13) * 5;
    f.has_channel = n % 2 == 0;
    f.has_signal = n % 4 != 0;
    f.signal_dbm = -30 - static_cast<int32_t>(n % 60);
    f.security_type = static_cast<int32_t>(n % 3);
    f.privacy = static_cast<int32_t>(n % 2);
    // Radio facts and announced capabilities, varied so that merges meet
    // every part of the radio block.
    f.radio.has_signal = f.has_signal;
    f.radio.signal_dbm = static_cast<int8_t>(f.signal_dbm);
    f.radio.has_channel = f.radio.has_frequency = f.has_channel;
    f.radio.frequency = static_cast<uint16_t>(f.capture_frequency);
    f.radio.channel = static_cast<uint16_t>(f.has_channel ? 1 + n % 13 : 0);
    f.facts.elements.has_ds_channel = f.ds_channel > 0;
    f.facts.elements.ds_channel = static_cast<uint8_t>(f.ds_channel);
    f.facts.elements.generation = static_cast<uint8_t>(n % 5 == 0 ? 0 : 3 + n % 5);
    f.facts.elements.max_streams = static_cast<uint8_t>(n % 4);
    f.facts.elements.max_width = static_cast<uint16_t>(20u << (n % 4));
    frames.push_back(f);
  }
  // A deauthentication flood from one access point: 15 frames at one
  // instant, 9 a second later, 13 a second after that (a burst, none, a
  // burst: a window of a second holds one instant only), their times not in
  // order, across batches.
  for (uint32_t i = 0; i < 37; ++i) {
    FrameSummary f = DeauthAt(i % 3 == 0 ? 5002 : (i < 23 ? 5000 : 5001), 0);
    f.number = 3001 + i;
    SetMac(f.facts.ra, 0x01, static_cast<uint8_t>(i % 4));
    f.facts.reason = static_cast<uint16_t>(7 + i % 2);
    frames.push_back(f);
  }
  return frames;
}

// Manufacturer names the tests know, whatever the host has installed.
const OuiTable& TestOui() {
  static const OuiTable table = OuiTable::FromCsv(
      "Registry,Assignment,Organization Name,Organization Address\r\n"
      "MA-L,001B63,\"Apple, Inc.\",\"1 Infinite Loop Cupertino CA US 95014 \"\r\n"
      "MA-L,00D0EF,=IGT,9295 PROTOTYPE DRIVE RENO NV US 89511 \r\n");
  return table;
}

std::string Json(const StatsCollector& c) {
  std::string out;
  c.WriteJson(&out, "mixed.pcap", 127, "IEEE802_11_RADIO");
  return out;
}
std::string Table(const StatsCollector& c) {
  std::string out;
  c.WriteTable(&out, "mixed.pcap", 127, "IEEE802_11_RADIO");
  return out;
}
std::string Csv(const StatsCollector& c) {
  std::string out;
  c.WriteApsCsv(&out);
  c.WriteStationsCsv(&out);
  return out;
}

TEST(StatsMerge, BatchesMergedInOrderEqualFramesAddedInOrder) {
  const std::vector<FrameSummary> frames = MixedFrames();
  StatsCollector whole;
  whole.UseManufacturers(&TestOui());
  for (const FrameSummary& f : frames) whole.Add(f);
  // The frames reach every rule.
  const std::string json = Json(whole);
  for (const char* needle : {"\"kind\":\"mesh\"", "\"kind\":\"ibss\"", "\"kind\":null", "\"code\":8,\"frames\"",
                             "\"probed_ssids\":[\"probe-", "\"manufacturer\":\"Apple, Inc.\"", "\"last_seen\":41024",
                             "\"ssids_bytes\":[null", "\"deauthentication_bursts\":[{",
                             "\"handshake\":{\"messages\":[\"M1\",\"M2\",\"M3\",\"M4\",\"G1\",\"G2\"],"
                             "\"complete\":true,\"pmkid\":true}"}) {
    EXPECT_NE(json.find(needle), std::string::npos) << needle;
  }
  bool eapol = false;
  for (std::size_t at = 0; (at = json.find("\"eapol\":", at)) != std::string::npos; at += 8)
    eapol = eapol || json[at + 8] != '0';
  EXPECT_TRUE(eapol);
  for (const std::size_t batch : {1u, 7u, 64u, 500u, 2999u}) {
    StatsCollector merged;
    merged.UseManufacturers(&TestOui());
    StatsCollector partial;
    for (std::size_t start = 0; start < frames.size(); start += batch) {
      partial.Clear();  // reused, as each batch's collector is
      for (std::size_t i = start; i < frames.size() && i < start + batch; ++i) partial.Add(frames[i]);
      merged.Merge(partial);
    }
    EXPECT_EQ(Json(merged), json) << "batches of " << batch;
    EXPECT_EQ(Table(merged), Table(whole)) << "batches of " << batch;
    EXPECT_EQ(Csv(merged), Csv(whole)) << "batches of " << batch;
  }
}

// The flood of MixedFrames: two bursts of more than ten frames from its
// transmitter, 15 at most within a second; each receiver's frames and
// reasons.
TEST(StatsDeauths, BurstsAndPairsOfTheFlood) {
  StatsCollector c;
  for (const FrameSummary& f : MixedFrames()) c.Add(f);
  const std::string json = Json(c);
  EXPECT_NE(json.find("{\"transmitter\":\"00:1b:63:00:a0:07\",\"frames\":37,\"bursts\":2,"
                      "\"peak_in_second\":15,\"first_burst\":5000.000000000}"),
            std::string::npos)
      << json.substr(json.find("deauthentication_bursts"));
  // Receivers 0 to 3 in turn (10, 9, 9 and 9 frames), reasons 7 and 8 in
  // turn: receiver 0 gets the even frames, receiver 1 the odd ones.
  EXPECT_NE(json.find("{\"transmitter\":\"00:1b:63:00:a0:07\",\"receiver\":\"00:1b:63:00:01:00\","
                      "\"deauthentications\":10,\"disassociations\":0,\"by_reason\":[{\"code\":7,\"frames\":10}]}"),
            std::string::npos);
  EXPECT_NE(json.find("{\"transmitter\":\"00:1b:63:00:a0:07\",\"receiver\":\"00:1b:63:00:01:01\","
                      "\"deauthentications\":9,\"disassociations\":0,\"by_reason\":[{\"code\":8,\"frames\":9}]}"),
            std::string::npos);
  const std::string table = Table(c);
  EXPECT_NE(table.find("Bursts (more than 10 deauthentications or disassociations in a second): 1 transmitters"),
            std::string::npos);
}

TEST(StatsMerge, ClearedCollectorIsEmpty) {
  StatsCollector fresh;
  fresh.UseManufacturers(&TestOui());
  StatsCollector used;
  used.UseManufacturers(&TestOui());
  for (const FrameSummary& f : MixedFrames()) used.Add(f);
  used.Clear();
  EXPECT_EQ(Json(used), Json(fresh));
  EXPECT_EQ(Csv(used), Csv(fresh));
}

// ---- frames through the library, as the stats job takes them ----------------

#define AP "001b630000a0"
#define STA "001b63000001"
#define STA2 "001b63000002"
#define BC "ffffffffffff"
#define SEQ "1000"

// A summary of the raw 802.11 frame in hex, as StatsJob makes it: the
// library's records of it (a data frame followed by its DataTextSize
// trailer) and its facts.
FrameSummary FromFrame(const std::string& hex, uint64_t seconds = 1700000000, bool fcs_bad = false) {
  std::vector<uint8_t> frame = Hex(hex);
  FrameSummary s;
  s.seconds = seconds;
  s.original = static_cast<uint32_t>(frame.size());
  s.facts = ReadFrameFacts(frame.data(), static_cast<uint32_t>(frame.size()));
  if (frame.size() >= 2 && ((frame[0] >> 2) & 3) == 2) frame.insert(frame.end(), 4, 0);
  MessageInfo mi;
  GetMessageInfo(WLANDEC_FLAGS(WLANDEC_KIND_NONE, 0), static_cast<int32_t>(frame.size()), frame.data(), &mi);
  s.type_subtype_code = static_cast<uint32_t>(mi.TypeSubtypeCode);
  s.unicast = mi.UnicastFlag;
  s.multicast = mi.MulticastFlag;
  s.broadcast = mi.BroadcastFlag;
  s.retry = mi.RetryFlag;
  s.fcs_status = fcs_bad ? 1 : mi.FcsStatus;
  s.ds_channel = mi.DsChannel;
  s.security_type = mi.SecurityType;
  s.privacy = mi.PrivacyFlag;
  std::memcpy(s.ssid, mi.Ssid, sizeof s.ssid);
  return s;
}

std::string Beacon(const std::string& bssid, const std::string& ssid_hex, const char* capability = "1100",
                   const std::string& ta = "") {
  const std::size_t n = Hex(ssid_hex).size();
  char length[3];
  std::snprintf(length, sizeof length, "%02zx", n);
  return "8000 0000 " BC + (ta.empty() ? bssid : ta) + bssid + SEQ "0000000000000000 6400 " + capability + "00" +
         length + ssid_hex + "01028284";
}

StatsCollector Collect(const std::vector<FrameSummary>& frames) {
  StatsCollector c;
  c.UseManufacturers(&TestOui());
  for (const FrameSummary& f : frames) c.Add(f);
  return c;
}

// The JSON object of a station or access point: from its address member to
// the end of its object.
std::string ObjectOf(const std::string& json, const std::string& key, const std::string& mac) {
  const std::size_t at = json.find("{\"" + key + "\":\"" + mac + "\"");
  if (at == std::string::npos) return "";
  int depth = 0;
  for (std::size_t i = at; i < json.size(); ++i) {
    if (json[i] == '{') ++depth;
    if (json[i] == '}' && --depth == 0) return json.substr(at, i - at + 1);
  }
  return "";
}

// ---- bursts of deauthentications --------------------------------------------

// The JSON list of bursts.
std::string BurstsJson(const StatsCollector& c) {
  const std::string json = Json(c);
  const std::size_t at = json.find("\"deauthentication_bursts\":");
  return at == std::string::npos ? "" : json.substr(at, json.find(']', at) - at + 1);
}

struct BurstCase {
  const char* desc;
  int64_t second;               // the frames' times are microseconds after it
  std::vector<int64_t> micros;  // in the order the frames come
  std::size_t untimed;          // frames without a time, after them
  const char* bursts;           // the JSON list
};

#define NO_BURSTS "\"deauthentication_bursts\":[]"
#define BURSTS(frames, bursts, peak, first)                                                                      \
  "\"deauthentication_bursts\":[{\"transmitter\":\"00:1b:63:00:a0:07\",\"frames\":" frames ",\"bursts\":" bursts \
  ",\"peak_in_second\":" peak ",\"first_burst\":" first "}]"

// Runs of frames every step microseconds.
std::vector<int64_t> Every(int64_t from, int64_t step, int n) {
  std::vector<int64_t> t;
  for (int i = 0; i < n; ++i) t.push_back(from + step * i);
  return t;
}
std::vector<int64_t> Joined(std::vector<int64_t> a, const std::vector<int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<int64_t> Backwards(std::vector<int64_t> a) {
  std::reverse(a.begin(), a.end());
  return a;
}

// The window is any [t, t + 1 s), wherever t falls.
const BurstCase kBurstCases[] = {
    // 0.60, 0.68, ... 1.40 s: 5 frames in one clock second, 6 in the next.
    {"eleven_across_a_clock_second", 1700000000, Every(600000, 80000, 11), 0,
     BURSTS("11", "1", "11", "1700000000.600000000")},
    {"ten_within_half_a_second_are_none", 1700000000, Every(0, 50000, 10), 0, NO_BURSTS},
    {"eleven_within_999999us", 1700000000, Joined(Every(0, 100000, 10), {999999}), 0,
     BURSTS("11", "1", "11", "1700000000.000000000")},
    // Half-open: the frame 1.000000 s after the first is in the next window.
    {"eleven_spanning_exactly_one_second", 1700000000, Joined(Every(0, 100000, 10), {1000000}), 0, NO_BURSTS},
    {"eleven_at_one_instant", 1700000000, Every(250000, 0, 11), 0, BURSTS("11", "1", "11", "1700000000.250000000")},
    // The second flood starts 1.1 s after the first one's last frame.
    {"two_floods_more_than_a_second_apart", 1700000000, Joined(Every(0, 50000, 11), Every(1600000, 50000, 12)), 0,
     BURSTS("23", "2", "12", "1700000000.000000000")},
    // 0.95 s apart, but no window of more than ten frames holds both.
    {"two_floods_no_heavy_window_joins", 1700000000, Joined(Every(0, 10000, 11), Every(1050000, 10000, 11)), 0,
     BURSTS("22", "2", "11", "1700000000.000000000")},
    // A frame every 50 ms for 2 s: 20 in any window, overlapping windows.
    {"flood_longer_than_a_second_is_one_burst", 1700000000, Every(0, 50000, 41), 0,
     BURSTS("41", "1", "20", "1700000000.000000000")},
    {"frames_out_of_order", 1700000000, Backwards(Every(600000, 80000, 11)), 0,
     BURSTS("11", "1", "11", "1700000000.600000000")},
    // Without a time a frame counts, but in no window.
    {"ten_with_times_and_five_without_are_none", 1700000000, Every(0, 50000, 10), 5, NO_BURSTS},
    {"eleven_with_times_and_three_without", 1700000000, Every(0, 50000, 11), 3,
     BURSTS("14", "1", "11", "1700000000.000000000")},
    // Seconds are signed: -2 s and 0.6 s is -1.4 s.
    {"before_1970", -2, Every(600000, 80000, 11), 0, BURSTS("11", "1", "11", "-1.400000000")},
    // No capture's time: beyond what 64 bits of microseconds hold.
    {"beyond_microseconds_in_no_window", int64_t{1} << 62, Every(0, 1000, 11), 0, NO_BURSTS},
};

// Named by its description, not its bytes, when it fails.
void PrintTo(const BurstCase& b, std::ostream* os) { *os << b.desc; }

class StatsBursts : public testing::TestWithParam<BurstCase> {};

std::vector<FrameSummary> BurstFrames(const BurstCase& b) {
  std::vector<FrameSummary> frames;
  for (const int64_t t : b.micros) frames.push_back(DeauthAt(b.second + t / 1000000, t % 1000000));
  for (std::size_t i = 0; i < b.untimed; ++i) frames.push_back(DeauthAt(0, 0, false));
  return frames;
}

TEST_P(StatsBursts, WithinAnySecondAsWholeInPartsAndArchived) {
  const BurstCase& b = GetParam();
  const std::vector<FrameSummary> frames = BurstFrames(b);
  const StatsCollector whole = Collect(frames);
  EXPECT_EQ(BurstsJson(whole), b.bursts);
  std::string whole_archive;
  whole.Save(&whole_archive);
  // Split anywhere, also inside a burst, the parts merged give the whole.
  for (std::size_t split = 0; split <= frames.size(); ++split) {
    StatsCollector merged = Collect({frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(split)});
    merged.Merge(Collect({frames.begin() + static_cast<std::ptrdiff_t>(split), frames.end()}));
    EXPECT_EQ(Json(merged), Json(whole)) << "split at " << split;
    std::string archive;
    merged.Save(&archive);
    EXPECT_EQ(archive, whole_archive) << "split at " << split;
  }
  StatsCollector loaded;
  std::string error;
  ASSERT_TRUE(loaded.Load(reinterpret_cast<const uint8_t*>(whole_archive.data()), whole_archive.size(), &error))
      << error;
  loaded.UseManufacturers(&TestOui());
  EXPECT_EQ(BurstsJson(loaded), b.bursts);
  EXPECT_EQ(Json(loaded), Json(whole));
}

INSTANTIATE_TEST_SUITE_P(Bursts, StatsBursts, testing::ValuesIn(kBurstCases),
                         [](const testing::TestParamInfo<BurstCase>& param) { return std::string(param.param.desc); });

// The table and the report name what the JSON does.
TEST(StatsBursts, TableRowOfTheTransmitter) {
  const StatsCollector c = Collect(BurstFrames(kBurstCases[0]));
  const std::string table = Table(c);
  EXPECT_NE(table.find("Bursts (more than 10 deauthentications or disassociations in a second): 1 transmitters\n"
                       "  Transmitter           Frames     Bursts Peak in second  First burst\n"
                       "  00:1b:63:00:a0:07         11          1             11  2023-11-14 22:13:20.600\n"),
            std::string::npos)
      << table;
}

// The report flags the transmitter with the same figures.
TEST(StatsBursts, ReportRowOfTheTransmitter) {
  StatsCollector stats;
  ReportCollector report;
  for (const FrameSummary& f : BurstFrames(kBurstCases[0])) {
    stats.Add(f);
    report.Add(f, FrameAir{});
  }
  std::string page;
  WriteReport(&page, {}, stats, report);
  const std::size_t at = page.find("id=\"burst-table\"");
  ASSERT_NE(at, std::string::npos) << page;
  const std::string table = page.substr(at, page.find("</table>", at) - at);
  EXPECT_NE(table.find("<tbody><tr><td class=\"mac\">00:1b:63:00:a0:07</td><td class=\"n\" data-v=\"11\">11</td>"
                       "<td class=\"n\" data-v=\"1\">1</td><td class=\"n\" data-v=\"11\">11</td>"
                       "<td>2023-11-14 22:13:20.600</td></tr></tbody>"),
            std::string::npos)
      << table;
  EXPECT_NE(page.find("Bursts: more than 10 deauthentications or disassociations within a second from 1 transmitter."),
            std::string::npos);
}

// A flood given backwards (each frame earlier than the one before), a
// frame a millisecond for 100 s, added frame by frame and in batches merged
// in turn (each batch earlier than the one before): sorted in a bounded
// number of moves per frame, one burst of 1000 frames a second from its
// earliest frame.
TEST(StatsBursts, LongFloodBackwards) {
  std::vector<FrameSummary> frames;
  for (int64_t t = 99999999; t >= 0; t -= 1000) frames.push_back(DeauthAt(1700000000 + t / 1000000, t % 1000000));
  const char* want = BURSTS("100000", "1", "1000", "1700000000.000999000");
  StatsCollector whole;
  for (const FrameSummary& f : frames) whole.Add(f);
  EXPECT_EQ(BurstsJson(whole), want);
  StatsCollector merged;
  StatsCollector batch;
  for (std::size_t start = 0; start < frames.size(); start += 4096) {
    batch.Clear();
    for (std::size_t i = start; i < frames.size() && i < start + 4096; ++i) batch.Add(frames[i]);
    merged.Merge(batch);
  }
  EXPECT_EQ(BurstsJson(merged), want);
}

// Statistics of the version before frame times (counts by clock second)
// are refused, not read as these.
TEST(StatsBursts, ArchiveOfTheVersionBeforeIsRefused) {
  std::string archive;
  Collect(BurstFrames(kBurstCases[0])).Save(&archive);
  ASSERT_GE(archive.size(), 4u);
  EXPECT_EQ(archive.substr(0, 4), std::string("\x06\x00\x00\x00", 4));
  archive[0] = '\x05';
  StatsCollector loaded;
  std::string error;
  EXPECT_FALSE(loaded.Load(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), &error));
  EXPECT_EQ(error, "statistics of another version or not statistics at all");
}

#undef BURSTS
#undef NO_BURSTS

TEST(StatsStations, CountWhatTheyTransmitAndWhatTheyReceive) {
  const StatsCollector c = Collect({
      FromFrame(Beacon(AP, "6c6162")),
      // Data from the station, retried: 28 bytes.
      FromFrame("0809 0000 " AP STA AP SEQ "aabbccdd"),
      // Data to it from the distribution system: 30 bytes. The record's
      // TransmitterAddress holds the station here, its TA is the AP.
      FromFrame("0802 0000 " STA AP AP SEQ "aabbccddeeff"),
      // ACK to it: 10 bytes, a receiver only.
      FromFrame("d400 0000 " STA),
      // RTS from it: 16 bytes.
      FromFrame("b400 0000 " AP STA),
      // A frame that failed its FCS check names nobody.
      FromFrame("0802 0000 " STA2 AP AP SEQ "00", 1700000000, true),
  });
  const std::string json = Json(c);
  const std::string want =
      "{\"address\":\"00:1b:63:00:00:01\",\"manufacturer\":\"Apple, Inc.\",\"bssid\":\"00:1b:63:00:00:a0\","
      "\"tx_frames\":2,\"tx_bytes\":44,\"rx_frames\":2,\"rx_bytes\":40,\"retries\":1,\"first_seen\":1700000000.000000000";
  EXPECT_EQ(ObjectOf(json, "address", "00:1b:63:00:00:01").substr(0, want.size()), want);
  // The access point is listed as one, not as a station; the station of the
  // bad frame not at all.
  EXPECT_EQ(ObjectOf(json, "address", "00:1b:63:00:00:a0"), "");
  EXPECT_EQ(ObjectOf(json, "address", "00:1b:63:00:00:02"), "");
  EXPECT_NE(json.find("\"fcs_errors\":{\"frames\":1,\"bytes\":25}"), std::string::npos) << json;
  const std::string table = Table(c);
  EXPECT_NE(table.find("TX frames       TX bytes  RX frames       RX bytes  Retries"), std::string::npos) << table;
  EXPECT_NE(table.find("00:1b:63:00:00:01  00:1b:63:00:00:a0          2             44          2             40"
                       "        1"),
            std::string::npos)
      << table;
}

TEST(StatsStations, BusiestFirstAndWithoutBssidFromProbes) {
  const StatsCollector c = Collect({
      // A probe names no network the station belongs to.
      FromFrame("4000 0000 " BC STA2 BC SEQ "0000"),
      FromFrame("5000 0000 " STA2 AP AP SEQ "0000000000000000 6400 1100 0000"),
      FromFrame("d400 0000 " STA),
      FromFrame("d400 0000 " STA),
      FromFrame("d400 0000 " STA),
  });
  const std::string json = Json(c);
  const std::size_t busy = json.find("{\"address\":\"00:1b:63:00:00:01\"");
  const std::size_t quiet = json.find("{\"address\":\"00:1b:63:00:00:02\"");
  ASSERT_NE(busy, std::string::npos);
  ASSERT_NE(quiet, std::string::npos);
  EXPECT_LT(busy, quiet);
  EXPECT_NE(ObjectOf(json, "address", "00:1b:63:00:00:02").find("\"bssid\":null"), std::string::npos);
}

TEST(StatsAccessPoints, MeshPointsAndIbssNetworksAreListedByKind) {
  const StatsCollector c = Collect({
      FromFrame(Beacon(AP, "6c6162")),
      // A mesh point: neither ESS nor IBSS; and one whose BSSID field is zero.
      FromFrame(Beacon("001b630000b0", "", "0000")),
      FromFrame(Beacon("000000000000", "", "0000", "001b630000b1")),
      // An IBSS: its BSSID is the network's, its sender a station.
      FromFrame(Beacon("021b630000c2", "6164686f63", "0200", STA2)),
      // A BSSID seen only in an exchange.
      FromFrame("c000 0000 " STA "001b630000d0 001b630000d0" SEQ "0100"),
  });
  const std::string json = Json(c);
  for (const auto& [mac, kind] : std::vector<std::pair<std::string, std::string>>{{"00:1b:63:00:00:a0", "\"ap\""},
                                                                                  {"00:1b:63:00:00:b0", "\"mesh\""},
                                                                                  {"00:1b:63:00:00:b1", "\"mesh\""},
                                                                                  {"02:1b:63:00:00:c2", "\"ibss\""},
                                                                                  {"00:1b:63:00:00:d0", "null"}}) {
    EXPECT_NE(ObjectOf(json, "bssid", mac).find("\"kind\":" + kind), std::string::npos) << mac << "\n" << json;
    EXPECT_EQ(ObjectOf(json, "address", mac), "") << mac << " listed as a station";
  }
  // The IBSS member stays a station; the exchange-only row has no security.
  EXPECT_NE(ObjectOf(json, "address", "00:1b:63:00:00:02"), "");
  EXPECT_NE(ObjectOf(json, "bssid", "00:1b:63:00:00:d0").find("\"security\":null"), std::string::npos);
  EXPECT_NE(ObjectOf(json, "bssid", "02:1b:63:00:00:c2").find("\"manufacturer\":null"), std::string::npos)
      << "a locally administered BSSID has no manufacturer";
}

// The capture holds no beacon of the network: its data frames name the
// access point, which is then not taken for a station.
TEST(StatsAccessPoints, ListedByTheBssidOfDataFrames) {
  const StatsCollector c = Collect({
      FromFrame("0801 0000 " AP STA AP SEQ "00", 1700000001),
      FromFrame("0802 0000 " STA AP AP SEQ "00", 1700000002),
      FromFrame("d400 0000 " AP, 1700000003),
  });
  const std::string json = Json(c);
  const std::string ap = ObjectOf(json, "bssid", "00:1b:63:00:00:a0");
  EXPECT_NE(ap.find("\"kind\":null"), std::string::npos) << ap;
  EXPECT_NE(ap.find("\"ssid\":\"\",\"ssid_bytes\":null,\"ssid_text\":null,\"ssids\":[]"), std::string::npos) << ap;
  EXPECT_NE(ap.find("\"security\":null,\"beacons\":0,\"probe_responses\":0,\"signal_dbm\":null,"
                    "\"first_seen\":1700000001.000000000,\"last_seen\":1700000002.000000000"),
            std::string::npos)
      << ap;
  EXPECT_EQ(ObjectOf(json, "address", "00:1b:63:00:00:a0"), "");
  EXPECT_NE(ObjectOf(json, "address", "00:1b:63:00:00:01"), "");
}

TEST(StatsEvents, CountedAtTheAccessPointAndTheStation) {
  const StatsCollector c = Collect({
      FromFrame(Beacon(AP, "6c6162")),
      FromFrame("b000 0000 " AP STA AP SEQ "0000 0100 0000"),     // auth request
      FromFrame("b000 0000 " STA AP AP SEQ "0000 0200 0000"),     // success
      FromFrame("b000 0000 " STA2 AP AP SEQ "0000 0200 1100"),    // refused, 17
      FromFrame("b040 0000 " AP STA AP SEQ "01020300 00000000"),  // WEP step 3, protected
      FromFrame("0000 0000 " AP STA AP SEQ "1100 0a00 00036c6162"),
      FromFrame("1000 0000 " STA AP AP SEQ "1100 0000 01c0"),
      FromFrame("3000 0000 " STA2 AP AP SEQ "1100 1100 0000"),  // reassociation refused, 17
      FromFrame("c000 0000 " STA AP AP SEQ "0700"),
      FromFrame("c000 0000 " STA AP AP SEQ "0700"),
      FromFrame("c000 0000 " BC AP AP SEQ "0300"),        // to everyone: the AP's only
      FromFrame("c040 0000 " STA AP AP SEQ "0700 0000"),  // protected: no reason
      FromFrame("a000 0000 " AP STA AP SEQ "0800"),
      FromFrame("0802 0000 " STA AP AP SEQ "aaaa03000000888e 0203005f"),
      FromFrame("0801 0000 " AP STA AP SEQ "aaaa03000000888e 0103005f"),
  });
  const std::string json = Json(c);
  const std::string ap = ObjectOf(json, "bssid", "00:1b:63:00:00:a0");
  const std::string at_ap =
      "\"events\":{\"deauthentication\":{\"frames\":4,\"by_reason\":[{\"code\":3,\"frames\":1},{\"code\":7,"
      "\"frames\":2}]},\"disassociation\":{\"frames\":1,\"by_reason\":[{\"code\":8,\"frames\":1}]},"
      "\"authentication\":{\"requests\":2,\"responses\":2,\"by_status\":[{\"code\":0,\"frames\":1},{\"code\":17,"
      "\"frames\":1}]},\"association\":{\"requests\":1,\"responses\":2,\"by_status\":[{\"code\":0,\"frames\":1},"
      "{\"code\":17,\"frames\":1}]},\"eapol\":2}";
  EXPECT_NE(ap.find(at_ap), std::string::npos) << ap;
  const std::string sta = ObjectOf(json, "address", "00:1b:63:00:00:01");
  const std::string at_sta =
      "\"events\":{\"deauthentication\":{\"frames\":3,\"by_reason\":[{\"code\":7,\"frames\":2}]},"
      "\"disassociation\":{\"frames\":1,\"by_reason\":[{\"code\":8,\"frames\":1}]},\"authentication\":{"
      "\"requests\":2,\"responses\":1,\"by_status\":[{\"code\":0,\"frames\":1}]},\"association\":{\"requests\":1,"
      "\"responses\":1,\"by_status\":[{\"code\":0,\"frames\":1}]},\"eapol\":2}";
  EXPECT_NE(sta.find(at_sta), std::string::npos) << sta;
  const std::string table = Table(c);
  EXPECT_NE(table.find("Events: 3 access points and stations"), std::string::npos) << table;
  EXPECT_NE(table.find("deauth reason 3 x1, 7 x2; disassoc reason 8 x1; auth status 0 x1, 17 x1; assoc status 0 x1, "
                       "17 x1"),
            std::string::npos)
      << table;
}

TEST(StatsStations, ProbedSsidsOncePerSsidInTheOrderSeenUpToTheirCap) {
  std::vector<FrameSummary> frames;
  frames.push_back(FromFrame("4000 0000 " BC STA BC SEQ "0000"));  // wildcard: not listed
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 20; ++i) {
      char ssid[8];
      std::snprintf(ssid, sizeof ssid, "7025%02x", 0x41 + i);  // "p%A", "p%B", ...
      frames.push_back(FromFrame("4000 0000 " BC STA BC SEQ "0003" + std::string(ssid)));
    }
  }
  const std::string sta = ObjectOf(Json(Collect(frames)), "address", "00:1b:63:00:00:01");
  std::string texts = "\"probed_ssids\":[";
  std::string bytes = "\"probed_ssids_bytes\":[";
  for (std::size_t i = 0; i < kProbedSsidsPerStation; ++i) {
    const char* sep = i == 0 ? "" : ",";
    texts += std::string(sep) + "\"p%" + static_cast<char>('A' + i) + "\"";
    char hex[12];
    std::snprintf(hex, sizeof hex, "\"7025%02X\"", static_cast<unsigned>(0x41 + i));
    bytes += std::string(sep) + hex;
  }
  EXPECT_NE(sta.find(texts + "]," + bytes + "]"), std::string::npos) << sta;
}

TEST(StatsAccessPoints, SsidsAsTheLibrarysTextTheirBytesAndTheirText) {
  const StatsCollector c = Collect({
      FromFrame(Beacon(AP, "6c6162")),                    // "lab"
      FromFrame(Beacon(AP, "610062")),                    // "a", NUL, "b"
      FromFrame(Beacon(AP, "636166e9")),                  // Latin-1 "café"
      FromFrame(Beacon(AP, "73617920226869225c783431")),  // say "hi"\x41
      FromFrame(Beacon(AP, "")),                          // hidden
      FromFrame(Beacon(AP, "6c6162")),                    // seen before
  });
  const std::string ap = ObjectOf(Json(c), "bssid", "00:1b:63:00:00:a0");
  EXPECT_NE(ap.find("\"ssid\":\"lab\",\"ssid_bytes\":\"6C6162\",\"ssid_text\":\"lab\","
                    "\"ssids\":[\"lab\",\"a\",\"caf\\u00e9\",\"say \\\"hi\\\"\\\\x41\",\"\"],"
                    "\"ssids_bytes\":[\"6C6162\",\"610062\",\"636166E9\",\"73617920226869225C783431\",\"\"],"
                    "\"ssids_text\":[\"lab\",\"a\\\\x00b\",\"caf\\\\xE9\",\"say \\\"hi\\\"\\\\\\\\x41\",\"\"]"),
            std::string::npos)
      << ap;
  // The table quotes each one so that it reads back: " and \ escaped.
  const std::string table = Table(c);
  EXPECT_NE(table.find("\"lab\", \"a\\x00b\", \"caf\\xE9\", \"say \\\"hi\\\"\\\\x41\", (hidden)"), std::string::npos)
      << table;
}

// Terminal controls in an SSID are shown as their bytes in the table: C1
// controls (here U+009B, which some terminals take as CSI) and the
// bidirectional overrides (here U+202E).
TEST(StatsAccessPoints, TableShowsTerminalControlsAsBytes) {
  const StatsCollector c = Collect({FromFrame(Beacon(AP, "41c29b42e280ae43"))});
  const std::string table = Table(c);
  EXPECT_NE(table.find("\"A\\xC2\\x9BB\\xE2\\x80\\xAEC\""), std::string::npos) << table;
}

TEST(StatsCounts, FramesByDestinationAddressIncludingNone) {
  const StatsCollector c = Collect({
      FromFrame(Beacon(AP, "6c6162")),                     // broadcast
      FromFrame("0802 0000 " STA AP AP SEQ "00"),          // unicast
      FromFrame("0802 0000 01005e000001" AP AP SEQ "00"),  // multicast
      FromFrame("c400 0000 " STA),                         // CTS: to its RA, unicast
      FromFrame("0c00 0000 " AP "0000000000000000"),       // DMG beacon: no destination class
  });
  const std::string json = Json(c);
  EXPECT_NE(json.find("\"by_destination\":{\"unicast\":{\"frames\":2,\"bytes\":35},\"multicast\":{\"frames\":1,"
                      "\"bytes\":25},\"broadcast\":{\"frames\":1,\"bytes\":45},\"none\":{\"frames\":1,\"bytes\":18}},"
                      "\"retries\":"),
            std::string::npos)
      << json;
  const std::string table = Table(c);
  EXPECT_NE(table.find("Frames by destination address"), std::string::npos);
  EXPECT_NE(table.find("  none (no destination address)                         1             18"), std::string::npos)
      << table;
}

struct TimeCase {
  const char* desc;
  uint64_t seconds;
  uint32_t nanoseconds;
  const char* json;
  const char* table;
};

const TimeCase kTimeCases[] = {
    {"year_2009", 1234567890u, 500000000u, "1234567890.500000000", "2009-02-13 23:31:30.500"},
    {"after_2038", 4102444800u, 0, "4102444800.000000000", "2100-01-01 00:00:00.000"},
    {"last_second_of_9999", 253402300799u, 999999999u, "253402300799.999999999", "9999-12-31 23:59:59.999"},
    {"year_10000", 253402300800u, 0, "253402300800.000000000", "253402300800.000"},
    // Seconds are a signed count (pcapng if_tsoffset): tshark shows
    // -3600 s and a quarter as -3599.75.
    {"before_1970", uint64_t{0} - 3600u, 250000000u, "-3599.750000000", "-3599.750"},
    {"largest", uint64_t{std::numeric_limits<int64_t>::max()}, 999999999u, "9223372036854775807.999999999",
     "9223372036854775807.999"},
    {"smallest", uint64_t{1} << 63, 0, "-9223372036854775808.000000000", "-9223372036854775808.000"},
};

class StatsTimes : public testing::TestWithParam<TimeCase> {};

TEST_P(StatsTimes, SignedInJsonAndAsUtcOrSecondsInTheTable) {
  const TimeCase& t = GetParam();
  FrameSummary f = FromFrame(Beacon(AP, "6c6162"), t.seconds);
  f.nanoseconds = t.nanoseconds;
  const StatsCollector c = Collect({f});
  EXPECT_NE(Json(c).find(std::string("\"first_seen\":") + t.json + ",\"last_seen\":" + t.json), std::string::npos)
      << Json(c);
  EXPECT_NE(Table(c).find(t.table), std::string::npos) << Table(c);
  std::string csv;
  c.WriteApsCsv(&csv);
  EXPECT_NE(csv.find(std::string(",") + t.json + "," + t.table + ","), std::string::npos) << csv;
}

INSTANTIATE_TEST_SUITE_P(Times, StatsTimes, testing::ValuesIn(kTimeCases),
                         [](const testing::TestParamInfo<TimeCase>& param) { return std::string(param.param.desc); });

// ---- CSV ---------------------------------------------------------------------

struct CsvCase {
  const char* desc;
  const char* field;
  const char* plain;  // AppendCsvField
  const char* text;   // AppendCsvText
};

const CsvCase kCsvCases[] = {
    {"plain", "lab-net", "lab-net", "lab-net"},
    {"empty", "", "", ""},
    {"comma", "a,b", "\"a,b\"", "\"a,b\""},
    {"quote_doubled", "say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
    {"line_break", "a\nb", "\"a\nb\"", "\"a\nb\""},
    {"carriage_return", "a\rb", "\"a\rb\"", "\"a\rb\""},
    {"formula_equals", "=1+2", "=1+2", "'=1+2"},
    {"formula_plus", "+1", "+1", "'+1"},
    {"formula_minus", "-1", "-1", "'-1"},
    {"formula_at", "@SUM(A1)", "@SUM(A1)", "'@SUM(A1)"},
    {"formula_tab", "\t=1", "\t=1", "'\t=1"},
    {"formula_and_quotes", "=HYPERLINK(\"x\",\"y\")", "\"=HYPERLINK(\"\"x\"\",\"\"y\"\")\"",
     "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
    {"formula_sign_inside", "a=b", "a=b", "a=b"},
    {"own_leading_quote", "'+1", "'+1", "''+1"},
    {"quote_inside", "a'b", "a'b", "a'b"},
};

class CsvFields : public testing::TestWithParam<CsvCase> {};

TEST_P(CsvFields, QuotedWhenNeededAndFormulasDefused) {
  const CsvCase& c = GetParam();
  std::string plain;
  AppendCsvField(&plain, c.field);
  EXPECT_EQ(plain, c.plain);
  std::string text;
  AppendCsvText(&text, c.field);
  EXPECT_EQ(text, c.text);
}

INSTANTIATE_TEST_SUITE_P(Fields, CsvFields, testing::ValuesIn(kCsvCases),
                         [](const testing::TestParamInfo<CsvCase>& param) { return std::string(param.param.desc); });

TEST(StatsCsv, AccessPointAndStationTables) {
  const StatsCollector c = Collect({
      FromFrame(Beacon(AP, "6c6162"), 1700000000),
      FromFrame(Beacon(AP, "3d636d64"), 1700000001),                     // "=cmd"
      FromFrame(Beacon("00d0ef0000a1", "612c0a62"), 1700000002),         // "a,\nb" of a maker whose name is "=IGT"
      FromFrame("4000 0000 " BC STA BC SEQ "0004686f6d65", 1700000003),  // probes for "home"
      FromFrame("4000 0000 " BC STA BC SEQ "00032d3133", 1700000004),    // and "-13"
      FromFrame("c000 0000 " STA AP AP SEQ "0700", 1700000005),
      FromFrame("0801 0000 " AP STA AP SEQ "aaaa03000000888e 0203005f", 1700000006),
  });
  std::string aps;
  c.WriteApsCsv(&aps);
  EXPECT_EQ(
      aps,
      "bssid,kind,manufacturer,ssid,ssid_bytes,ssids,channel,security,beacons,probe_responses,signal_dbm,"
      "first_seen,first_seen_utc,last_seen,last_seen_utc,deauthentications,deauthentication_reasons,"
      "disassociations,disassociation_reasons,auth_requests,auth_responses,auth_statuses,assoc_requests,"
      "assoc_responses,assoc_statuses,eapol,security_label,akm_names,pairwise,group_cipher,group_mgmt_cipher,"
      "pmf,wps,radio_channel,band,generation,width_mhz,streams,signal_min_dbm,signal_median_dbm,signal_max_dbm\r\n"
      "00:1b:63:00:00:a0,ap,\"Apple, Inc.\",lab,6C6162,\"lab\n=cmd\",,WEP/WPA,2,0,,1700000000.000000000,"
      "2023-11-14 22:13:20.000,1700000006.000000000,2023-11-14 22:13:26.000,1,7:1,0,,0,0,,0,0,,1,WEP,,,,,,,,,,,,,,\r\n"
      "00:d0:ef:00:00:a1,ap,'=IGT,\"a,\\x0Ab\",612C0A62,\"a,\\x0Ab\",,WEP/WPA,1,0,,1700000002.000000000,"
      "2023-11-14 22:13:22.000,1700000002.000000000,2023-11-14 22:13:22.000,0,,0,,0,0,,0,0,,0,WEP,,,,,,,,,,,,,,\r\n");
  std::string stations;
  c.WriteStationsCsv(&stations);
  EXPECT_EQ(stations,
            "address,manufacturer,bssid,tx_frames,tx_bytes,rx_frames,rx_bytes,retries,first_seen,first_seen_utc,"
            "last_seen,last_seen_utc,probed_ssids,deauthentications,deauthentication_reasons,disassociations,"
            "disassociation_reasons,auth_requests,auth_responses,auth_statuses,assoc_requests,assoc_responses,"
            "assoc_statuses,eapol,associated_security,handshake_messages,handshake_complete,pmkid,generation,width_mhz,"
            "streams,signal_min_dbm,signal_median_dbm,signal_max_dbm\r\n"
            "00:1b:63:00:00:01,\"Apple, Inc.\",00:1b:63:00:00:a0,3,95,1,26,0,1700000003.000000000,"
            "2023-11-14 22:13:23.000,1700000006.000000000,2023-11-14 22:13:26.000,\"home\n-13\",1,7:1,0,,0,0,,0,0,,"
            "1,,,0,0,,,,,,\r\n");
}

// An access point's security from its last beacon (RSN: CCMP, PSK and SAE,
// MFPC; WPS configured), a station's from its association request (SAE
// only), through a merge and an archive as frame by frame.
TEST(StatsSecurity, AccessPointsAnnounceStationsAssociate) {
  const std::string rsn_transition = "3018 0100 000fac04 0100 000fac04 0200 000fac02 000fac08 8000";
  const std::vector<FrameSummary> frames = {
      FromFrame(Beacon(AP, "6c6162", "1100", "") + "3014 0100 000fac04 0100 000fac04 0100 000fac02 0000", 1700000000),
      FromFrame(Beacon(AP, "6c6162") + rsn_transition + "dd0e 0050f204 104a000110 1044000102", 1700000001),
      // Association request: capability, listen interval, SSID "lab", RSN with SAE.
      FromFrame("0000 0000 " AP STA AP SEQ "1100 0a00 00036c6162 3014 0100 000fac04 0100 000fac04 0100 000fac08 8000",
                1700000002),
  };
  StatsCollector merged = Collect({frames[0]});
  merged.Merge(Collect({frames[1], frames[2]}));
  std::string archive;
  merged.Save(&archive);
  StatsCollector loaded;
  std::string error;
  ASSERT_TRUE(loaded.Load(reinterpret_cast<const uint8_t*>(archive.data()), archive.size(), &error)) << error;
  loaded.UseManufacturers(&TestOui());
  for (const StatsCollector* c : {&merged, &loaded}) {
    std::string json;
    c->WriteJson(&json, "f", 105, "IEEE802_11");
    const std::string ap = ObjectOf(json, "bssid", "00:1b:63:00:00:a0");
    EXPECT_NE(ap.find("\"security_label\":\"WPA3-Transition\",\"akm_names\":\"PSK+SAE\",\"pairwise\":\"CCMP-128\","
                      "\"group_cipher\":\"CCMP-128\",\"group_mgmt_cipher\":null,\"pmf\":\"capable\","
                      "\"wps\":\"configured\""),
              std::string::npos)
        << ap;
    EXPECT_NE(ObjectOf(json, "address", "00:1b:63:00:00:01").find("\"associated_security\":\"WPA3-Personal\""),
              std::string::npos);
    std::string table;
    c->WriteTable(&table, "f", 105, "IEEE802_11");
    EXPECT_NE(table.find("00:1b:63:00:00:a0 WPA3-Transition     PSK+SAE"), std::string::npos) << table;
  }
}

// ---- radio ---------------------------------------------------------------------

// An access point's three beacons and a station's association request and
// data frame, with the levels and capabilities given: the CSV tables' radio
// fields, and the mean of the AP's levels rounded (-48.67 is -49, which
// integer division would make -48).
TEST(StatsRadio, ChannelCapabilitiesAndSignalSpread) {
  std::vector<FrameSummary> frames;
  const int ap_levels[] = {-48, -49, -49};
  for (const int level : ap_levels) {
    FrameSummary f = FromFrame(Beacon(AP, "6c6162"));
    f.has_signal = f.radio.has_signal = true;
    f.signal_dbm = level;
    f.radio.signal_dbm = static_cast<int8_t>(level);
    f.radio.has_channel = f.radio.has_frequency = true;
    f.radio.channel = 36;
    f.radio.frequency = 5180;
    f.facts.elements.generation = 5;
    f.facts.elements.max_width = 80;
    f.facts.elements.max_streams = 2;
    frames.push_back(f);
  }
  // Association request of the station: capability, listen interval, SSID.
  FrameSummary request = FromFrame("0000 0000 " AP STA AP SEQ "1100 0a00 00036c6162");
  request.facts.elements.generation = 6;
  request.facts.elements.max_width = 160;
  request.facts.elements.max_streams = 2;
  request.radio.has_signal = true;
  request.radio.signal_dbm = -70;
  frames.push_back(request);
  FrameSummary data = FromFrame("0801 0000 " AP STA AP SEQ "00");
  data.radio.has_signal = true;
  data.radio.signal_dbm = -60;
  frames.push_back(data);
  const StatsCollector c = Collect(frames);
  std::string aps;
  c.WriteApsCsv(&aps);
  EXPECT_NE(aps.find(",WEP/WPA,3,0,-49,"), std::string::npos) << aps;
  EXPECT_NE(aps.find(",36,5 GHz,5,80,2,-49,-49,-48\r\n"), std::string::npos) << aps;
  std::string stations;
  c.WriteStationsCsv(&stations);
  EXPECT_NE(stations.find(",6,160,2,-70,-70,-60\r\n"), std::string::npos) << stations;
  // Saved and loaded, the block is the same.
  std::string saved;
  c.Save(&saved);
  StatsCollector loaded;
  std::string error;
  ASSERT_TRUE(loaded.Load(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), &error)) << error;
  std::string again;
  loaded.WriteStationsCsv(&again);
  EXPECT_NE(again.find(",6,160,2,-70,-70,-60\r\n"), std::string::npos) << again;
}

// ---- frames by channel without a capture channel ------------------------------------------

#define AP2 "001b630000b0"
#define AP3 "001b630000c0"
// DS Parameter Set (element 3) naming a channel (hex).
std::string Ds(const std::string& channel) { return "0301" + channel; }

struct PlacedFrame {
  const char* desc;
  std::string hex;
  int capture_channel;  // 0: the capture header gives none
};

// A BSS that announces channel 6 and one that never announces; a probe
// request naming channel 3; one frame the header places on 11.
std::vector<PlacedFrame> ChannelFrames() {
  return {
      {"beacon of AP on 6", Beacon(AP, "6c6162") + Ds("06"), 0},
      {"data STA to AP", "0801 0000 " AP STA AP SEQ "00", 0},
      {"data AP to STA", "0802 0000 " STA AP AP SEQ "00", 0},
      {"ACK to AP (no BSSID)", "d400 0000 " AP, 0},
      {"RTS STA to AP (no BSSID)", "b400 0000 " AP STA, 0},
      {"ACK to STA", "d400 0000 " STA, 0},
      {"data of AP2, never announced", "0801 0000 " AP2 STA2 AP2 SEQ "00", 0},
      {"probe request naming 3", "4000 0000 " BC STA2 BC SEQ "0000 01028284" + Ds("03"), 0},
      {"data STA to AP, header on 11", "0801 0000 " AP STA AP SEQ "00", 11},
  };
}

struct Collected {
  StatsCollector stats;
  ReportCollector report;
};

// The frames gathered in two parts split before frame cut, merged in order.
void CollectSplit(const std::vector<PlacedFrame>& frames, std::size_t cut, Collected* all) {
  Collected part;
  const std::size_t bounds[3] = {0, cut, frames.size()};
  for (int p = 0; p < 2; ++p) {
    part.stats.Clear();
    part.report.Clear();
    const std::size_t begin = bounds[p];
    const std::size_t end = bounds[p + 1];
    for (std::size_t i = begin; i < end; ++i) {
      const FrameSummary s = FromFrame(frames[i].hex);
      FrameAir air;
      air.capture_channel = frames[i].capture_channel;
      air.mpdu_bytes = s.original + 4;
      part.stats.Add(s);
      part.report.Add(s, air);
    }
    all->stats.Merge(part.stats);
    all->report.Merge(part.report);
  }
}

struct ChannelRow {
  std::size_t channel;
  uint64_t frames, by_bss, by_frame;
};

void ExpectChannels(const ChannelTable& t, const std::vector<ChannelRow>& rows, const std::string& what) {
  for (std::size_t c = 0; c < kChannelSlots; ++c) {
    ChannelRow want{c, 0, 0, 0};
    for (const ChannelRow& r : rows)
      if (r.channel == c) want = r;
    EXPECT_EQ(t.use[c].frames, want.frames) << what << ": channel " << c;
    EXPECT_EQ(t.by_bss[c], want.by_bss) << what << ": channel " << c;
    EXPECT_EQ(t.by_frame[c], want.by_frame) << what << ": channel " << c;
  }
}

// Channel 6: the beacon, both data frames, the ACK and the RTS to AP (by
// their receiver); 3: the probe request; 11: the header's; unknown: the
// ACK to a station and the unannounced BSS's frame. The same at every split,
// the beacon before or after the frames it places.
TEST(StatsChannels, FramesWithoutCaptureChannelTakeTheirBssAnnouncedChannel) {
  const std::vector<PlacedFrame> frames = ChannelFrames();
  const std::vector<ChannelRow> want = {{0, 2, 0, 0}, {3, 1, 0, 1}, {6, 5, 5, 0}, {11, 1, 0, 0}};
  for (std::size_t cut = 0; cut <= frames.size(); ++cut) {
    Collected all;
    CollectSplit(frames, cut, &all);
    ExpectChannels(all.report.Channels(all.stats), want, "split at " + std::to_string(cut));
  }
  // Reversed: the beacon last, in a part of its own.
  std::vector<PlacedFrame> reversed(frames.rbegin(), frames.rend());
  Collected late;
  CollectSplit(reversed, reversed.size() - 1, &late);
  ExpectChannels(late.report.Channels(late.stats), want, "beacon last");
  // The bytes follow the frames: the beacon's 48, two data frames of 25,
  // the ACK's 10 and the RTS's 16.
  EXPECT_EQ(late.report.Channels(late.stats).use[6].bytes, 48u + 25 + 25 + 10 + 16);
}

// A BSS that switched channels: its frames go to the channel announced
// most, the lowest of a tie, also after the statistics are archived; its
// table gives the same channel and band.
TEST(StatsChannels, MostAnnouncedChannelTheLowestOfATie) {
  struct Case {
    const char* desc;
    std::vector<const char*> announced;
    int channel;
  };
  const Case cases[] = {
      {"one channel", {"0b"}, 11},
      {"more on 6", {"01", "06", "06"}, 6},
      {"a tie of 1 and 6, either order", {"06", "01", "01", "06"}, 1},
      {"HT Operation only (primary 36)", {}, 36},
  };
  for (const Case& c : cases) {
    std::vector<PlacedFrame> frames;
    for (const char* ch : c.announced) frames.push_back({"beacon", Beacon(AP3, "6c6162") + Ds(ch), 0});
    // HT Operation (61): primary channel 36, then 21 octets.
    if (c.announced.empty()) frames.push_back({"beacon", Beacon(AP3, "6c6162") + "3d16 24" + std::string(42, '0'), 0});
    frames.push_back({"data", "0801 0000 " AP3 STA AP3 SEQ "00", 0});
    Collected all;
    CollectSplit(frames, frames.size() / 2, &all);
    std::string saved;
    all.stats.Save(&saved);
    StatsCollector loaded;
    std::string error;
    ASSERT_TRUE(loaded.Load(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), &error)) << error;
    const uint64_t key = 0x001b630000c0;
    EXPECT_EQ(all.stats.AnnouncedChannel(key), c.channel) << c.desc;
    EXPECT_EQ(loaded.AnnouncedChannel(key), c.channel) << c.desc << ": loaded";
    const ChannelTable t = all.report.Channels(loaded);
    EXPECT_EQ(t.use[static_cast<std::size_t>(c.channel)].frames, frames.size()) << c.desc;
    EXPECT_EQ(t.use[0].frames, 0u) << c.desc;
    // The access point's radio channel and band in its table, the same.
    std::string aps;
    all.stats.WriteApsCsv(&aps);
    const std::string radio = "," + std::to_string(c.channel) + (c.channel > 14 ? ",5 GHz," : ",2.4 GHz,");
    EXPECT_NE(aps.find(radio), std::string::npos) << c.desc << ": " << aps;
  }
}

// ---- manufacturers -----------------------------------------------------------

TEST(Oui, ReadsTheRegistrysCsv) {
  const OuiTable table = OuiTable::FromCsv(
      "Registry,Assignment,Organization Name,Organization Address\n"
      "MA-L,001B63,\"Apple, Inc.\",\"1 Infinite Loop\"\n"
      "MA-L,001EFC,\"JSC \"\"MASSA-K\"\"\",\"15, A, Pirogovskaya nab.\nSaint-Petersburg\"\r\n"
      "MA-L,b8a44f, Axis Communications AB ,Emdalavägen 14\r\n"
      "MA-S,70B3D5,Not a 24-bit assignment,somewhere\n"
      "MA-L,12345,Too short,somewhere\n"
      "MA-L,001B64\n"
      "MA-L,00D0EF,IGT,9295 PROTOTYPE DRIVE");  // no line break at the end
  EXPECT_EQ(table.size(), 4u);
  struct Lookup {
    const char* mac;
    const char* name;
  };
  for (const Lookup& l : {Lookup{"001b63000001", "Apple, Inc."}, Lookup{"001efc123456", "JSC \"MASSA-K\""},
                          Lookup{"b8a44f000000", "Axis Communications AB"}, Lookup{"00d0ef000000", "IGT"},
                          Lookup{"70b3d5000000", ""}, Lookup{"001b64000000", ""},
                          // Group and locally administered addresses belong to no organization.
                          Lookup{"011b63000001", ""}, Lookup{"021b63000001", ""}}) {
    const std::vector<uint8_t> mac = Hex(l.mac);
    EXPECT_EQ(table.Lookup(mac.data()), l.name) << l.mac;
  }
}

TEST(Oui, MissingFileGivesNoNames) {
  const OuiTable table = OuiTable::FromFile("/nonexistent/oui.csv");
  EXPECT_EQ(table.size(), 0u);
  const std::vector<uint8_t> mac = Hex("001b63000001");
  EXPECT_EQ(table.Lookup(mac.data()), "");
}

// The index the build made of the installed registry names every OUI as
// reading the file does, non-ASCII names and quotes included.
TEST(Oui, BuiltIndexIsTheInstalledRegistry) {
  if (!OuiTable::BuiltFrom(kOuiBuiltIndex, kOuiFile))
    GTEST_SKIP() << "the build indexed no registry, or " << kOuiFile << " changed since";
  const OuiTable read = OuiTable::FromFile(kOuiFile);
  const OuiTable built = OuiTable::FromBuilt(kOuiBuiltIndex);
  ASSERT_GT(read.size(), 1000u);
  ASSERT_EQ(built.size(), read.size());
  std::size_t unusual = 0;
  read.ForEach([&](uint32_t oui, std::string_view name) {
    const uint8_t mac[6] = {
        static_cast<uint8_t>(oui >> 16), static_cast<uint8_t>(oui >> 8), static_cast<uint8_t>(oui), 0, 0, 1};
    for (const char c : name) unusual += (static_cast<unsigned char>(c) >= 0x80 || c == '"' || c == '\\') ? 1 : 0;
    if ((mac[0] & 0x03) == 0) {
      EXPECT_EQ(built.Lookup(mac), name) << std::hex << oui;
    }
  });
  EXPECT_GT(unusual, 0u);
}

// The built index stands for a file only while its size and time are the
// ones it was made from.
TEST(Oui, BuiltIndexOnlyForTheFileItWasMadeFrom) {
  const std::string path = ::testing::TempDir() + "oui-built-from.csv";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("MA-L,001B63,Apple,here\n", f);
  std::fclose(f);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const OuiEntry entry{0x001B63, 0, 5};
  const OuiBuiltIndex same{&entry, 1, "Apple", 5, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  EXPECT_TRUE(OuiTable::BuiltFrom(same, path.c_str()));
  OuiBuiltIndex other = same;
  other.file_size += 1;
  EXPECT_FALSE(OuiTable::BuiltFrom(other, path.c_str()));
  other = same;
  other.file_mtime_nanoseconds += 1;
  EXPECT_FALSE(OuiTable::BuiltFrom(other, path.c_str()));
  other = same;
  other.file_size = -1;  // the build found no registry
  EXPECT_FALSE(OuiTable::BuiltFrom(other, path.c_str()));
  EXPECT_FALSE(OuiTable::BuiltFrom(same, (path + ".gone").c_str()));
  const uint8_t mac[6] = {0x00, 0x1B, 0x63, 0, 0, 1};
  EXPECT_EQ(OuiTable::FromBuilt(same).Lookup(mac), "Apple");
  std::remove(path.c_str());
}

TEST(Oui, NoManufacturerColumnTextWithoutTable) {
  const OuiTable none;
  StatsCollector c;
  c.UseManufacturers(&none);
  c.Add(FromFrame(Beacon(AP, "6c6162")));
  c.Add(FromFrame("d400 0000 " STA));
  const std::string json = Json(c);
  EXPECT_NE(ObjectOf(json, "bssid", "00:1b:63:00:00:a0").find("\"manufacturer\":null"), std::string::npos);
  EXPECT_NE(ObjectOf(json, "address", "00:1b:63:00:00:01").find("\"manufacturer\":null"), std::string::npos);
}

// ---- the position index --------------------------------------------------------------------

// Against std::map: positions as first given, across growth and across the
// clears that free every slot at once (each batch's collector is cleared and
// used again), with keys that differ in one bit, in the top of 48 only, or
// repeat; of one address and of pairs of addresses.
template <class Key>
void CheckPositionIndex(Key (*key_of)(uint64_t)) {
  PositionIndex<Key> index;
  for (uint64_t round = 0; round < 4; ++round) {
    std::map<Key, std::size_t> oracle;
    std::vector<uint64_t> words;
    for (uint64_t i = 0; i < 5000; ++i) words.push_back(i);
    for (unsigned bit = 0; bit < 48; ++bit) words.push_back((uint64_t{1} << bit) | (round << 40));
    for (uint64_t i = 0; i < 3000; ++i) words.push_back((i << 36) ^ 0xFFFFFFFFFu);
    words.push_back(0);
    words.push_back(0xFFFFFFFFFFFFu);
    words.push_back(7);
    for (const uint64_t w : words) {
      const Key key = key_of(w);
      const auto [at, added] = oracle.try_emplace(key, oracle.size());
      EXPECT_EQ(index.Add(key, oracle.size() - (added ? 1 : 0)), std::make_pair(at->second, added)) << w;
    }
    for (const auto& [key, at] : oracle) EXPECT_EQ(index.Find(key), at);
    EXPECT_EQ(index.Find(key_of(uint64_t{1} << 50)), PositionIndex<Key>::kNone);
    index.clear();
    EXPECT_EQ(index.Find(key_of(0)), PositionIndex<Key>::kNone);
    EXPECT_EQ(index.Find(key_of(4999)), PositionIndex<Key>::kNone);
  }
}

TEST(StatsPositionIndex, AsAMapAcrossGrowthAndClears) {
  CheckPositionIndex<uint64_t>([](uint64_t w) { return w; });
  // Pairs that share either half with others.
  CheckPositionIndex<std::pair<uint64_t, uint64_t>>(
      [](uint64_t w) { return std::make_pair(w >> 1, (w & 1) ? w : uint64_t{5}); });
}

}  // namespace
}  // namespace wlandec::capture
