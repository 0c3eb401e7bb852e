// DSSS Parameter Set (Element ID 3, IEEE 802.11-2020 9.4.2.4), CF Parameter
// Set (ID 4, 9.4.2.5), TIM (ID 5, 9.4.2.6), IBSS Parameter Set (ID 6,
// 9.4.2.7) and ERP (ID 42, 9.4.2.12). The FH Parameter Set (ID 2) went with
// the FH PHY and is reserved in IEEE 802.11-2020; it is decoded as
// IEEE 802.11-2007 7.3.2.3 defines it, since old stations still send it.
#include "bit_fields.h"
#include "element_common.h"
#include "element_decoders.h"
#include "fixed_layout.h"

namespace wlandec {

namespace {

constexpr FixedField kFhFields[] = {{"Dwell_Time", 2}, {"Hop_set", 1}, {"Hop_Pattem", 1}, {"Hop_Index", 1}};
constexpr FixedField kCfFields[] = {
    {"CFP_Count", 1}, {"CFP_Period", 1}, {"CFP_MaxDuration", 2}, {"CFP_DurRemaining", 2}};
constexpr FixedField kIbssFields[] = {{"ATIM_Window", 2}};
constexpr FixedLayout kCfParameterSet = MakeLayout("CF_PARAM_SET", "CF Parameter Set element", 6, kCfFields);
static_assert(FieldsFillElement(kCfParameterSet));

}  // namespace

constexpr FixedLayout kFhParameterSet = MakeLayout("FH_PARAM_SET", "FH Parameter Set element", 5, kFhFields);
constexpr FixedLayout kIbssParameterSet = MakeLayout("IBSS_PARAM_SET", "IBSS Parameter Set", 2, kIbssFields);
static_assert(FieldsFillElement(kFhParameterSet) && FieldsFillElement(kIbssParameterSet));

namespace {

// The 5 GHz channels the host knows by frequency; any other channel outside
// 1..14 is reported as channel 1's frequency.
constexpr uint8_t k5GhzChannels[] = {34,  36,  38,  40,  42,  44,  46,  48,  52,  56,  60,  64,  100, 104,
                                     108, 112, 116, 120, 124, 128, 132, 136, 140, 149, 153, 157, 161, 165};

constexpr int32_t kFallbackFrequency = 2412;

// Centre frequency in MHz of a DS Parameter Set channel.
int32_t DsChannelFrequency(int32_t channel) {
  if (channel >= 1 && channel <= 13) return 2407 + 5 * channel;
  if (channel == 14) return 2484;
  for (const uint8_t c : k5GhzChannels)
    if (channel == c) return 5000 + 5 * channel;
  return kFallbackFrequency;
}

}  // namespace

bool DecodeDsParameterSet(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  if (length != 1) return false;
  const int32_t channel = ReadField(&pos, 1);
  const MessageInfoRecord mi = ctx.rec.mi;
  mi.Put32(mi::DsChannel, channel);
  mi.Put32(mi::DsChannelFrequency, DsChannelFrequency(channel));
  ElementHeader(xml, "DS_PARAM_SET", "DS Parameter Set", length);
  xml.Number("CurrentChannel", channel);
  xml.Close("DS_PARAM_SET");
  return true;
}

bool DecodeCfParameterSet(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  // The record tells the host a contention-free period is announced, as soon
  // as the element's Length is right.
  if (length == kCfParameterSet.length) ctx.rec.mi.Put32(mi::CfParameterSetFlag, 1);
  return RenderFixedElement(ctx, pos, length, kCfParameterSet);
}

bool DecodeTim(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  if (RecordsOnly(ctx)) return true;
  ElementHeader(xml, "TIM", length);
  xml.Number("DIM_Count", ReadField(&pos, 1));
  xml.Number("DIM_Period", ReadField(&pos, 1));
  xml.Number("BitmapControl", ReadField(&pos, 1));
  if (length > 3) xml.Hex("PartialVirtualBitmap", pos.view, pos.pos, length - 3);
  xml.Close("TIM");
  return true;
}

namespace {

constexpr BitField kErpBits[] = {
    {"NonERPPresent", 0, 1},
    {"UseProtection", 1, 1},
    {"BarkerPreamble", 2, 1},
    {"r3", 3, 1},
    {"r4", 4, 1},
    {"r5", 5, 1},
    {"r6", 6, 1},
    {"r7", 7, 1},
};

}  // namespace

bool DecodeErpInformation(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  if (length != 1) return false;
  if (RecordsOnly(ctx)) return true;
  ElementHeader(xml, "ERP_Information", "ERP Information", length);
  RenderBits(xml, ReadField(&pos, 1), kErpBits);
  xml.Close("ERP_Information");
  return true;
}

}  // namespace wlandec
