// The security facts of beacons, probe responses and (re)association
// requests, and the header reading (frame_bytes.h) every reader of frame
// bytes in the capture library shares.
#include <gtest/gtest.h>

#include <string>

#include "frame_bytes.h"
#include "frame_facts.h"
#include "hex_fixture.h"
#include "security_facts.h"

namespace wlandec::capture {
namespace {

using fixture::Hex;

#define AP "001b630000a0"
#define STA "001b63000001"
#define BC "ffffffffffff"
#define SEQ "1000"
// Beacon head: timestamp, interval 100; then the capability field.
#define BEACON "8000 0000 " BC AP AP SEQ "0000000000000000 6400 "
// Association request head: capability ESS+privacy, listen interval 10.
#define ASSOC_REQ "0000 0000 " AP STA AP SEQ "1100 0a00 "
#define SSID "00036c6162 "
// RSN: version 1, group CCMP, pairwise CCMP, AKM PSK, capabilities 0.
#define RSN_PSK "3014 0100 000fac04 0100 000fac04 0100 000fac02 0000 "

std::string Suites(const uint8_t (*suites)[kSuiteSize], std::size_t count, std::size_t kept) {
  std::string s;
  for (std::size_t i = 0; i < count && i < kept; ++i) {
    if (i > 0) s += '+';
    s += std::to_string(suites[i][3]);
  }
  return s;
}

struct SecurityCase {
  const char* desc;
  const char* hex;
  const char* label;  // SecurityLabelName
  const char* akm;    // types, '+'-joined
  const char* pairwise;
  int group;  // type, -1 none
  int group_mgmt;
  const char* pmf;
  int more;  // SecurityFacts::more
  int rsnxe;
  int wps_state;  // -1: no WPS element
};

const SecurityCase kCases[] = {
    // Capability ESS, no privacy, no security element.
    {"open", BEACON "0100 " SSID, "open", "", "", -1, -1, "", 0, 0, -1},
    // Capability ESS+privacy, no RSN or WPA element.
    {"wep", BEACON "1100 " SSID, "WEP", "", "", -1, -1, "", 0, 0, -1},
    {"wpa2_personal", BEACON "1100 " SSID RSN_PSK, "WPA2-Personal", "2", "4", 4, -1, "none", 0, 0, -1},
    // RSN: AKMs PSK and SAE, capabilities MFPC (0x80); RSNXE with H2E (0x20).
    {"wpa3_transition", BEACON "1100 " SSID "3018 0100 000fac04 0100 000fac04 0200 000fac02 000fac08 8000 f40120",
     "WPA3-Transition", "2+8", "4", 4, -1, "capable", 0, kRsnxePresent | kRsnxeH2e, -1},
    // RSN: SAE only, MFPC+MFPR (0xc0), no PMKID, group management BIP-CMAC-128.
    {"wpa3_personal", BEACON "1100 " SSID "301a 0100 000fac04 0100 000fac04 0100 000fac08 c000 0000 000fac06",
     "WPA3-Personal", "8", "4", 4, 6, "required", 0, 0, -1},
    {"wpa2_enterprise", BEACON "1100 " SSID "3014 0100 000fac04 0100 000fac04 0100 000fac01 0000", "WPA2-Enterprise",
     "1", "4", 4, -1, "none", 0, 0, -1},
    // 802.1X-SHA256 with MFPR: WPA3-Enterprise.
    {"wpa3_enterprise", BEACON "1100 " SSID "3014 0100 000fac04 0100 000fac04 0100 000fac05 c000", "WPA3-Enterprise",
     "5", "4", 4, -1, "required", 0, 0, -1},
    // Suite B 192: GCMP-256, AKM 12, BIP-GMAC-256.
    {"wpa3_enterprise_192", BEACON "1100 " SSID "301a 0100 000fac09 0100 000fac09 0100 000fac0c c000 0000 000fac0c",
     "WPA3-Enterprise-192", "12", "9", 9, 12, "required", 0, 0, -1},
    {"owe", BEACON "1100 " SSID "3014 0100 000fac04 0100 000fac04 0100 000fac12 c000", "OWE", "18", "4", 4, -1,
     "required", 0, 0, -1},
    // The open half of an OWE transition pair: OWE Transition Mode element.
    {"owe_transition", BEACON "0100 " SSID "dd0b 506f9a1c 001b630000a1 00", "OWE-Transition", "", "", -1, -1, "", 0, 0,
     -1},
    // FILS only.
    {"fils", BEACON "1100 " SSID "3014 0100 000fac04 0100 000fac04 0100 000fac0e 0000", "FILS", "14", "4", 4, -1,
     "none", 0, 0, -1},
    // 802.1X beside FILS: the 802.1X network's label.
    {"fils_with_8021x", BEACON "1100 " SSID "3018 0100 000fac04 0100 000fac04 0200 000fac01 000fac0e 0000",
     "WPA2-Enterprise", "1+14", "4", 4, -1, "none", 0, 0, -1},
    // WPA element: TKIP, PSK.
    {"wpa", BEACON "1100 " SSID "dd16 0050f201 0100 0050f202 0100 0050f202 0100 0050f202", "WPA", "2", "2", 2, -1, "",
     0, 0, -1},
    // WPA element and RSN element (TKIP and CCMP): the RSN element's suites.
    {"wpa_wpa2",
     BEACON "1100 " SSID "dd16 0050f201 0100 0050f202 0100 0050f202 0100 0050f202 "
            "3018 0100 000fac02 0200 000fac02 000fac04 0100 000fac02 0000",
     "WPA/WPA2", "2", "2+4", 2, -1, "none", 0, 0, -1},
    // An RSN element of no AKM list: 802.1X by default.
    {"rsn_without_akm_list", BEACON "1100 " SSID "300c 0100 000fac04 0100 000fac04", "WPA2-Enterprise", "", "4", 4, -1,
     "", 0, 0, -1},
    // A vendor AKM only.
    {"rsn_vendor_akm", BEACON "1100 " SSID "3014 0100 000fac04 0100 000fac04 0100 00409601 0000", "RSN-other", "1", "4",
     4, -1, "none", 0, 0, -1},
    // Pairwise count 65,535 in an element that holds one suite: the suite
    // kept, the count cut, nothing behind it read.
    {"pairwise_count_65535", BEACON "1100 " SSID "300c 0100 000fac04 ffff 000fac04", "RSN-other", "", "4", 4, -1, "",
     kSuitesCut, 0, -1},
    // AKM count 65,535, two AKM suites held.
    {"akm_count_65535", BEACON "1100 " SSID "3016 0100 000fac04 0100 000fac04 ffff 000fac02 000fac08",
     "WPA3-Transition", "2+8", "4", 4, -1, "", kSuitesCut, 0, -1},
    // Seven AKMs: six kept.
    {"seven_akms",
     BEACON "1100 " SSID "302c 0100 000fac04 0100 000fac04 0700 000fac02 000fac04 000fac06 000fac08 "
            "000fac09 000fac13 000fac14 0000",
     "WPA3-Transition", "2+4+6+8+9+19", "4", 4, -1, "none", kMoreAkm, 0, -1},
    // An RSN element the frame cuts inside its first pairwise suite: RSN,
    // nothing read.
    {"rsn_cut_by_the_frame", BEACON "1100 " SSID "3014 0100 000fac04 0100 000f", "RSN-other", "", "", -1, -1, "",
     kSuitesCut, 0, -1},
    // Its pairwise count claims a suite the whole element does not hold.
    {"rsn_pairwise_count_lies", BEACON "1100 " SSID "300a 0100 000fac04 0100 000f", "RSN-other", "", "", 4, -1, "",
     kSuitesCut, 0, -1},
    // An RSN element that ends after its group cipher.
    {"rsn_group_only", BEACON "1100 " SSID "3006 0100 000fac04", "WPA2-Enterprise", "", "", 4, -1, "", 0, 0, -1},
    // PMKID count 1 without the PMKID: no group management cipher.
    {"pmkid_cut", BEACON "1100 " SSID "301a 0100 000fac04 0100 000fac04 0100 000fac02 0000 0100 00000000",
     "WPA2-Personal", "2", "4", 4, -1, "none", 0, 0, -1},
    // Association request whose Supported Channels element (36) has length
    // 3, then RSN: the walk goes on past it.
    {"assoc_request_after_supported_channels", ASSOC_REQ SSID "2403 010b00 " RSN_PSK, "WPA2-Personal", "2", "4", 4, -1,
     "none", 0, 0, -1},
    // WPS element: version, Wi-Fi Protected Setup State 2 (configured).
    {"wps_configured", BEACON "1100 " SSID RSN_PSK "dd0e 0050f204 104a000110 1044000102", "WPA2-Personal", "2", "4", 4,
     -1, "none", 0, 0, 2},
    // WPS element whose attribute length runs past the element.
    {"wps_attribute_cut", BEACON "0100 " SSID "dd09 0050f204 104a00ff10", "open", "", "", -1, -1, "", 0, 0, 0},
    // RSNXE with SAE-PK (bit 6) and H2E.
    {"rsnxe_sae_pk", BEACON "1100 " SSID RSN_PSK "f40160", "WPA2-Personal", "2", "4", 4, -1, "none", 0,
     kRsnxePresent | kRsnxeH2e | kRsnxeSaePk, -1},
    // A protected beacon-shaped frame: ciphertext, no facts.
    {"protected", "8040 0000 " BC AP AP SEQ "0000000000000000 6400 1100 " SSID RSN_PSK, "", "", "", -1, -1, "", 0, 0,
     -1},
    // A beacon cut before its capability field: no facts.
    {"cut_before_capability", BEACON, "", "", "", -1, -1, "", 0, 0, -1},
};

class SecurityFactsTest : public ::testing::TestWithParam<SecurityCase> {};

TEST_P(SecurityFactsTest, ReadsTheElements) {
  const SecurityCase& c = GetParam();
  const std::vector<uint8_t> frame = Hex(c.hex);
  const FrameFacts f = ReadFrameFacts(frame.data(), static_cast<uint32_t>(frame.size()));
  const SecurityFacts& s = f.Security();
  EXPECT_STREQ(SecurityLabelName(static_cast<uint8_t>(s.label)), c.label);
  EXPECT_EQ(Suites(s.akm, s.akm_count, kAkmKept), c.akm);
  EXPECT_EQ(Suites(s.pairwise, s.pairwise_count, kPairwiseKept), c.pairwise);
  EXPECT_EQ(s.has_group_cipher ? s.group_cipher[3] : -1, c.group);
  EXPECT_EQ(s.has_group_mgmt_cipher ? s.group_mgmt_cipher[3] : -1, c.group_mgmt);
  EXPECT_STREQ(PmfName(static_cast<uint8_t>(s.pmf)), c.pmf);
  EXPECT_EQ(s.more, c.more);
  EXPECT_EQ(s.rsnxe, c.rsnxe);
  EXPECT_EQ(s.wps ? s.wps_state : -1, c.wps_state);
}

INSTANTIATE_TEST_SUITE_P(Frames, SecurityFactsTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.desc); });

