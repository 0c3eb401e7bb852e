// DSSS Parameter Set (Element ID 3, IEEE 802.11-2020 9.4.2.4), CF Parameter
// Set (ID 4, 9.4.2.5), TIM (ID 5, 9.4.2.6), IBSS Parameter Set (ID 6,
// 9.4.2.7) and ERP (ID 42, 9.4.2.12). The FH Parameter Set (ID 2) went with
// the FH PHY and is reserved in IEEE 802.11-2020; it is decoded as
// IEEE 802.11-2007 7.3.2.3 defines it, since old stations still send it.
#include "elements/element_common.h"
#include "management/management_decoder.h"
#include "xml/bit_fields.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodeFhParameterSet(FieldCursor pos, XmlText& xml, int32_t length) {
  if (length != 5) return 0;
  ElementHeader(xml, "FH_PARAM_SET", "FH Parameter Set element", length);
  xml.Number("Dwell_Time", ReadField(&pos, 2));
  xml.Number("Hop_set", ReadField(&pos, 1));
  xml.Number("Hop_Pattem", ReadField(&pos, 1));
  xml.Number("Hop_Index", ReadField(&pos, 1));
  xml.Close("FH_PARAM_SET");
  return 1;
}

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

int32_t ManagementFrameDecoder::DecodeDsParameterSet(FieldCursor pos, XmlText& xml, int32_t length) {
  if (length != 1) return 0;
  ElementHeader(xml, "DS_PARAM_SET", "DS Parameter Set", length);
  const int32_t channel = ReadField(&pos, 1);
  xml.Number("CurrentChannel", channel);
  mi_->Put32(mi::DsChannel, channel);
  mi_->Put32(mi::DsChannelFrequency, DsChannelFrequency(channel));
  xml.Close("DS_PARAM_SET");
  return 1;
}

int32_t ManagementFrameDecoder::DecodeCfParameterSet(FieldCursor pos, XmlText& xml, int32_t length) {
  if (length != 6) return 0;
  mi_->Put32(mi::CfParameterSetFlag, 1);
  ElementHeader(xml, "CF_PARAM_SET", "CF Parameter Set element", length);
  xml.Number("CFP_Count", ReadField(&pos, 1));
  xml.Number("CFP_Period", ReadField(&pos, 1));
  xml.Number("CFP_MaxDuration", ReadField(&pos, 2));
  xml.Number("CFP_DurRemaining", ReadField(&pos, 2));
  xml.Close("CF_PARAM_SET");
  return 1;
}

int32_t ManagementFrameDecoder::DecodeTim(FieldCursor pos, XmlText& xml, int32_t length) {
  ElementHeader(xml, "TIM", length);
  xml.Number("DIM_Count", ReadField(&pos, 1));
  xml.Number("DIM_Period", ReadField(&pos, 1));
  xml.Number("BitmapControl", ReadField(&pos, 1));
  if (length > 3) xml.Hex("PartialVirtualBitmap", pos.view, pos.pos, length - 3);
  xml.Close("TIM");
  return 1;
}

int32_t ManagementFrameDecoder::DecodeIbssParameterSet(FieldCursor pos, XmlText& xml, int32_t length) {
  if (length != 2) return 0;
  ElementHeader(xml, "IBSS_PARAM_SET", "IBSS Parameter Set", length);
  xml.Number("ATIM_Window", ReadField(&pos, 2));
  xml.Close("IBSS_PARAM_SET");
  return 1;
}

namespace {

constexpr BitField kErpBits[] = {
    {"NonERPPresent", 0, 1}, {"UseProtection", 1, 1}, {"BarkerPreamble", 2, 1}, {"r3", 3, 1},
    {"r4", 4, 1},            {"r5", 5, 1},            {"r6", 6, 1},             {"r7", 7, 1},
};

}  // namespace

int32_t ManagementFrameDecoder::DecodeErpInformation(FieldCursor pos, XmlText& xml, int32_t length) {
  if (length != 1) return 0;
  ElementHeader(xml, "ERP_Information", "ERP Information", length);
  RenderBits(xml, ReadField(&pos, 1), kErpBits);
  xml.Close("ERP_Information");
  return 1;
}

}  // namespace wlandec
