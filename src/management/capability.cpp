// Capability Information field (IEEE 802.11-2020, 9.4.1.4) of association,
// reassociation, probe response and beacon bodies.
#include "bit_fields.h"
#include "management_decoder.h"

namespace wlandec {
namespace {

// Bits 9 and 12 are not shown.
constexpr BitField kCapabilityBits[] = {
    {"ESS", 0, 1},
    {"IBSS", 1, 1},
    {"CF_Pollable", 2, 1},
    {"CF_PollRequest", 3, 1},
    {"Privacy", 4, 1},
    {"Short_Preamble", 5, 1},
    {"PBCC", 6, 1},
    {"ChannelAgility", 7, 1},
    {"SpectrumManagement", 8, 1},
    {"ShortSlotTime", 10, 1},
    {"AutoPowerSaveDelivery", 11, 1},
    {"DSSS_OFDM", 13, 1},
    {"DelayedBlockAck", 14, 1},
    {"ImmediateBlockAck", 15, 1},
};

}  // namespace

void ManagementFrameDecoder::DecodeCapability(FieldCursor& cursor, XmlText& xml) {
  const int32_t value = ReadField(&cursor, 2);
  xml.Open("Capability");
  RenderBits(xml, value, kCapabilityBits);
  xml.Close("Capability");

  const MessageInfoRecord mi = rec_.mi;
  // Only beacons and probe responses say what kind of network the sender runs.
  if (header_.subtype == 8 || header_.subtype == 5) {
    const int32_t ess = GetBits(value, 0, 1);
    const int32_t ibss = GetBits(value, 1, 1);
    if (ess == 0 && ibss == 1) {
      mi.Put32(mi::NetworkType, 1);
      mi.Put32(mi::IbssBeaconFlag, 1);
    } else if (ess == 1 && ibss == 0) {
      mi.Put32(mi::NetworkType, 0);
      mi.Put32(mi::EssBeaconFlag, 1);
    }
    // The SSID of a frame that failed its FCS check is not to be trusted.
    if (header_.fcs_invalid == 1) mi.Fill(mi::Ssid, 0, mi::kSsidSize);
  }
  mi.Put32(mi::PrivacyFlag, GetBits(value, 4, 1));
  mi.Put32(mi::ShortPreambleFlag, GetBits(value, 5, 1));
}

}  // namespace wlandec