// The SSID of a frame whose elements are walked for security is found as
// before: the first SSID element, when the frame holds all of it.
TEST(SecurityFactsTest, SsidBesideTheSecurityElements) {
  const std::vector<uint8_t> frame = Hex(BEACON "1100 " RSN_PSK SSID "0003787878");
  const FrameFacts f = ReadFrameFacts(frame.data(), static_cast<uint32_t>(frame.size()));
  ASSERT_TRUE(f.has_ssid);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.ssid), f.ssid_length), "lab");
  EXPECT_EQ(f.Security().label, SecurityLabel::kWpa2Personal);
}

// Every prefix of a frame with every kind of element reads without reading
// outside it (the sanitizer builds watch), and never finds more suites than
// the whole frame has.
TEST(SecurityFactsTest, EveryPrefix) {
  const std::vector<uint8_t> whole =
      Hex(ASSOC_REQ SSID
          "2403 010b00 "
          "301e 0100 000fac04 0100 000fac04 0200 000fac02 000fac08 c000 0000 000fac06 "
          "dd16 0050f201 0100 0050f202 0100 0050f202 0100 0050f202 f40120 dd0e 0050f204 104a000110 1044000102");
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    const FrameFacts f = ReadFrameFacts(part.data(), static_cast<uint32_t>(part.size()));
    EXPECT_LE(f.Security().akm_count, 2u) << n;
    EXPECT_LE(f.Security().pairwise_count, 1u) << n;
  }
}

