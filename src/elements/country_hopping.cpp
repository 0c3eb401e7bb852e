// Country (Element ID 7, IEEE 802.11-2020 9.4.2.9) and Request (ID 10,
// 9.4.2.10). Hopping Pattern Parameters (ID 8) and Hopping Pattern Table
// (ID 9) went with the FH PHY and are reserved in IEEE 802.11-2020; they are
// decoded as IEEE 802.11-2007 7.3.2.10 and 7.3.2.11 define them.
#include "element_common.h"
#include "element_decoders.h"
#include "fixed_layout.h"

namespace wlandec {

// The country string and the channel triplets, as one hex text.
bool DecodeCountry(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  if (RecordsOnly(ctx)) return true;
  HexElement(ctx.xml, "Country", "CountryString", pos, length);
  return true;
}

namespace {

constexpr FixedField kHoppingFields[] = {{"PrimeRadix", 1}, {"NumberOfChannels", 1}};

}  // namespace

constexpr FixedLayout kHoppingPatternParameters = MakeLayout("HoppingPatternParamters", 2, kHoppingFields);
static_assert(FieldsFillElement(kHoppingPatternParameters));

bool DecodeHoppingPatternTable(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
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
  return true;
}

bool DecodeRequest(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  HexElement(ctx.xml, "Request", "RequestedElementID", pos, length);
  return true;
}

}  // namespace wlandec
