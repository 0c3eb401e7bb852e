// What the facts read of an exchange: EAPOL frames and the handshake
// message they are, the codes of action frames, and the frames' names.
// Expected values are tshark's (wlan_rsna_eapol.keydes.msgnr,
// eapol.keydes.replay_counter, wlan.rsn.ie.pmkid, wlan.fixed.reason_code,
// wlan.fixed.status_code) for the same bytes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "exchange_facts.h"
#include "frame_facts.h"
#include "hex_fixture.h"
#include "text_format.h"

namespace wlandec::capture {
namespace {

using fixture::Hex;

// A 4-way handshake from an access point (40:40:a7:50:73:db) to a station
// (50:0f:80:70:18:d0), QoS data, as a 5 GHz capture holds it.
// Message 1: Key Information 0x008a (pairwise, ack), replay counter 1, key
// data a PMKID KDE.
#define M1_PMKID                                                                                         \
  "88023c00 4040a75073db 500f807018d0 500f807018d0 0000 0700 aaaa03000000888e 02030075 02 008a 0010 "    \
  "0000000000000001 15adf473164f43a34f211ebc34495b588af5b915c0dd4478f5fbc89d2f7bd0fa "                   \
  "00000000000000000000000000000000 0000000000000000 0000000000000000 00000000000000000000000000000000 " \
  "0016 dd14000fac04 b9c9f71f0c96f62b6c11f545d2dff41b"
// Message 2: 0x010a (pairwise, MIC), the station's RSN element as key data.
#define M2                                                                                               \
  "88013c00 500f807018d0 4040a75073db 500f807018d0 0000 0600 aaaa03000000888e 01030075 02 010a 0000 "    \
  "0000000000000001 1b9717293f9d9d6979d94b36dbc9d83418bbce09f72edc1e1ae4fd79821ffda4 "                   \
  "00000000000000000000000000000000 0000000000000000 0000000000000000 2f8e7921e572afd75a7c898e625ffb43 " \
  "0016 30140100000fac040100000fac040100000fac023c00"
// Message 3: 0x13ca (pairwise, install, ack, MIC, secure, encrypted key data).
#define M3_HEAD                                                                                       \
  "88023c00 4040a75073db 500f807018d0 500f807018d0 1000 0700 aaaa03000000888e 02030097 02 13ca 0010 " \
  "0000000000000002 15adf473164f43a34f211ebc34495b588af5b915c0dd4478f5fbc89d2f7bd0fa "                \
  "00000000000000000000000000000000 0000000000000000 0000000000000000 e481fe9d4a2e0a53dd1119fb36104330 0038 "
#define M3 \
  M3_HEAD  \
  "b43c7737faedbf17306b5ea1d5059fd5379d0145fa6ddac1e08d460de93cd72c103a7fb2c21445d2b740139c80ac569ae1e865a198c79a21"
// Message 4: 0x030a (pairwise, MIC, secure), no key data.
#define M4_WITH(info)                                                                            \
  "88013c00 500f807018d0 4040a75073db 500f807018d0 1000 0600 aaaa03000000888e 0103005f 02 " info \
  " 0000 "                                                                                       \
  "0000000000000002 0000000000000000000000000000000000000000000000000000000000000000 "           \
  "00000000000000000000000000000000 0000000000000000 0000000000000000 14ac2c3067058ee2c6fc3f5a7d5a5839 0000"
#define M4 M4_WITH("030a")
// WPA (descriptor 254) message 4 of a 2.4 GHz capture: 0x0109, without
// the secure bit, to the access point.
#define WPA_M4                                                                                   \
  "08013a01 00223f1b2ee6 001fe2a0a121 00223f1b2ee6 f031 aaaa03000000888e 0103005f fe 0109 0000 " \
  "0000000000000004 0000000000000000000000000000000000000000000000000000000000000000 "           \
  "00000000000000000000000000000000 0000000000000000 0000000000000000 c09abb553c7bcccede6f800481484c01 0000"

struct EapolCase {
  const char* desc;
  const char* hex;
  EapolKind kind;
  int message;    // tshark's msgnr; 0: none
  long long krc;  // -1: none
  const char* pmkid;
};

const EapolCase kEapolCases[] = {
    {"m1_with_pmkid", M1_PMKID, EapolKind::kPairwise1, 1, 1, "b9c9f71f0c96f62b6c11f545d2dff41b"},
    {"m2", M2, EapolKind::kPairwise2, 2, 1, ""},
    {"m3", M3, EapolKind::kPairwise3, 3, 2, ""},
    {"m4", M4, EapolKind::kPairwise4, 4, 2, ""},
    {"wpa_m4_without_secure_bit", WPA_M4, EapolKind::kPairwise4, 4, 4, ""},
    // The same frame as a group key handshake's: 0x0382 (ack, MIC, secure),
    // 0x0302 (MIC, secure).
    {"group_m1", M4_WITH("0382"), EapolKind::kGroup1, 1, 2, ""},
    {"group_m2", M4_WITH("0302"), EapolKind::kGroup2, 2, 2, ""},
    // A supplicant's request (0x0b0a: request, MIC, secure, pairwise).
    {"key_request", M4_WITH("0b0a"), EapolKind::kKeyRequest, 0, 2, ""},
    // EAP-Request/Identity and EAPOL-Start behind LLC/SNAP.
    {"eap_packet",
     "08023a01 "
     "500f807018d0 4040a75073db 4040a75073db 0000 aaaa03000000888e 01000005 0101000501",
     EapolKind::kEapPacket, 0, -1, ""},
    {"eapol_start",
     "08013a01 "
     "4040a75073db 500f807018d0 4040a75073db 0000 aaaa03000000888e 01010000",
     EapolKind::kStart, 0, -1, ""},
    // A QoS data frame with the A-MSDU bit: EAPOL behind its first
    // subframe's header (destination, source, length).
    {"amsdu_subframe_eapol",
     "88013c00 500f807018d0 4040a75073db 500f807018d0 0000 8000 "
     "4040a75073db 500f807018d0 000c aaaa03000000888e 01010000",
     EapolKind::kStart, 0, -1, ""},
    // The A-MSDU bit with an LLC/SNAP header of EAPOL where a subframe's
    // header belongs: the subframe's destination aa:aa:03:00:00:00, its
    // LLC not EAPOL's (tshark: no EAPOL).
    {"amsdu_bit_over_plain_eapol",
     "88013c00 500f807018d0 4040a75073db 500f807018d0 0000 8000 aaaa03000000888e 01030075 02 010a 0000 "
     "0000000000000001",
     EapolKind::kNone, 0, -1, ""},
    // EAPOL in a protected frame is ciphertext.
    {"protected", "88413c00 500f807018d0 4040a75073db 500f807018d0 0000 0000 aaaa03000000888e 01010000",
     EapolKind::kNone, 0, -1, ""},
    // Message 1 whose EAPOL length says it holds more than the frame: an
    // EAPOL-Key frame, not read as a message (tshark: malformed).
    {"m1_key_data_longer_than_the_frame",
     "88023c00 4040a75073db 500f807018d0 500f807018d0 0000 0700 aaaa03000000888e 0203ffff 02 008a 0010 "
     "0000000000000001 15adf473164f43a34f211ebc34495b588af5b915c0dd4478f5fbc89d2f7bd0fa "
     "00000000000000000000000000000000 0000000000000000 0000000000000000 00000000000000000000000000000000 "
     "ffff dd14000fac04 b9c9f71f0c96f62b6c11f545d2dff41b",
     EapolKind::kKey, 0, -1, ""},
    // A KDE whose length claims more than the key data, its PMKID within it.
    {"m1_kde_longer_than_the_key_data",
     "88023c00 4040a75073db 500f807018d0 500f807018d0 0000 0700 aaaa03000000888e 02030075 02 008a 0010 "
     "0000000000000001 15adf473164f43a34f211ebc34495b588af5b915c0dd4478f5fbc89d2f7bd0fa "
     "00000000000000000000000000000000 0000000000000000 0000000000000000 00000000000000000000000000000000 "
     "0016 ddff000fac04 b9c9f71f0c96f62b6c11f545d2dff41b",
     EapolKind::kPairwise1, 1, 1, "b9c9f71f0c96f62b6c11f545d2dff41b"},
};

std::string PmkidOf(const EapolFacts& e) {
  std::string s;
  if (e.has_pmkid) AppendHex(&s, e.pmkid, kPmkidSize);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class EapolTable : public testing::TestWithParam<EapolCase> {};

TEST_P(EapolTable, ReadsWhatTsharkShows) {
  const EapolCase& c = GetParam();
  const std::vector<uint8_t> bytes = Hex(c.hex);
  const FrameFacts f = ReadFrameFacts(bytes.data(), static_cast<uint32_t>(bytes.size()));
  const EapolFacts& e = f.handshake;
  EXPECT_EQ(f.eapol, c.kind != EapolKind::kNone);
  EXPECT_EQ(static_cast<int>(e.kind), static_cast<int>(c.kind));
  const bool group = e.kind == EapolKind::kGroup1 || e.kind == EapolKind::kGroup2;
  EXPECT_EQ(group ? static_cast<int>(e.kind) - 4 : PairwiseMessage(e.kind), c.message);
  EXPECT_EQ(e.has_key_replay_counter ? static_cast<long long>(e.key_replay_counter) : -1, c.krc);
  EXPECT_EQ(PmkidOf(e), c.pmkid);
}

INSTANTIATE_TEST_SUITE_P(Frames, EapolTable, testing::ValuesIn(kEapolCases),
                         [](const testing::TestParamInfo<EapolCase>& param) { return std::string(param.param.desc); });

// Every prefix of every EAPOL fixture, in a buffer of exactly its size: a
// cut frame reads nothing outside it and shows no PMKID or counter its
// whole frame does not.
TEST(EapolFacts, CutFramesShowNothingTheWholeFrameDoesNot) {
  for (const EapolCase& c : kEapolCases) {
    const std::vector<uint8_t> whole = Hex(c.hex);
    const FrameFacts all = ReadFrameFacts(whole.data(), static_cast<uint32_t>(whole.size()));
    for (std::size_t n = 0; n < whole.size(); ++n) {
      const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
      const FrameFacts f = ReadFrameFacts(n == 0 ? nullptr : cut.data(), static_cast<uint32_t>(n));
      SCOPED_TRACE(std::string(c.desc) + " cut to " + std::to_string(n));
      EXPECT_TRUE(!f.eapol || all.eapol);
      EXPECT_TRUE(!f.handshake.has_pmkid || PmkidOf(f.handshake) == PmkidOf(all.handshake));
      EXPECT_TRUE(!f.handshake.has_key_replay_counter ||
                  f.handshake.key_replay_counter == all.handshake.key_replay_counter);
    }
  }
}

struct ActionCase {
  const char* desc;
  const char* hex;
  int reason;  // -1: none
  int status;
};

// Action frames from a station to its access point.
#define ACTION_HEADER "d0000000 001b630000a0 001b63000001 001b630000a0 1000 "
const ActionCase kActionCases[] = {
    // Block Ack DELBA: parameter set, reason 39 (timeout).
    {"delba", ACTION_HEADER "0302 0010 2700", 39, -1},
    // Block Ack ADDBA Response: dialog token 5, status 37 (declined), parameters, timeout.
    {"addba_response", ACTION_HEADER "0301 05 2500 0210 0000", -1, 37},
    // QoS ADDTS Response: dialog token 5, status 47.
    {"addts_response", ACTION_HEADER "0101 05 2f00", -1, 47},
    // QoS DELTS: TS Info, reason 45.
    {"delts", ACTION_HEADER "0102 000000 2d00", 45, -1},
    // DLS Teardown: destination, source, reason 32.
    {"dls_teardown", ACTION_HEADER "0202 001b63000001 001b630000a0 2000", 32, -1},
    // DELBA cut before its reason code.
    {"delba_cut", ACTION_HEADER "0302 0010", -1, -1},
    // Block Ack ADDBA Request: no code.
    {"addba_request", ACTION_HEADER "0300 05 0210 0000 0000", -1, -1},
    // A protected DELBA (management frame protection): ciphertext.
    {"delba_protected", "d0400000 001b630000a0 001b63000001 001b630000a0 1000 0302 0010 2700", -1, -1},
    // Action No Ack DELBA.
    {"delba_no_ack", "e0000000 001b630000a0 001b63000001 001b630000a0 1000 0302 0010 2700", 39, -1},
};

class ActionTable : public testing::TestWithParam<ActionCase> {};

TEST_P(ActionTable, ReadsWhatTsharkShows) {
  const ActionCase& c = GetParam();
  const std::vector<uint8_t> bytes = Hex(c.hex);
  const FrameFacts f = ReadFrameFacts(bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(f.has_reason ? f.reason : -1, c.reason);
  EXPECT_EQ(f.has_status ? f.status : -1, c.status);
}

INSTANTIATE_TEST_SUITE_P(Frames, ActionTable, testing::ValuesIn(kActionCases),
                         [](const testing::TestParamInfo<ActionCase>& param) { return std::string(param.param.desc); });

struct NameCase {
  int type;
  int subtype;
  int flags;
  const char* name;
};

// Names of IEEE 802.11-2020 Table 9-1 and, for the control frame
// extension, Table 9-2.
const NameCase kNameCases[] = {
    {0, 0, 0, "Association Request"},
    {0, 6, 0, "Timing Advertisement"},
    {0, 7, 0, "Reserved"},
    {0, 8, 0, "Beacon"},
    {0, 14, 0, "Action No Ack"},
    {1, 2, 0, "Trigger"},
    {1, 3, 0, "TACK"},
    {1, 4, 0, "Beamforming Report Poll"},
    {1, 5, 0, "VHT/HE NDP Announcement"},
    {1, 6, 0x02, "Poll"},
    {1, 6, 0x04, "Grant"},
    {1, 6, 0x0A, "SSW-Ack"},
    {1, 6, 0x0F, "Reserved"},
    {1, 7, 0, "Control Wrapper"},
    {1, 13, 0, "Ack"},
    {1, 15, 0, "CF-End +CF-Ack"},
    {2, 0, 0, "Data"},
    {2, 4, 0, "Null"},
    {2, 8, 0, "QoS Data"},
    {2, 12, 0, "QoS Null"},
    {2, 13, 0, "Reserved"},
    {3, 0, 0, "DMG Beacon"},
    {3, 1, 0, "S1G Beacon"},
    {3, 2, 0, "Reserved"},
};

TEST(FrameName, NamesEveryTypeAndSubtype) {
  for (const NameCase& c : kNameCases)
    EXPECT_EQ(FrameName(true, 0, static_cast<uint8_t>(c.type), static_cast<uint8_t>(c.subtype),
                        static_cast<uint8_t>(c.flags)),
              c.name)
        << c.type << "/" << c.subtype;
  // The extension bits name only control frame extensions.
  EXPECT_EQ(FrameName(true, 0, 1, 8, 0x04), "Block Ack Request");
  EXPECT_EQ(FrameName(false, 0, 0, 8, 0), "");
  EXPECT_EQ(FrameName(true, 1, 0, 8, 0), "");
  // Every name, the control frame extensions' too, is some text and none
  // needs quoting in CSV (csv writes them as they are).
  for (int type = 0; type < 4; ++type)
    for (int subtype = 0; subtype < 16; ++subtype)
      for (int flags = 0; flags < 16; ++flags) {
        const std::string_view name =
            FrameName(true, 0, static_cast<uint8_t>(type), static_cast<uint8_t>(subtype), static_cast<uint8_t>(flags));
        EXPECT_FALSE(name.empty()) << type << "/" << subtype;
        EXPECT_EQ(name.find_first_of(",\"\r\n"), std::string_view::npos) << name;
      }
}

TEST(EapolKindName, NamesTheEventsOfTheHandshakes) {
  EXPECT_EQ(EapolKindName(EapolKind::kNone), "");
  EXPECT_EQ(EapolKindName(EapolKind::kPairwise1), "eapol_m1");
  EXPECT_EQ(EapolKindName(EapolKind::kPairwise4), "eapol_m4");
  EXPECT_EQ(EapolKindName(EapolKind::kGroup1), "group_m1");
  EXPECT_EQ(EapolKindName(EapolKind::kGroup2), "group_m2");
  EXPECT_EQ(EapolKindName(EapolKind::kOther), "eapol");
  EXPECT_EQ(EapolKindName(static_cast<EapolKind>(kEapolKinds)), "");
}

}  // namespace
}  // namespace wlandec::capture