struct HeaderCase {
  const char* desc;
  const char* frame_control;
  std::size_t addressed;
  std::size_t length;
};

// MAC header lengths (9.3): QoS Control, HT Control (+HTC), Address 4, the
// control frames by their addresses, the control wrapper.
const HeaderCase kHeaders[] = {
    {"beacon", "8000", 24, 24},
    {"beacon_order", "8080", 24, 28},
    {"data", "0800", 24, 24},
    {"data_order_without_qos", "0880", 24, 24},
    {"qos_data", "8800", 26, 26},
    {"qos_data_htc", "8880", 26, 30},
    {"qos_data_wds_htc", "8883", 32, 36},
    {"data_wds", "0803", 30, 30},
    {"ack", "d400", 10, 10},
    {"cts", "c400", 10, 10},
    {"rts", "b400", 16, 16},
    {"ps_poll", "a400", 16, 16},
    {"cf_end", "e400", 16, 16},
    {"block_ack", "9400", 16, 16},
    {"control_wrapper", "7400", 10, 16},
    {"trigger", "2400", 16, 16},
    // Control frame extension 2 (Poll): RA and TA; 6 (DMG DTS): RA.
    {"extension_poll", "6402", 16, 16},
    {"extension_dmg_dts", "6406", 10, 10},
    {"dmg_beacon", "0c00", 10, 10},
};

class MacHeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(MacHeaderTest, Length) {
  const HeaderCase& c = GetParam();
  const std::vector<uint8_t> fc = Hex(c.frame_control);
  const MacHeader h = MacHeaderOf(ReadFrameControl(ByteSpan(fc.data(), fc.size())));
  EXPECT_EQ(h.addressed, c.addressed);
  EXPECT_EQ(h.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Frames, MacHeaderTest, ::testing::ValuesIn(kHeaders),
                         [](const auto& param) { return std::string(param.param.desc); });

// The walk: IDs, extension IDs, a cut element last, nothing after it.
TEST(ElementWalkTest, StopsAtACutElement) {
  // SSID "ab", extension element 255 with extension ID 35 (HE Capabilities),
  // then an element claiming 9 bytes of which 2 are there.
  const std::vector<uint8_t> bytes = Hex("0002 6162 ff02 2301 3009 0100");
  ElementWalk walk(ByteSpan(bytes.data(), bytes.size()), 0);
  Element e;
  ASSERT_TRUE(walk.Next(&e));
  EXPECT_EQ(e.id, 0);
  EXPECT_TRUE(e.whole);
  EXPECT_EQ(e.body.size(), 2u);
  ASSERT_TRUE(walk.Next(&e));
  EXPECT_EQ(e.id, 255);
  EXPECT_TRUE(e.has_extension);
  EXPECT_EQ(e.extension, 35);
  ASSERT_TRUE(walk.Next(&e));
  EXPECT_EQ(e.id, 48);
  EXPECT_FALSE(e.whole);
  EXPECT_EQ(e.length, 9);
  EXPECT_EQ(e.body.size(), 2u);
  EXPECT_FALSE(walk.Next(&e));
}

TEST(ElementWalkTest, EndsBeforeACutElementHeader) {
  const std::vector<uint8_t> bytes = Hex("0000 30");
  ElementWalk walk(ByteSpan(bytes.data(), bytes.size()), 0);
  Element e;
  ASSERT_TRUE(walk.Next(&e));
  EXPECT_FALSE(walk.Next(&e));
  // Starting beyond the end.
  ElementWalk beyond(ByteSpan(bytes.data(), bytes.size()), 100);
  EXPECT_FALSE(beyond.Next(&e));
}

}  // namespace
}  // namespace wlandec::capture
