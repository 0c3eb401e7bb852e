// Security elements: RSN (Element ID 48, IEEE 802.11-2020 9.4.2.24), the WAPI
// parameter set (Element ID 68, 9.4.2.25 and GB 15629.11) and Challenge Text
// (Element ID 16, 9.4.2.8). RSN and WAPI are the only writers of
// MessageInfo.SecurityType.
#include "elements/cipher_suites.h"
#include "elements/element_common.h"
#include "management/management_decoder.h"
#include "xml/bit_fields.h"

#include <iterator>
#include <string_view>

namespace wlandec {
namespace {

constexpr std::string_view kReserved = "Reserved";

// Cipher suite types 0..5; 6 and up are reserved.
constexpr std::string_view kCipherNames[] = {
    "UseGroupCipherSuite", "WEP-40", "TKIP", kReserved, "CCMP-default in an RSNA", "WEP-104",
};

// SecurityType values.
constexpr int32_t kSecurityDecoded = 1;       // an RSN or WAPI element, no 802.1X or PSK key management
constexpr int32_t kSecurityRsnKeyed = 2;      // RSN with 802.1X or PSK key management
constexpr int32_t kSecurityWapiCert = 9;      // WAPI, certificate key management last
constexpr int32_t kSecurityWapiPsk = 10;      // WAPI, PSK key management last

// Four suites per list fit the 44 bytes the decoders are prepared to read;
// a longer list is taken for a broken element.
constexpr int32_t kMaxSuites = 4;

constexpr int32_t kOuiBytes = 3;

constexpr BitField kRsnCapabilities[] = {
    {"RSNPre_AuthCapabilities", 0, 1},
    {"RSNNoPairwiseCapabilities", 1, 1},
    {"RSNPTKSAReplayCounterCapabilities", 2, 2},
    {"RSNGTKSARepalyCounterCapabilities", 4, 2},
};

constexpr BitField kWapiCapability[] = {
    {"PreAuthen", 0, 1},
};

// The type byte of the suite at the cursor; the OUI is skipped unread.
int32_t ReadSuiteType(FieldCursor& pos) {
  pos.pos += kOuiBytes;
  return ReadField(&pos, 1);
}

// Reads and shows a suite count. A count beyond kMaxSuites means the element
// cannot be what it claims: the element is closed and the walk must end.
bool SuiteCount(FieldCursor& pos, XmlText& xml, std::string_view line, std::string_view element,
                int32_t* count) {
  *count = ReadField(&pos, 2);
  xml.Number(line, *count);
  if (*count <= kMaxSuites) return true;
  xml.Close(element);
  return false;
}

std::string_view CipherName(int32_t type) {
  return type >= 0 && type < static_cast<int32_t>(std::size(kCipherNames)) ? kCipherNames[type] : kReserved;
}

// The lines of a cipher suite list. Only the text needs the suite types:
// without one the suites are passed unread.
void CipherSuiteLines(FieldCursor& pos, XmlText& xml, std::string_view line, int32_t count) {
  if (!xml.live()) {
    pos.pos += int64_t{kOuiBytes + 1} * count;
    return;
  }
  for (int32_t i = 0; i < count; ++i) xml.Text(line, CipherName(ReadSuiteType(pos)));
}

}  // namespace

std::string_view CipherSuiteName(int32_t table, int32_t type) {
  if (table == kCipherSuiteTable) return CipherName(type);
  if (table == kAkmSuiteTable) {
    if (type == 1) return "RSNA";
    if (type == 2) return "PSK";
  }
  return kReserved;
}

int32_t ManagementFrameDecoder::DecodeChallengeText(FieldCursor pos, XmlText& xml, int32_t length) {
  // Text only: nothing for the records.
  if (!xml.live()) return 1;
  ElementHeader(xml, "ChallengeText", length);
  xml.Hex("ChallengeText", pos.view, pos.pos, length);
  xml.Close("ChallengeText");
  return 1;
}

int32_t ManagementFrameDecoder::DecodeRsn(FieldCursor pos, XmlText& xml, int32_t length) {
  ElementHeader(xml, "RSN", length);
  xml.Number("Version", ReadField(&pos, 2));
  CipherSuiteLines(pos, xml, "GroupCipherSuite", 1);

  int32_t pairwise;
  if (!SuiteCount(pos, xml, "UnicastCipherSuiteCount", "RSN", &pairwise)) return 0;
  CipherSuiteLines(pos, xml, "UnicastCipherSuite", pairwise);

  int32_t akms;
  if (!SuiteCount(pos, xml, "AuthKeyManagementSuiteCount", "RSN", &akms)) return 0;
  int32_t security = kSecurityDecoded;
  for (int32_t i = 0; i < akms; ++i) {
    const int32_t type = ReadSuiteType(pos);
    if (xml.live()) xml.Text("AuthKeyManagementSuite", CipherSuiteName(kAkmSuiteTable, type));
    if (type == 1 || type == 2) security = kSecurityRsnKeyed;
  }
  mi().Put32(mi::SecurityType, security);

  RenderBits(xml, ReadField(&pos, 2), kRsnCapabilities);
  xml.Close("RSN");
  return 1;
}

int32_t ManagementFrameDecoder::DecodeWapi(FieldCursor pos, XmlText& xml, int32_t length) {
  ElementHeader(xml, "WAPI", length);
  xml.Number("Version", ReadField(&pos, 2));

  int32_t akms;
  if (!SuiteCount(pos, xml, "AuthKeyManagementSuiteCount", "WAPI", &akms)) return 0;
  // The last certificate or PSK suite of the list decides.
  int32_t security = kSecurityDecoded;
  for (int32_t i = 0; i < akms; ++i) {
    const int32_t type = ReadSuiteType(pos);
    if (xml.live()) xml.Text("AuthKeyManagementSuite", CipherSuiteName(kAkmSuiteTable, type));
    if (type == 1) security = kSecurityWapiCert;
    if (type == 2) security = kSecurityWapiPsk;
  }
  // Set before the unicast count is checked: a broken unicast list still
  // leaves the element counted as decoded.
  mi().Put32(mi::SecurityType, security);

  int32_t unicast;
  if (!SuiteCount(pos, xml, "UnicastCipherSuiteCount", "WAPI", &unicast)) return 0;
  CipherSuiteLines(pos, xml, "UnicastCipherSuite", unicast);
  CipherSuiteLines(pos, xml, "GroupCipherSuite", 1);

  RenderBits(xml, ReadField(&pos, 2), kWapiCapability);
  xml.Close("WAPI");
  return 1;
}

}  // namespace wlandec
