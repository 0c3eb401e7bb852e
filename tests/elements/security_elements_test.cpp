// RSN, WAPI and Challenge Text elements, the suite names and the security
// type they leave in MessageInfo.
#include <string>
#include <vector>

#include "cipher_suites.h"
#include "element_frames.h"

namespace wlandec::test {
namespace {

using Lines = std::vector<std::string>;

Lines RsnCapabilities(int pre_auth, int no_pairwise, int ptksa, int gtksa) {
  return {
      "<RSNPre_AuthCapabilities>" + std::to_string(pre_auth) + "</RSNPre_AuthCapabilities>",
      "<RSNNoPairwiseCapabilities>" + std::to_string(no_pairwise) + "</RSNNoPairwiseCapabilities>",
      "<RSNPTKSAReplayCounterCapabilities>" + std::to_string(ptksa) + "</RSNPTKSAReplayCounterCapabilities>",
      "<RSNGTKSARepalyCounterCapabilities>" + std::to_string(gtksa) + "</RSNGTKSARepalyCounterCapabilities>",
  };
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const ElementCase kSecurityCases[] = {
    // RSN: version 1, group TKIP, pairwise CCMP, AKM PSK, capabilities 0x0039.
    {"RsnOneSuiteEach", "30 14 0100 000FAC02 0100 000FAC04 0100 000FAC02 3900",
     Join({{"<RSN>", "<Element_ID>RSN</Element_ID>", "<Length>20</Length>", "<Version>1</Version>",
            "<GroupCipherSuite>TKIP</GroupCipherSuite>", "<UnicastCipherSuiteCount>1</UnicastCipherSuiteCount>",
            "<UnicastCipherSuite>CCMP-default in an RSNA</UnicastCipherSuite>",
            "<AuthKeyManagementSuiteCount>1</AuthKeyManagementSuiteCount>",
            "<AuthKeyManagementSuite>PSK</AuthKeyManagementSuite>"},
           RsnCapabilities(1, 0, 2, 3),
           {"</RSN>"}}),
     false, 2},
    // RSN: version 0x0201, group WEP-104, no pairwise and no AKM suites, capabilities 0x0002.
    {"RsnEmptyLists", "30 0C 0102 000FAC05 0000 0000 0200",
     Join({{"<RSN>", "<Element_ID>RSN</Element_ID>", "<Length>12</Length>", "<Version>513</Version>",
            "<GroupCipherSuite>WEP-104</GroupCipherSuite>", "<UnicastCipherSuiteCount>0</UnicastCipherSuiteCount>",
            "<AuthKeyManagementSuiteCount>0</AuthKeyManagementSuiteCount>"},
           RsnCapabilities(0, 1, 0, 0),
           {"</RSN>"}}),
     false, 1},
    // RSN: four pairwise suites (WEP-40, TKIP, reserved 3, WEP-104), four AKM
    // suites (0, 1, 3, 8), capabilities 0x001E behind the fourth AKM suite.
    {"RsnFourSuitesEach",
     "30 2C 0100 000FAC01 0400 000FAC01 000FAC02 000FAC03 000FAC05"
     " 0400 000FAC00 000FAC01 000FAC03 000FAC08 1E00",
     Join({{"<RSN>", "<Element_ID>RSN</Element_ID>", "<Length>44</Length>", "<Version>1</Version>",
            "<GroupCipherSuite>WEP-40</GroupCipherSuite>", "<UnicastCipherSuiteCount>4</UnicastCipherSuiteCount>",
            "<UnicastCipherSuite>WEP-40</UnicastCipherSuite>", "<UnicastCipherSuite>TKIP</UnicastCipherSuite>",
            "<UnicastCipherSuite>Reserved</UnicastCipherSuite>", "<UnicastCipherSuite>WEP-104</UnicastCipherSuite>",
            "<AuthKeyManagementSuiteCount>4</AuthKeyManagementSuiteCount>",
            "<AuthKeyManagementSuite>Reserved</AuthKeyManagementSuite>",
            "<AuthKeyManagementSuite>RSNA</AuthKeyManagementSuite>",
            "<AuthKeyManagementSuite>Reserved</AuthKeyManagementSuite>",
            "<AuthKeyManagementSuite>Reserved</AuthKeyManagementSuite>"},
           RsnCapabilities(0, 1, 3, 1),
           {"</RSN>"}}),
     false, 2},
    // RSN: pairwise count 5 ends the element and the walk; no security type.
    {"RsnFivePairwiseSuites",
     "30 1C 0100 000FAC04 0500 000FAC04 000FAC04 000FAC04 000FAC04 000FAC04",
     {"<RSN>", "<Element_ID>RSN</Element_ID>", "<Length>28</Length>", "<Version>1</Version>",
      "<GroupCipherSuite>CCMP-default in an RSNA</GroupCipherSuite>",
      "<UnicastCipherSuiteCount>5</UnicastCipherSuiteCount>", "</RSN>"},
     true,
     0},
    // RSN: one pairwise suite, AKM count 5.
    {"RsnFiveAkmSuites",
     "30 12 0100 000FAC04 0100 000FAC04 0500 000FAC02",
     {"<RSN>", "<Element_ID>RSN</Element_ID>", "<Length>18</Length>", "<Version>1</Version>",
      "<GroupCipherSuite>CCMP-default in an RSNA</GroupCipherSuite>",
      "<UnicastCipherSuiteCount>1</UnicastCipherSuiteCount>",
      "<UnicastCipherSuite>CCMP-default in an RSNA</UnicastCipherSuite>",
      "<AuthKeyManagementSuiteCount>5</AuthKeyManagementSuiteCount>", "</RSN>"},
     true,
     0},
    // RSN: AKM PSK then 802.1X, both named; type 2 security.
    {"RsnPskThenRsna", "30 18 0100 000FAC04 0100 000FAC04 0200 000FAC02 000FAC01 0000",
     Join({{"<RSN>", "<Element_ID>RSN</Element_ID>", "<Length>24</Length>", "<Version>1</Version>",
            "<GroupCipherSuite>CCMP-default in an RSNA</GroupCipherSuite>",
            "<UnicastCipherSuiteCount>1</UnicastCipherSuiteCount>",
            "<UnicastCipherSuite>CCMP-default in an RSNA</UnicastCipherSuite>",
            "<AuthKeyManagementSuiteCount>2</AuthKeyManagementSuiteCount>",
            "<AuthKeyManagementSuite>PSK</AuthKeyManagementSuite>",
            "<AuthKeyManagementSuite>RSNA</AuthKeyManagementSuite>"},
           RsnCapabilities(0, 0, 0, 0),
           {"</RSN>"}}),
     false, 2},
    // RSN: SAE (AKM 8) alone is no 802.1X or PSK key management.
    {"RsnSaeOnly", "30 14 0100 000FAC04 0100 000FAC04 0100 000FAC08 C000",
     Join({{"<RSN>", "<Element_ID>RSN</Element_ID>", "<Length>20</Length>", "<Version>1</Version>",
            "<GroupCipherSuite>CCMP-default in an RSNA</GroupCipherSuite>",
            "<UnicastCipherSuiteCount>1</UnicastCipherSuiteCount>",
            "<UnicastCipherSuite>CCMP-default in an RSNA</UnicastCipherSuite>",
            "<AuthKeyManagementSuiteCount>1</AuthKeyManagementSuiteCount>",
            "<AuthKeyManagementSuite>Reserved</AuthKeyManagementSuite>"},
           RsnCapabilities(0, 0, 0, 0),
           {"</RSN>"}}),
     false, 1},
    // RSN with the WPA OUI 00-50-F2: named by the type bytes alone.
    {"RsnForeignOui", "30 14 0100 0050F202 0100 0050F202 0100 0050F202 0000",
     Join({{"<RSN>", "<Element_ID>RSN</Element_ID>", "<Length>20</Length>", "<Version>1</Version>",
            "<GroupCipherSuite>TKIP</GroupCipherSuite>", "<UnicastCipherSuiteCount>1</UnicastCipherSuiteCount>",
            "<UnicastCipherSuite>TKIP</UnicastCipherSuite>",
            "<AuthKeyManagementSuiteCount>1</AuthKeyManagementSuiteCount>",
            "<AuthKeyManagementSuite>PSK</AuthKeyManagementSuite>"},
           RsnCapabilities(0, 0, 0, 0),
           {"</RSN>"}}),
     false, 2},
    // RSN of Length 2: the group suite is read from the marker behind it (11 01
    // AA as OUI, type from past the frame: 0), the walk still steps by 2.
    {"RsnShorterThanItsFields", "30 02 0100",
     Join({{"<RSN>", "<Element_ID>RSN</Element_ID>", "<Length>2</Length>", "<Version>1</Version>",
            "<GroupCipherSuite>UseGroupCipherSuite</GroupCipherSuite>",
            "<UnicastCipherSuiteCount>0</UnicastCipherSuiteCount>",
            "<AuthKeyManagementSuiteCount>0</AuthKeyManagementSuiteCount>"},
           RsnCapabilities(0, 0, 0, 0),
           {"</RSN>"}}),
     false, 1},

    // WAPI: version 1, AKM PSK, unicast CCMP, multicast WEP-104, capability 0x0003.
    {"WapiOneSuiteEach",
     "44 14 0100 0100 00147202 0100 00147204 00147205 0300",
     {"<WAPI>", "<Element_ID>WAPI</Element_ID>", "<Length>20</Length>", "<Version>1</Version>",
      "<AuthKeyManagementSuiteCount>1</AuthKeyManagementSuiteCount>",
      "<AuthKeyManagementSuite>PSK</AuthKeyManagementSuite>", "<UnicastCipherSuiteCount>1</UnicastCipherSuiteCount>",
      "<UnicastCipherSuite>CCMP-default in an RSNA</UnicastCipherSuite>",
      "<GroupCipherSuite>WEP-104</GroupCipherSuite>", "<PreAuthen>1</PreAuthen>", "</WAPI>"},
     false,
     10},
    // WAPI: AKM PSK then certificate: the certificate suite is the last one.
    {"WapiPskThenCertificate",
     "44 18 0100 0200 00147202 00147201 0100 00147204 00147204 0000",
     {"<WAPI>", "<Element_ID>WAPI</Element_ID>", "<Length>24</Length>", "<Version>1</Version>",
      "<AuthKeyManagementSuiteCount>2</AuthKeyManagementSuiteCount>",
      "<AuthKeyManagementSuite>PSK</AuthKeyManagementSuite>", "<AuthKeyManagementSuite>RSNA</AuthKeyManagementSuite>",
      "<UnicastCipherSuiteCount>1</UnicastCipherSuiteCount>",
      "<UnicastCipherSuite>CCMP-default in an RSNA</UnicastCipherSuite>",
      "<GroupCipherSuite>CCMP-default in an RSNA</GroupCipherSuite>", "<PreAuthen>0</PreAuthen>", "</WAPI>"},
     false,
     9},
    // WAPI: certificate then PSK, and a reserved type 3 behind them that changes nothing.
    {"WapiCertificateThenPskThenReserved",
     "44 1C 0100 0300 00147201 00147202 00147203 0100 00147204 00147204 0000",
     {"<WAPI>", "<Element_ID>WAPI</Element_ID>", "<Length>28</Length>", "<Version>1</Version>",
      "<AuthKeyManagementSuiteCount>3</AuthKeyManagementSuiteCount>",
      "<AuthKeyManagementSuite>RSNA</AuthKeyManagementSuite>", "<AuthKeyManagementSuite>PSK</AuthKeyManagementSuite>",
      "<AuthKeyManagementSuite>Reserved</AuthKeyManagementSuite>",
      "<UnicastCipherSuiteCount>1</UnicastCipherSuiteCount>",
      "<UnicastCipherSuite>CCMP-default in an RSNA</UnicastCipherSuite>",
      "<GroupCipherSuite>CCMP-default in an RSNA</GroupCipherSuite>", "<PreAuthen>0</PreAuthen>", "</WAPI>"},
     false,
     10},
    // WAPI: a single reserved AKM suite.
    {"WapiReservedAkmOnly",
     "44 14 0100 0100 00147203 0100 00147204 00147204 0000",
     {"<WAPI>", "<Element_ID>WAPI</Element_ID>", "<Length>20</Length>", "<Version>1</Version>",
      "<AuthKeyManagementSuiteCount>1</AuthKeyManagementSuiteCount>",
      "<AuthKeyManagementSuite>Reserved</AuthKeyManagementSuite>",
      "<UnicastCipherSuiteCount>1</UnicastCipherSuiteCount>",
      "<UnicastCipherSuite>CCMP-default in an RSNA</UnicastCipherSuite>",
      "<GroupCipherSuite>CCMP-default in an RSNA</GroupCipherSuite>", "<PreAuthen>0</PreAuthen>", "</WAPI>"},
     false,
     1},
    // WAPI: four AKM suites (2, 1, 0, 4) and four unicast suites (0, 1, 2, 6).
    {"WapiFourSuitesEach",
     "44 2C 0100 0400 00147202 00147201 00147200 00147204"
     " 0400 00147200 00147201 00147202 00147206 00147202 0100",
     {"<WAPI>", "<Element_ID>WAPI</Element_ID>", "<Length>44</Length>", "<Version>1</Version>",
      "<AuthKeyManagementSuiteCount>4</AuthKeyManagementSuiteCount>",
      "<AuthKeyManagementSuite>PSK</AuthKeyManagementSuite>", "<AuthKeyManagementSuite>RSNA</AuthKeyManagementSuite>",
      "<AuthKeyManagementSuite>Reserved</AuthKeyManagementSuite>",
      "<AuthKeyManagementSuite>Reserved</AuthKeyManagementSuite>",
      "<UnicastCipherSuiteCount>4</UnicastCipherSuiteCount>",
      "<UnicastCipherSuite>UseGroupCipherSuite</UnicastCipherSuite>", "<UnicastCipherSuite>WEP-40</UnicastCipherSuite>",
      "<UnicastCipherSuite>TKIP</UnicastCipherSuite>", "<UnicastCipherSuite>Reserved</UnicastCipherSuite>",
      "<GroupCipherSuite>TKIP</GroupCipherSuite>", "<PreAuthen>1</PreAuthen>", "</WAPI>"},
     false,
     9},
    // WAPI: AKM count 5 ends the element before the security type is set.
    {"WapiFiveAkmSuites",
     "44 08 0100 0500 00147201",
     {"<WAPI>", "<Element_ID>WAPI</Element_ID>", "<Length>8</Length>", "<Version>1</Version>",
      "<AuthKeyManagementSuiteCount>5</AuthKeyManagementSuiteCount>", "</WAPI>"},
     true,
     0},
    // WAPI: unicast count 5 ends the element; the AKM suites already set the type.
    {"WapiFiveUnicastSuites",
     "44 0E 0100 0100 00147201 0500 00147204",
     {"<WAPI>", "<Element_ID>WAPI</Element_ID>", "<Length>14</Length>", "<Version>1</Version>",
      "<AuthKeyManagementSuiteCount>1</AuthKeyManagementSuiteCount>",
      "<AuthKeyManagementSuite>RSNA</AuthKeyManagementSuite>", "<UnicastCipherSuiteCount>5</UnicastCipherSuiteCount>",
      "</WAPI>"},
     true,
     9},

    // Challenge text of 8 bytes.
    {"ChallengeText",
     "10 08 0123456789ABCDEF",
     {"<ChallengeText>", "<Element_ID>ChallengeText</Element_ID>", "<Length>8</Length>",
      "<ChallengeText>0123456789ABCDEF</ChallengeText>", "</ChallengeText>"}},
    {"ChallengeTextEmpty",
     "10 00",
     {"<ChallengeText>", "<Element_ID>ChallengeText</Element_ID>", "<Length>0</Length>",
      "<ChallengeText></ChallengeText>", "</ChallengeText>"}},
};

INSTANTIATE_TEST_SUITE_P(Security, ElementTable, ::testing::ValuesIn(kSecurityCases), CaseName<ElementCase>);

// Several security elements in one frame: the last one decoded decides.
struct OrderCase {
  const char* desc;
  std::string elements;
  int32_t security_type;
};

std::ostream& operator<<(std::ostream& os, const OrderCase& c) { return os << c.desc; }

// RSN with AKM PSK; RSN without AKM suites; WAPI with AKM certificate; WAPI with a reserved AKM.
const std::string kRsnPsk = "30 14 0100 000FAC04 0100 000FAC04 0100 000FAC02 0000 ";
const std::string kRsnNoAkm = "30 0C 0100 000FAC04 0000 0000 0000 ";
const std::string kWapiCert = "44 14 0100 0100 00147201 0100 00147204 00147204 0000 ";
const std::string kWapiReserved = "44 14 0100 0100 00147203 0100 00147204 00147204 0000 ";
// RSN with pairwise count 5: ends the walk and writes no security type.
const std::string kRsnBroken = "30 0C 0100 000FAC04 0500 000FAC04 ";

const OrderCase kOrderCases[] = {
    {"RsnPskThenWapiCertificate", kRsnPsk + kWapiCert, 9},
    {"WapiCertificateThenRsnPsk", kWapiCert + kRsnPsk, 2},
    {"RsnPskThenRsnWithoutAkm", kRsnPsk + kRsnNoAkm, 1},
    {"WapiCertificateThenWapiReserved", kWapiCert + kWapiReserved, 1},
    {"RsnPskThenBrokenRsn", kRsnPsk + kRsnBroken, 2},
    {"BrokenRsnHidesLaterWapi", kRsnBroken + kWapiCert, 0},
};

class SecurityTypeOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SecurityTypeOrder, LastDecodedElementDecides) {
  const Decoded d = Decode(kRaw, ProbeRequest(GetParam().elements));
  EXPECT_EQ(GetParam().security_type, int32_t{d.mi.SecurityType}) << d.text;
}

INSTANTIATE_TEST_SUITE_P(Security, SecurityTypeOrder, ::testing::ValuesIn(kOrderCases), CaseName<OrderCase>);

TEST(CipherSuiteName, NamesEveryTypeOfBothLists) {
  const char* const kCiphers[] = {"UseGroupCipherSuite",     "WEP-40", "TKIP", "Reserved",
                                  "CCMP-default in an RSNA", "WEP-104"};
  for (int32_t type = 0; type < 256; ++type) {
    EXPECT_EQ(type < 6 ? kCiphers[type] : "Reserved", CipherSuiteName(type)) << type;
    EXPECT_EQ(type == 1 ? "RSNA" : type == 2 ? "PSK" : "Reserved", AkmSuiteName(type)) << type;
  }
}

}  // namespace
}  // namespace wlandec::test
