// Country (Element ID 7, IEEE 802.11-2020 9.4.2.9) and Request (ID 10,
// 9.4.2.10). Hopping Pattern Parameters (ID 8) and Hopping Pattern Table
// (ID 9) went with the FH PHY and are reserved in IEEE 802.11-2020; they are
// decoded as IEEE 802.11-2007 7.3.2.10 and 7.3.2.11 define them.
#include "elements/element_common.h"
#include "elements/fixed_layout.h"
#include "management/management_decoder.h"

namespace wlandec {

// The country string and the channel triplets, as one hex text.
int32_t ManagementFrameDecoder::DecodeCountry(FieldCursor pos, XmlText& xml, int32_t length) {
  // Text only: nothing for the records.
  if (!xml.live()) return 1;
  ElementHeader(xml, "Country", length);
  xml.Hex("CountryString", pos.view, pos.pos, length);
  xml.Close("Country");
  return 1;
}

namespace {

constexpr FixedField kHoppingFields[] = {{"PrimeRadix", 1}, {"NumberOfChannels", 1}};
constexpr FixedLayout kHoppingPatternParameters = MakeLayout("HoppingPatternParamters", 2, kHoppingFields);
static_assert(FieldsFillElement(kHoppingPatternParameters));

}  // namespace

int32_t ManagementFrameDecoder::DecodeHoppingPatternParameters(FieldCursor pos, XmlText& xml, int32_t length) {
  return RenderFixedElement(pos, xml, length, kHoppingPatternParameters);
}

int32_t ManagementFrameDecoder::DecodeHoppingPatternTable(FieldCursor pos, XmlText& xml, int32_t length) {
  // Text only: nothing for the records.
  if (!xml.live()) return 1;
  ElementHeader(xml, "HoppingPatternTable", length);
  const int32_t flag = ReadField(&pos, 1);
  xml.Number("Flag", flag);
  xml.Number("NumberOfSets", ReadField(&pos, 1));
  xml.Number("Modulus", ReadField(&pos, 1));
  xml.Number("Offset", ReadField(&pos, 1));
  // The random table is there only when the flag says so; a table too short
  // to hold one still shows its (empty) line.
  if (flag != 0) xml.Hex("RandomTable", pos.view, pos.pos, length > 4 ? length - 4 : 0);
  xml.Close("HoppingPatternTable");
  return 1;
}

int32_t ManagementFrameDecoder::DecodeRequest(FieldCursor pos, XmlText& xml, int32_t length) {
  // Text only: nothing for the records.
  if (!xml.live()) return 1;
  ElementHeader(xml, "Request", length);
  xml.Hex("RequestedElementID", pos.view, pos.pos, length);
  xml.Close("Request");
  return 1;
}

}  // namespace wlandec
