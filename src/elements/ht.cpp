// HT elements (IEEE 802.11-2020): HT Capabilities (Element ID 45, 9.4.2.55),
// HT Operation, shown as HT Information (61, 9.4.2.56), and Secondary Channel
// Offset (62, 9.4.2). HT Capabilities is the one that feeds MessageInfo: the
// station's channel width, short guard intervals, A-MPDU limits and receive
// MCS bitmask.
#include "bit_fields.h"
#include "element_common.h"
#include "element_decoders.h"
#include "line_out.h"

namespace wlandec {
namespace {

// The fields add up to this: 2 info + 1 A-MPDU + 10 bitmask + 2 rate + 1 transmit MCS + 3 skipped
// + 2 extended + 4 beamforming + 1 antenna = 26. The length is checked only once, so the reads in
// the decoder must keep to that sum.
constexpr int32_t kHtCapabilitiesLength = 26;
// Likewise 1 channel byte + 1 + 2 + 2 subset bytes + 16 MCS bytes = 22.
constexpr int32_t kHtInformationLength = 22;
constexpr int32_t kSecondaryChannelOffsetLength = 1;
constexpr int32_t kRxMcsBitmaskBytes = 10;
constexpr int32_t kMcsReservedBytes = 3;
constexpr int32_t kBasicMcsSetBytes = 16;

// PhyFlags bit: an HT Capabilities element was seen.
constexpr uint32_t kPhyFlagHt = 8;

// Bit 4 (greenfield) has no line.
constexpr BitField kHtCapabilityInfo[] = {
    {"LDPCcodingCapability", 0, 1},
    {"SupportedChannelWidthSet", 1, 1},
    {"SM_PowerSave", 2, 2},
    {"ShortGIfor20MHz", 5, 1},
    {"ShortGIfor40MHz", 6, 1},
    {"TxSTBC", 7, 1},
    {"RxSTBC", 8, 2},
    {"HT_delayedBlockAck", 10, 1},
    {"MaximumAMSDUlength", 11, 1},
    {"DSSS_CCKModeIn40MHZ", 12, 1},
    {"PSMPSupport", 13, 1},
    {"FortyMHZIntolerant", 14, 1},
    {"L_SIG_TXOPProtectionSupport", 15, 1},
};
// These three pick rows by position, so a row inserted or moved in kHtCapabilityInfo must be
// matched here, or the records would get another field. For info 0x0062 (bits 1, 5 and 6 set) all
// three read 1.
constexpr BitField kChannelWidth = kHtCapabilityInfo[1];
constexpr BitField kShortGi20 = kHtCapabilityInfo[3];
constexpr BitField kShortGi40 = kHtCapabilityInfo[4];

constexpr BitField kAmpduParameters[] = {
    {"MaximumRxA_MPDUFactor", 0, 2},
    {"MinmumMPDUStartSpacing", 2, 3},
};
// Also picked by row position. For a parameter byte 0x17 (binary 10111) the factor is 3 and the
// spacing code 5, which the record stores as 6.
constexpr BitField kMaxAmpduFactor = kAmpduParameters[0];
constexpr BitField kMinMpduSpacing = kAmpduParameters[1];

constexpr BitField kHighestDataRate[] = {{"HighestSupportDataRate", 0, 10}};

constexpr BitField kTxMcs[] = {
    {"TxMCSSetDefined", 0, 1},
    {"TxRxMCSSetNotEqual", 1, 1},
    {"TxMaxNumSpatialStreamsSupport", 2, 2},
    {"TxUnequalModulationSupport", 4, 1},
};

// Bits 3-7 and 12-15 have no line.
constexpr BitField kHtExtendedCapabilities[] = {
    {"PCO", 0, 1}, {"PCOTransitionTime", 1, 2}, {"MCSFeedback", 8, 2}, {"HTC_Support", 10, 1}, {"RDResponder", 11, 1},
};

// Bits 15-16 and 29-31 have no line.
constexpr BitField kTxBeamforming[] = {
    {"ImplicitTxBFReceivingCapable", 0, 1},
    {"ReceiveStaggeredSoundingCapable", 1, 1},
    {"TransmitStaggeredSoundingCapable", 2, 1},
    {"ReceiveNDPCapable", 3, 1},
    {"TransmitNDPCapable", 4, 1},
    {"ImplicitTxBFCapable", 5, 1},
    {"Calibration", 6, 2},
    {"ExplicitCSITxBFCapable", 8, 1},
    {"ExplictNonCompressedBFMatriCapable", 9, 1},
    {"ExplictCompressedBFMatriCapable", 10, 1},
    {"ExplictTxBFCSIFeedback", 11, 2},
    {"ExplicitNonCompressedBFMatrix", 13, 2},
    {"MinmalGrouping", 17, 2},
    {"CSINumOfBFAntennasSupported", 19, 2},
    {"NonCompressedBFMNofBFAntennasSupport", 21, 2},
    {"CompressedBFMNofBFAntennasSupport", 23, 2},
    {"CSIMaxNumberOfRowsBFSupport", 25, 2},
    {"ChannelEstimationCapability", 27, 2},
};

constexpr BitField kAntennaSelection[] = {
    {"AntennaSelectionCapable", 0, 1},       {"ExplicitCSIBFTxASELCapable", 1, 1},
    {"AntennaIndicesBFTxASELCapable", 2, 1}, {"ExplicitCSIFBCapable", 3, 1},
    {"AntennaIndicesFBCapable", 4, 1},       {"RxASELCapable", 5, 1},
    {"TransmitSoundingPPDusCapable", 6, 1},
};

// HT Operation information, its three parts in frame order.
constexpr BitField kHtInfoSubset1[] = {
    {"SecondaryChannelOffset", 0, 2},     {"STAChannelWidth", 2, 1}, {"RIFSMode", 3, 1}, {"PSMPSTAsOnly", 4, 1},
    {"ServiceIntervalGranularity", 5, 3},
};
constexpr BitField kHtInfoSubset2[] = {
    {"OperatingMode", 0, 2},
    {"NongreenfieldSTAsPresent", 2, 1},
    {"TransmitBurstLimit", 3, 1},
    {"OBSSNonHTSTAsPresent", 4, 1},
};
// Shifts count from bit 0 of the whole two-byte field; bits 0-5 and 12-15 have no line.
constexpr BitField kHtInfoSubset3[] = {
    {"DualBeacon", 6, 1},      {"DualCTSProtection", 7, 1},
    {"SecondaryBeacon", 8, 1}, {"L_SIGTxOPProtectionFullSupport", 9, 1},
    {"PCOActive", 10, 1},      {"PCOPhase", 11, 1},
};

// Takes shift and width from a table row, so the records and the text read the same bits.
int32_t Bits(int32_t value, const BitField& field) { return GetBits(value, field.shift, field.width); }

// The fields HT Capabilities shows, in frame order.
struct HtCapabilityFields {
  int32_t info = 0;
  int32_t ampdu = 0;
  // The receive bitmask itself is not held here: view and mcs_pos say where it lies, and Lines
  // renders it from there.
  ByteView view;
  int64_t mcs_pos = 0;  // the receive MCS bitmask
  int32_t highest_rate = 0;
  int32_t tx_mcs = 0;
  int32_t extended = 0;
  int32_t beamforming = 0;
  int32_t antenna = 0;
};

// Gives a field's bit lines a group of their own. The highest rate and transmit MCS fields do
// without it, as their lines sit directly in Support_MCS_Set.
template <class Out, std::size_t N>
constexpr void BitGroup(Out& out, std::string_view group, int32_t value, const BitField (&rows)[N]) {
  out.Open(group);
  out.Bits(value, rows);
  out.Close(group);
}

// A fixed layout: one room check for the whole element.
struct HtCapabilitiesLayout {
  template <class Out>
  static constexpr void Lines(Out& out, const HtCapabilityFields& f) {
    // The constant can stand for the element's Length because the decoder has already refused any
    // other value.
    ElementHeaderLines(out, "HT_Capabilities", kHtCapabilitiesLength);
    BitGroup(out, "HT_Capabilities_Info", f.info, kHtCapabilityInfo);
    BitGroup(out, "A_MPDU_Parameters", f.ampdu, kAmpduParameters);
    out.Open("Support_MCS_Set");
    // The template keyword is required because Out is a template parameter; without it the < would
    // parse as a comparison.
    out.template Hex<kRxMcsBitmaskBytes>("RxMCSBitmask", f.view, f.mcs_pos);
    out.Bits(f.highest_rate, kHighestDataRate);
    out.Bits(f.tx_mcs, kTxMcs);
    out.Close("Support_MCS_Set");
    BitGroup(out, "HT_Extended_Capabities", f.extended, kHtExtendedCapabilities);
    BitGroup(out, "TxBF_Capabities", f.beamforming, kTxBeamforming);
    BitGroup(out, "ASEL_Capabities", f.antenna, kAntennaSelection);
    out.Close("HT_Capabilities");
  }
};

struct HtInformationFields {
  int32_t primary_channel = 0;
  int32_t subset1 = 0;
  int32_t subset2 = 0;
  int32_t subset3 = 0;
  ByteView view;
  int64_t basic_mcs_pos = 0;
};

struct HtInformationLayout {
  template <class Out>
  static constexpr void Lines(Out& out, const HtInformationFields& f) {
    ElementHeaderLines(out, "HT_Information", kHtInformationLength);
    out.Number("PrimaryChannel", f.primary_channel);
    out.Bits(f.subset1, kHtInfoSubset1);
    out.Bits(f.subset2, kHtInfoSubset2);
    out.Bits(f.subset3, kHtInfoSubset3);
    out.template Hex<kBasicMcsSetBytes>("BasicMCSSet", f.view, f.basic_mcs_pos);
    out.Close("HT_Information");
  }
};

}  // namespace

// Reads in two stages with one cursor: first the values the records need, then, when text is
// wanted, the remaining fields into f, which is rendered in a single Block call.
bool DecodeHtCapabilities(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  // Refusing a wrong length before the first record write keeps such an element out of
  // MessageInfo; the false also ends the walk.
  if (length != kHtCapabilitiesLength) return false;
  HtCapabilityFields f;
  f.info = ReadField(&pos, 2);
  f.ampdu = ReadField(&pos, 1);
  uint8_t rx_mcs[kRxMcsBitmaskBytes];
  // The cursor is not advanced here, so it still points at the bitmask when mcs_pos is taken from
  // it below.
  pos.view.copy(pos.pos, rx_mcs, kRxMcsBitmaskBytes);

  const MessageInfoRecord mi = ctx.rec.mi;
  // Or-ing in the bit leaves the other bits of PhyFlags as they are.
  mi.Or32(mi::PhyFlags, kPhyFlagHt);
  mi.PutBytes(mi::HtRxMcsBitmask, rx_mcs, sizeof rx_mcs);
  mi.Put32(mi::HtChannelWidth, Bits(f.info, kChannelWidth));
  mi.Put32(mi::HtShortGi20, Bits(f.info, kShortGi20));
  mi.Put32(mi::HtShortGi40, Bits(f.info, kShortGi40));
  mi.Put32(mi::HtMaxAmpduFactor, Bits(f.ampdu, kMaxAmpduFactor));
  // The field codes spacings from "no restriction" up; the record counts from 1.
  mi.Put32(mi::HtMinMpduSpacing, Bits(f.ampdu, kMinMpduSpacing) + 1);
  // Has to stay behind the record writes, since the fields read from here on go only into the
  // text.
  if (RecordsOnly(ctx)) return true;

  f.view = pos.view;
  f.mcs_pos = pos.pos;
  pos.pos += kRxMcsBitmaskBytes;
  f.highest_rate = ReadField(&pos, 2);
  f.tx_mcs = ReadField(&pos, 1);
  // These bytes lie at offsets 16 to 18 of the element's information field and have no line.
  // Without the skip, the extended capabilities at offset 19 would be read from them.
  pos.pos += kMcsReservedBytes;
  f.extended = ReadField(&pos, 2);
  f.beamforming = ReadField(&pos, 4);
  f.antenna = ReadField(&pos, 1);
  ctx.xml.Block<HtCapabilitiesLayout>(f);
  return true;
}

// Feeds the text only and writes no records.
bool DecodeHtInformation(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  // Tested ahead of the records-only return, so that a wrong length ends the walk whether or not
  // text is wanted.
  if (length != kHtInformationLength) return false;
  if (RecordsOnly(ctx)) return true;
  HtInformationFields f;
  f.primary_channel = ReadField(&pos, 1);
  f.subset1 = ReadField(&pos, 1);
  // Two bytes, although the rows use only bits 0-4; reading fewer would shift subset3 and the MCS
  // set.
  f.subset2 = ReadField(&pos, 2);
  f.subset3 = ReadField(&pos, 2);
  f.view = pos.view;
  f.basic_mcs_pos = pos.pos;
  ctx.xml.Block<HtInformationLayout>(f);
  return true;
}

// Has no RecordsOnly return, so in a records-only call its lines go to the sink that drops them.
// The byte is shown whole, unlike the 2-bit field of the same name in HT Information.
bool DecodeSecondaryChannelOffset(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  if (length != kSecondaryChannelOffsetLength) return false;
  ElementHeader(xml, "SecondaryChannelOffset", length);
  xml.Number("SecondaryChannelOffset", ReadField(&pos, 1));
  xml.Close("SecondaryChannelOffset");
  return true;
}

}  // namespace wlandec
