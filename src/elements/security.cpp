// Security elements: RSN (Element ID 48, IEEE 802.11-2020 9.4.2.24), the WAPI
// parameter set (Element ID 68, 9.4.2.25 and GB 15629.11) and Challenge Text
// (Element ID 16, 9.4.2.8). RSN and WAPI are the only writers of
// MessageInfo.SecurityType.
#include "bit_fields.h"
#include "cipher_suites.h"
#include "element_common.h"
#include "element_decoders.h"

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
constexpr int32_t kSecurityDecoded = 1;   // an RSN or WAPI element, no 802.1X or PSK key management
constexpr int32_t kSecurityRsnKeyed = 2;  // RSN with 802.1X or PSK key management
constexpr int32_t kSecurityWapiCert = 9;  // WAPI, certificate key management last
constexpr int32_t kSecurityWapiPsk = 10;  // WAPI, PSK key management last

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
bool SuiteCount(FieldCursor& pos, XmlText& xml, std::string_view line, std::string_view element, int32_t* count) {
  *count = ReadField(&pos, 2);
  xml.Number(line, *count);
  if (*count <= kMaxSuites) return true;
  xml.Close(element);
  return false;
}

// The lines of a cipher suite list. Without text only the cursor moves, 4
// bytes a suite (bench beacon, GetMessageInfo: 53 instructions a frame in
// the list's loop, 22 with the return).
void CipherSuiteLines(FieldCursor& pos, XmlText& xml, std::string_view line, int32_t count) {
  if (!xml.live()) {
    if (count > 0) pos.pos += int64_t{kOuiBytes + 1} * count;
    return;
  }
  for (int32_t i = 0; i < count; ++i) xml.Text(line, CipherSuiteName(ReadSuiteType(pos)));
}

}  // namespace

std::string_view CipherSuiteName(int32_t type) {
  return type >= 0 && type < static_cast<int32_t>(std::size(kCipherNames)) ? kCipherNames[type] : kReserved;
}

std::string_view AkmSuiteName(int32_t type) {
  if (type == 1) return "RSNA";
  if (type == 2) return "PSK";
  return kReserved;
}

bool DecodeChallengeText(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  HexElement(ctx.xml, "ChallengeText", "ChallengeText", pos, length);
  return true;
}

bool DecodeRsn(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  ElementHeader(xml, "RSN", length);
  xml.Number("Version", ReadField(&pos, 2));
  CipherSuiteLines(pos, xml, "GroupCipherSuite", 1);

  int32_t pairwise;
  if (!SuiteCount(pos, xml, "UnicastCipherSuiteCount", "RSN", &pairwise)) return false;
  CipherSuiteLines(pos, xml, "UnicastCipherSuite", pairwise);

  int32_t akms;
  if (!SuiteCount(pos, xml, "AuthKeyManagementSuiteCount", "RSN", &akms)) return false;
  // RSN and WAPI each keep their own AKM loop, their security rule in
  // constants: one loop shared with the rule as arguments costs the
  // records-only bench beacon 2 ns (GetMessageInfo 64.7 -> 66.7 ns).
  int32_t security = kSecurityDecoded;
  for (int32_t i = 0; i < akms; ++i) {
    const int32_t type = ReadSuiteType(pos);
    xml.Text("AuthKeyManagementSuite", AkmSuiteName(type));
    if (type == 1 || type == 2) security = kSecurityRsnKeyed;
  }
  ctx.rec.mi.Put32(mi::SecurityType, security);

  RenderBits(xml, ReadField(&pos, 2), kRsnCapabilities);
  xml.Close("RSN");
  return true;
}

bool DecodeWapi(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  ElementHeader(xml, "WAPI", length);
  xml.Number("Version", ReadField(&pos, 2));

  int32_t akms;
  if (!SuiteCount(pos, xml, "AuthKeyManagementSuiteCount", "WAPI", &akms)) return false;
  // The last certificate or PSK suite of the list decides.
  int32_t security = kSecurityDecoded;
  for (int32_t i = 0; i < akms; ++i) {
    const int32_t type = ReadSuiteType(pos);
    xml.Text("AuthKeyManagementSuite", AkmSuiteName(type));
    if (type == 1) security = kSecurityWapiCert;
    if (type == 2) security = kSecurityWapiPsk;
  }
  // Set before the unicast count is checked: a broken unicast list still
  // leaves the element counted as decoded.
  ctx.rec.mi.Put32(mi::SecurityType, security);

  int32_t unicast;
  if (!SuiteCount(pos, xml, "UnicastCipherSuiteCount", "WAPI", &unicast)) return false;
  CipherSuiteLines(pos, xml, "UnicastCipherSuite", unicast);
  CipherSuiteLines(pos, xml, "GroupCipherSuite", 1);

  RenderBits(xml, ReadField(&pos, 2), kWapiCapability);
  xml.Close("WAPI");
  return true;
}

}  // namespace wlandec
