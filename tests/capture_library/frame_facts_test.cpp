// The frame facts the statistics read from each 802.11 frame, and the SSID
// text rule they share with the library's XML.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "frame_facts.h"
#include "hex_fixture.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

using fixture::Hex;

std::string MacOf(bool has, const uint8_t* mac) {
  if (!has) return "";
  std::string s;
  AppendMac(&s, mac);
  return s;
}

int Field(bool has, uint16_t value) { return has ? value : -1; }

// The SSID column: absent "", present and empty "-", else its hex.
std::string SsidOf(const FrameFacts& f) {
  if (!f.has_ssid) return "";
  if (f.ssid_length == 0) return "-";
  std::string s;
  AppendHex(&s, f.ssid, f.ssid_length);
  return s;
}

// Addresses of the fixtures: an access point, two stations, and distinct
// third and fourth addresses.
#define AP "001b630000a0"
#define STA "001b63000001"
#define X3 "001b63000033"
#define X4 "001b63000044"
#define BC "ffffffffffff"
#define SEQ "1000"
#define SNAP_EAPOL "aaaa03000000888e 0203005f02"

struct FactsCase {
  const char* desc;
  const char* hex;
  int type;  // -1: no frame control
  int subtype;
  const char* ra;
  const char* ta;
  const char* bssid;
  int reason;
  int auth_algorithm;
  int auth_sequence;
  int status;
  int capability;
  const char* ssid;
  bool eapol;
};

const FactsCase kFactsCases[] = {
    // Beacon: timestamp, interval 100, capability ESS+privacy, SSID "lab", rates.
    {"beacon", "8000 0000 " BC AP AP SEQ "0000000000000000 6400 1100 00036c6162 01028284", 0, 8, "ff:ff:ff:ff:ff:ff",
     "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, -1, -1, -1, 0x11, "6C6162", false},
    // Beacon of a hidden network: a zero-length SSID element.
    {"beacon_hidden_ssid", "8000 0000 " BC AP AP SEQ "0000000000000000 6400 0100 0000", 0, 8, "ff:ff:ff:ff:ff:ff",
     "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, -1, -1, -1, 0x01, "-", false},
    // Beacon whose SSID element follows a DS Parameter Set element.
    {"beacon_ssid_after_other_element", "8000 0000 " BC AP AP SEQ "0000000000000000 6400 0000 030106 0003616263", 0, 8,
     "ff:ff:ff:ff:ff:ff", "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, -1, -1, -1, 0x00, "616263", false},
    // Beacon whose SSID element claims 5 bytes and holds 2.
    {"beacon_ssid_cut", "8000 0000 " BC AP AP SEQ "0000000000000000 6400 0200 00056162", 0, 8, "ff:ff:ff:ff:ff:ff",
     "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, -1, -1, -1, 0x02, "", false},
    // Beacon with the Order bit: an HT Control field before the body.
    {"beacon_with_ht_control", "8080 0000 " BC AP AP SEQ "00000000 0000000000000000 6400 1100 000178", 0, 8,
     "ff:ff:ff:ff:ff:ff", "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, -1, -1, -1, 0x11, "78", false},
    // Probe request for any network: wildcard SSID.
    {"probe_request_wildcard", "4000 0000 " BC STA BC SEQ "0000 010482848b96", 0, 4, "ff:ff:ff:ff:ff:ff",
     "00:1b:63:00:00:01", "ff:ff:ff:ff:ff:ff", -1, -1, -1, -1, -1, "-", false},
    // Association request: capability, listen interval 10, SSID "lab".
    {"association_request", "0000 0000 " AP STA AP SEQ "1100 0a00 00036c6162", 0, 0, "00:1b:63:00:00:a0",
     "00:1b:63:00:00:01", "00:1b:63:00:00:a0", -1, -1, -1, -1, 0x11, "6C6162", false},
    // Reassociation request: capability, listen interval, current AP, SSID "lab".
    {"reassociation_request", "2000 0000 " AP STA AP SEQ "1100 0a00 " X3 "00036c6162", 0, 2, "00:1b:63:00:00:a0",
     "00:1b:63:00:00:01", "00:1b:63:00:00:a0", -1, -1, -1, -1, 0x11, "6C6162", false},
    // Association response: capability, status 17 (AP unable to handle more STAs), AID.
    {"association_response_refused", "1000 0000 " STA AP AP SEQ "1100 1100 01c0", 0, 1, "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, -1, -1, 17, 0x11, "", false},
    // Authentication: open system, sequence 1, status 0.
    {"authentication_request", "b000 0000 " AP STA AP SEQ "0000 0100 0000", 0, 11, "00:1b:63:00:00:a0",
     "00:1b:63:00:00:01", "00:1b:63:00:00:a0", -1, 0, 1, 0, -1, "", false},
    // Authentication: SAE (3), sequence 2, status 1 (unspecified failure).
    {"authentication_sae_refused", "b000 0000 " STA AP AP SEQ "0300 0200 0100", 0, 11, "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, 3, 2, 1, -1, "", false},
    // Authentication cut after its sequence number.
    {"authentication_cut", "b000 0000 " AP STA AP SEQ "0000 0100", 0, 11, "00:1b:63:00:00:a0", "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", -1, 0, 1, -1, -1, "", false},
    // Authentication with the Protected bit: shared key step 3, ciphertext.
    {"authentication_protected", "b040 0000 " AP STA AP SEQ "01020300 0000 0300 0000", 0, 11, "00:1b:63:00:00:a0",
     "00:1b:63:00:00:01", "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    // Deauthentication, reason 7 (class 3 frame from a nonassociated STA).
    {"deauthentication", "c000 0000 " STA AP AP SEQ "0700", 0, 12, "00:1b:63:00:00:01", "00:1b:63:00:00:a0",
     "00:1b:63:00:00:a0", 7, -1, -1, -1, -1, "", false},
    // Deauthentication with the Protected bit (management frame protection).
    {"deauthentication_protected", "c040 0000 " STA AP AP SEQ "0700 0000", 0, 12, "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    // Disassociation without room for its reason code.
    {"disassociation_without_reason", "a000 0000 " AP STA AP SEQ, 0, 10, "00:1b:63:00:00:a0", "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    // Management frame cut inside its header: its receiver only.
    {"management_cut_in_header", "c000 0000 " STA AP "001b63", 0, 12, "00:1b:63:00:00:01", "", "", -1, -1, -1, -1, -1,
     "", false},
    // Data frames by their DS bits: the BSSID is Address 3, 2, 1 or none.
    {"data_within_bss", "0800 0000 " STA AP X3 SEQ "00", 2, 0, "00:1b:63:00:00:01", "00:1b:63:00:00:a0",
     "00:1b:63:00:00:33", -1, -1, -1, -1, -1, "", false},
    {"data_from_ds", "0802 0000 " STA AP X3 SEQ "00", 2, 0, "00:1b:63:00:00:01", "00:1b:63:00:00:a0",
     "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    {"data_to_ds", "0801 0000 " AP STA X3 SEQ "00", 2, 0, "00:1b:63:00:00:a0", "00:1b:63:00:00:01", "00:1b:63:00:00:a0",
     -1, -1, -1, -1, -1, "", false},
    {"data_wds", "0803 0000 " AP STA X3 SEQ X4 "00", 2, 0, "00:1b:63:00:00:a0", "00:1b:63:00:00:01", "", -1, -1, -1, -1,
     -1, "", false},
    // Data frame cut inside its header: its receiver only.
    {"data_cut_in_header", "0801 0000 " AP STA, 2, 0, "00:1b:63:00:00:a0", "", "", -1, -1, -1, -1, -1, "", false},
    // QoS data cut before its QoS Control field: no address.
    {"qos_data_cut_before_qos_control", "8801 0000 " AP STA X3 SEQ, 2, 8, "", "", "", -1, -1, -1, -1, -1, "", false},
    // EAPOL-Key behind LLC/SNAP, to the access point.
    {"eapol_to_ds", "0801 0000 " AP STA AP SEQ SNAP_EAPOL, 2, 0, "00:1b:63:00:00:a0", "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", true},
    // EAPOL in QoS data with the Order bit: QoS Control, HT Control, LLC/SNAP.
    {"eapol_qos_with_ht_control", "8882 0000 " STA AP AP SEQ "0000 00000000 " SNAP_EAPOL, 2, 8, "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", true},
    // EAPOL in QoS data between two access points: Address 4, QoS Control.
    {"eapol_wds_qos", "8803 0000 " AP STA X3 SEQ X4 "0000 " SNAP_EAPOL, 2, 8, "00:1b:63:00:00:a0", "00:1b:63:00:00:01",
     "", -1, -1, -1, -1, -1, "", true},
    // The same SNAP header where an HT Control field is due: not EAPOL.
    {"snap_where_ht_control_is", "8882 0000 " STA AP AP SEQ "0000 " SNAP_EAPOL, 2, 8, "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    // Protected data: the SNAP header would be ciphertext.
    {"protected_data", "0841 0000 " AP STA AP SEQ SNAP_EAPOL, 2, 0, "00:1b:63:00:00:a0", "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    // Null function: no payload, whatever follows.
    {"null_function", "4801 0000 " AP STA AP SEQ SNAP_EAPOL, 2, 4, "00:1b:63:00:00:a0", "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    // IPv4 behind LLC/SNAP.
    {"ipv4_data", "0801 0000 " AP STA AP SEQ "aaaa030000000800 4500", 2, 0, "00:1b:63:00:00:a0", "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    // EAPOL header cut after seven of its eight bytes.
    {"eapol_snap_cut", "0801 0000 " AP STA AP SEQ "aaaa03000000 88", 2, 0, "00:1b:63:00:00:a0", "00:1b:63:00:00:01",
     "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    // Control frames.
    {"rts", "b400 0000 " AP STA, 1, 11, "00:1b:63:00:00:a0", "00:1b:63:00:00:01", "", -1, -1, -1, -1, -1, "", false},
    {"cts", "c400 0000 " STA AP, 1, 12, "00:1b:63:00:00:01", "", "", -1, -1, -1, -1, -1, "", false},
    {"ack", "d400 0000 " STA, 1, 13, "00:1b:63:00:00:01", "", "", -1, -1, -1, -1, -1, "", false},
    {"rts_cut", "b400 0000 " AP "001b63", 1, 11, "00:1b:63:00:00:a0", "", "", -1, -1, -1, -1, -1, "", false},
    // PS-Poll: AID, then the BSSID as receiver, then the TA.
    {"ps_poll", "a400 01c0 " AP STA, 1, 10, "00:1b:63:00:00:a0", "00:1b:63:00:00:01", "00:1b:63:00:00:a0", -1, -1, -1,
     -1, -1, "", false},
    {"cf_end", "e400 0000 " BC AP, 1, 14, "ff:ff:ff:ff:ff:ff", "", "00:1b:63:00:00:a0", -1, -1, -1, -1, -1, "", false},
    {"cf_end_cf_ack", "f400 0000 " BC AP, 1, 15, "ff:ff:ff:ff:ff:ff", "00:1b:63:00:00:a0", "", -1, -1, -1, -1, -1, "",
     false},
    {"block_ack_request", "8400 0000 " AP STA "0400 0000", 1, 8, "00:1b:63:00:00:a0", "00:1b:63:00:00:01", "", -1, -1,
     -1, -1, -1, "", false},
    {"reserved_control_subtype", "0400 0000 " AP STA, 1, 0, "00:1b:63:00:00:a0", "", "", -1, -1, -1, -1, -1, "", false},
    // DMG control frame extension 8 (SSW): RA and TA; 6 (DMG DTS): RA.
    {"dmg_ssw", "6408 0000 " AP STA "000000", 1, 6, "00:1b:63:00:00:a0", "00:1b:63:00:00:01", "", -1, -1, -1, -1, -1,
     "", false},
    {"dmg_dts", "6406 0000 " AP STA X3, 1, 6, "00:1b:63:00:00:a0", "", "", -1, -1, -1, -1, -1, "", false},
    // DMG beacon: one address, the BSSID.
    {"dmg_beacon", "0c00 0000 " AP "0000000000000000", 3, 0, "00:1b:63:00:00:a0", "", "00:1b:63:00:00:a0", -1, -1, -1,
     -1, -1, "", false},
    // Protocol version 1: another layout.
    {"protocol_version_1", "8100 0000 " BC AP AP SEQ, 0, 8, "", "", "", -1, -1, -1, -1, -1, "", false},
    {"one_byte", "80", -1, 0, "", "", "", -1, -1, -1, -1, -1, "", false},
};

class FrameFactsTable : public testing::TestWithParam<FactsCase> {};

TEST_P(FrameFactsTable, ReadsWhatTsharkShows) {
  const FactsCase& c = GetParam();
  const std::vector<uint8_t> bytes = Hex(c.hex);
  const FrameFacts f = ReadFrameFacts(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(f.has_frame_control, c.type >= 0);
  if (c.type >= 0) {
    EXPECT_EQ(static_cast<int>(f.kind), c.type);
    EXPECT_EQ(f.subtype, c.subtype);
  }
  EXPECT_EQ(MacOf(f.has_ra, f.ra), c.ra);
  EXPECT_EQ(MacOf(f.has_ta, f.ta), c.ta);
  EXPECT_EQ(MacOf(f.has_bssid, f.bssid), c.bssid);
  EXPECT_EQ(Field(f.has_reason, f.reason), c.reason);
  EXPECT_EQ(Field(f.has_auth_algorithm, f.auth_algorithm), c.auth_algorithm);
  EXPECT_EQ(Field(f.has_auth_sequence, f.auth_sequence), c.auth_sequence);
  EXPECT_EQ(Field(f.has_status, f.status), c.status);
  EXPECT_EQ(Field(f.has_capability, f.capability), c.capability);
  EXPECT_EQ(SsidOf(f), c.ssid);
  EXPECT_EQ(f.eapol, c.eapol);
}

INSTANTIATE_TEST_SUITE_P(Frames, FrameFactsTable, testing::ValuesIn(kFactsCases),
                         [](const testing::TestParamInfo<FactsCase>& param) { return std::string(param.param.desc); });

// Every prefix of every fixture, each in a buffer of exactly its size (the
// sanitizers see any read past it): a cut frame shows no field its whole
// frame does not, and no other value.
TEST(FrameFacts, CutFramesShowOnlyWhatTheWholeFrameShows) {
  for (const FactsCase& c : kFactsCases) {
    const std::vector<uint8_t> whole = Hex(c.hex);
    const FrameFacts all = ReadFrameFacts(whole.data(), static_cast<uint32_t>(whole.size()));
    for (std::size_t n = 0; n <= whole.size(); ++n) {
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      const FrameFacts f = ReadFrameFacts(n == 0 ? nullptr : cut.data(), static_cast<uint32_t>(n));
      SCOPED_TRACE(std::string(c.desc) + " cut to " + std::to_string(n));
      auto same_mac = [](bool has, const uint8_t* got, bool has_all, const uint8_t* want) {
        return !has || (has_all && std::memcmp(got, want, 6) == 0);
      };
      EXPECT_TRUE(same_mac(f.has_ra, f.ra, all.has_ra, all.ra));
      EXPECT_TRUE(same_mac(f.has_ta, f.ta, all.has_ta, all.ta));
      EXPECT_TRUE(same_mac(f.has_bssid, f.bssid, all.has_bssid, all.bssid));
      EXPECT_TRUE(!f.has_reason || (all.has_reason && f.reason == all.reason));
      EXPECT_TRUE(!f.has_status || (all.has_status && f.status == all.status));
      EXPECT_TRUE(!f.has_capability || (all.has_capability && f.capability == all.capability));
      EXPECT_TRUE(!f.has_ssid || (all.has_ssid && SsidOf(f) == SsidOf(all)));
      EXPECT_TRUE(!f.eapol || all.eapol);
      if (f.has_ssid) {
        EXPECT_LE(f.ssid_length, n);
      }
    }
  }
}

// The longest SSID element there is: 255 bytes, all of them kept.
TEST(FrameFacts, SsidElementOfTheMostBytesAnElementHolds) {
  std::vector<uint8_t> frame = Hex("4000 0000 " BC STA BC SEQ "00ff");
  for (int i = 0; i < 255; ++i) frame.push_back(static_cast<uint8_t>(i + 1));
  const FrameFacts f = ReadFrameFacts(frame.data(), static_cast<uint32_t>(frame.size()));
  ASSERT_TRUE(f.has_ssid);
  ASSERT_EQ(f.ssid_length, 255);
  EXPECT_EQ(f.ssid[0], 1);
  EXPECT_EQ(f.ssid[254], 255);
}

struct SsidTextCase {
  const char* desc;
  const char* hex;
  const char* text;
};

const SsidTextCase kSsidTextCases[] = {
    {"printable_ascii", "6c61622d6e6574", "lab-net"},
    {"quote_and_markup_stay", "22263c3e", "\"&<>"},
    {"backslash_doubled", "5c", "\\\\"},
    {"backslash_x_text_is_not_a_byte", "5c784232", "\\\\xB2"},
    {"the_byte_b2", "b2", "\\xB2"},
    {"latin1_byte", "636166e9", "caf\\xE9"},
    {"utf8_e_acute", "636166c3a9", "caf\xC3\xA9"},
    {"nul_controls_and_delete", "00011f7f", "\\x00\\x01\\x1F\\x7F"},
    {"overlong_slash", "c0af", "\\xC0\\xAF"},
    {"surrogate", "eda080", "\\xED\\xA0\\x80"},
    {"u_fffe_is_no_xml_character", "efbfbe", "\\xEF\\xBF\\xBE"},
    {"four_byte_character", "f09f9880", "\xF0\x9F\x98\x80"},
    {"beyond_u_10ffff", "f4908080", "\\xF4\\x90\\x80\\x80"},
    {"sequence_cut_at_the_end", "41e282", "A\\xE2\\x82"},
    {"continuation_byte_alone", "80", "\\x80"},
    {"empty", "", ""},
};

class SsidTextTable : public testing::TestWithParam<SsidTextCase> {};

TEST_P(SsidTextTable, FollowsTheLibrarysRule) {
  const SsidTextCase& c = GetParam();
  const std::vector<uint8_t> bytes = Hex(c.hex);
  std::string text;
  AppendSsidText(&text, bytes.data(), bytes.size());
  EXPECT_EQ(text, c.text);
  // The same through a CharOut with the room the bound promises.
  std::vector<char> room(bytes.size() * kMaxSsidTextPerByte + 1);
  CharOut out{room.data()};
  AppendSsidText(&out, bytes.data(), bytes.size());
  EXPECT_EQ(std::string(room.data(), static_cast<std::size_t>(out.p - room.data())), c.text);
}

INSTANTIATE_TEST_SUITE_P(Ssids, SsidTextTable, testing::ValuesIn(kSsidTextCases),
                         [](const testing::TestParamInfo<SsidTextCase>& param) {
                           return std::string(param.param.desc);
                         });

// The text back to bytes, as a reader of the JSON or CSV would take it:
// \\ is a backslash, \xHH a byte, every other character its UTF-8 bytes.
// Empty on a text that no bytes give.
std::optional<std::vector<uint8_t>> BytesOfText(const std::string& text) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(static_cast<uint8_t>(text[i]));
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
      continue;
    }
    if (i + 3 >= text.size() || text[i + 1] != 'x') return std::nullopt;
    const std::vector<uint8_t> byte = Hex(text.substr(i + 2, 2));
    if (byte.size() != 1) return std::nullopt;
    out.push_back(byte[0]);
    i += 3;
  }
  return out;
}

// Lossless: every string of one and of two bytes maps back to itself
// through its text, so no two of them share a text (the four characters
// \xB2 and the byte 0xB2 among them).
TEST(SsidText, MapsBackToExactlyItsBytes) {
  std::set<std::string> texts;
  for (int first = -1; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      std::vector<uint8_t> bytes;
      if (first >= 0) bytes.push_back(static_cast<uint8_t>(first));
      bytes.push_back(static_cast<uint8_t>(second));
      std::string text;
      AppendSsidText(&text, bytes.data(), bytes.size());
      const std::optional<std::vector<uint8_t>> back = BytesOfText(text);
      ASSERT_TRUE(back.has_value()) << text;
      ASSERT_EQ(*back, bytes) << text;
      ASSERT_TRUE(texts.insert(text).second) << text;
    }
  }
  const std::vector<uint8_t> four = Hex("5c784232");
  const std::vector<uint8_t> one = Hex("b2");
  std::string four_text;
  std::string one_text;
  AppendSsidText(&four_text, four.data(), four.size());
  AppendSsidText(&one_text, one.data(), one.size());
  EXPECT_EQ(four_text, "\\\\xB2");
  EXPECT_EQ(one_text, "\\xB2");
}

// The library's XML shows an SSID by the same rule, with its entities: a
// beacon of each of many SSIDs of random bytes (no NUL, where the library's
// text stops, and not 32 bytes, which it shows as a marker) decoded by the
// library gives the text AppendSsidText gives.
TEST(SsidText, AgreesWithTheLibrarysXml) {
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  const std::vector<uint8_t> head = Hex("8000 0000 " BC AP AP SEQ "0000000000000000 6400 0100");
  std::vector<char> text(WLANDEC_TEXT_CAPACITY);
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = 1 + next() % 31;
    std::vector<uint8_t> ssid;
    // Half of them lean on bytes that make UTF-8 lead and continuation bytes.
    for (std::size_t i = 0; i < n; ++i) {
      uint8_t b = next();
      if (round % 2 == 0) b = static_cast<uint8_t>(0x80 | (b & 0x7F));
      ssid.push_back(b == 0 ? 0x20 : b);
    }
    std::vector<uint8_t> frame = head;
    frame.push_back(0);
    frame.push_back(static_cast<uint8_t>(n));
    frame.insert(frame.end(), ssid.begin(), ssid.end());
    int32_t length = 0;
    text[0] = '\0';  // the library appends to the text there
    WLAN_DecodeEx(WLANDEC_FLAGS(WLANDEC_KIND_NONE, 0), static_cast<int32_t>(frame.size()), frame.data(), &length,
                  text.data(), static_cast<int32_t>(text.size()));
    const std::string xml(text.data(), static_cast<std::size_t>(length > 0 ? length : 0));
    const std::string open = "<SSID>";
    // The element's own SSID line, after the one that opens the element.
    const std::size_t element = xml.find("<Element_ID>SSID</Element_ID>");
    ASSERT_NE(element, std::string::npos) << xml;
    const std::size_t start = xml.find(open, element) + open.size();
    const std::size_t end = xml.find("</SSID>", start);
    std::string shown = xml.substr(start, end - start);
    for (const auto& [entity, c] : {std::pair<std::string, std::string>{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
      for (std::size_t at = 0; (at = shown.find(entity, at)) != std::string::npos; at += c.size())
        shown.replace(at, entity.size(), c);
    }
    std::string mine;
    AppendSsidText(&mine, ssid.data(), ssid.size());
    // The XML leaves a backslash single (its text need not map back).
    for (std::size_t at = 0; (at = mine.find('\\', at)) != std::string::npos; ++at) {
      if (at + 1 < mine.size() && mine[at + 1] == '\\') mine.erase(at, 1);
    }
    std::string hex;
    AppendHex(&hex, ssid.data(), ssid.size());
    EXPECT_EQ(mine, shown) << "SSID " << hex;
  }
}

}  // namespace
}  // namespace wlandec::capture
