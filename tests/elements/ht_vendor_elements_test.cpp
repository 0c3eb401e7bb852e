// HT Capabilities, HT Information, Secondary Channel Offset, Extended
// Capabilities and Vendor Specific elements; the HT figures of MessageInfo.
#include <cstring>
#include <string>
#include <vector>

#include "element_frames.h"

namespace wlandec::test {
namespace {

using Lines = std::vector<std::string>;

// Builds one expected list out of several, in argument order, since the table test compares whole
// vectors and a swapped block would fail. The all-ones HT Capabilities case needs it to put the
// generated TxBF block between two runs written out by hand. An empty part adds nothing.
Lines Join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Every TxBF line with one value: 1 for a one-bit line, 3 for a two-bit line.
Lines TxbfAllOnes() {
  // Rows stand in output order, and each value is the largest its field can hold: TxBF bytes FF FF
  // FF FF give 1 for a one-bit field and 3 for a two-bit one. This catches a wrong field width but
  // not a wrong position, because every bit is the same. Positions are pinned by the other case,
  // 0x1A3C5E96: its low byte 0x96 gives 0, 1, 1, 0, 1, 0 for the first six rows and 2 for
  // Calibration in bits 6 and 7.
  const std::pair<const char*, int> kRows[] = {
      {"ImplicitTxBFReceivingCapable", 1},
      {"ReceiveStaggeredSoundingCapable", 1},
      {"TransmitStaggeredSoundingCapable", 1},
      {"ReceiveNDPCapable", 1},
      {"TransmitNDPCapable", 1},
      {"ImplicitTxBFCapable", 1},
      {"Calibration", 3},
      {"ExplicitCSITxBFCapable", 1},
      {"ExplictNonCompressedBFMatriCapable", 1},
      {"ExplictCompressedBFMatriCapable", 1},
      {"ExplictTxBFCSIFeedback", 3},
      {"ExplicitNonCompressedBFMatrix", 3},
      {"MinmalGrouping", 3},
      {"CSINumOfBFAntennasSupported", 3},
      {"NonCompressedBFMNofBFAntennasSupport", 3},
      {"CompressedBFMNofBFAntennasSupport", 3},
      {"CSIMaxNumberOfRowsBFSupport", 3},
      {"ChannelEstimationCapability", 3},
  };
  Lines out{"<TxBF_Capabities>"};
  // The loop keeps the table's order, so a new row must go where the decoder writes its line, not
  // at the end.
  for (const auto& [name, value] : kRows) out.push_back(Line(name, value));
  out.push_back("</TxBF_Capabities>");
  return out;
}

// HT capability info 0x016E, A-MPDU 0x1B, receive MCS bitmask FF 7F 01 .. 80,
// highest rate field 0xFD2C, Tx MCS 0x0D, reserved AA BB CC, extended
// capabilities 0x0B05, TxBF 0x1A3C5E96, ASEL 0x55.
const std::string kHtCapabilities = "2D 1A 6E01 1B FF7F0100000000000080 2CFD 0D AABBCC 050B 965E3C1A 55";
// HT capability info 0xA5C3, A-MPDU 0xED, bitmask 00 .. FF, TxBF all ones.
const std::string kHtCapabilitiesTxbfOnes = "2D 1A C3A5 ED 000000000000000000FF 0000 00 000000 0000 FFFFFFFF 00";

// Each row holds a name, the element in hex and the exact lines expected; the two trailing members
// are left at their defaults, so the marker element must still be decoded behind each row. A
// decoder that steps by anything but Length therefore fails even if its own lines are right.
// Multi-byte fields are little-endian: bytes 2C FD are 0xFD2C, whose low ten bits 0x12C give the
// rate 300, the higher bits not being shown. The hex strings used here must stay defined above
// this array, because namespace-scope strings in one source file are initialised in order of
// definition.
const ElementCase kHtCases[] = {
    {"HtCapabilities",
     kHtCapabilities,
     {"<HT_Capabilities>",
      "<Element_ID>HT_Capabilities</Element_ID>",
      "<Length>26</Length>",
      "<HT_Capabilities_Info>",
      "<LDPCcodingCapability>0</LDPCcodingCapability>",
      "<SupportedChannelWidthSet>1</SupportedChannelWidthSet>",
      "<SM_PowerSave>3</SM_PowerSave>",
      "<ShortGIfor20MHz>1</ShortGIfor20MHz>",
      "<ShortGIfor40MHz>1</ShortGIfor40MHz>",
      "<TxSTBC>0</TxSTBC>",
      "<RxSTBC>1</RxSTBC>",
      "<HT_delayedBlockAck>0</HT_delayedBlockAck>",
      "<MaximumAMSDUlength>0</MaximumAMSDUlength>",
      "<DSSS_CCKModeIn40MHZ>0</DSSS_CCKModeIn40MHZ>",
      "<PSMPSupport>0</PSMPSupport>",
      "<FortyMHZIntolerant>0</FortyMHZIntolerant>",
      "<L_SIG_TXOPProtectionSupport>0</L_SIG_TXOPProtectionSupport>",
      "</HT_Capabilities_Info>",
      "<A_MPDU_Parameters>",
      "<MaximumRxA_MPDUFactor>3</MaximumRxA_MPDUFactor>",
      "<MinmumMPDUStartSpacing>6</MinmumMPDUStartSpacing>",
      "</A_MPDU_Parameters>",
      "<Support_MCS_Set>",
      "<RxMCSBitmask>FF7F0100000000000080</RxMCSBitmask>",
      "<HighestSupportDataRate>300</HighestSupportDataRate>",
      "<TxMCSSetDefined>1</TxMCSSetDefined>",
      "<TxRxMCSSetNotEqual>0</TxRxMCSSetNotEqual>",
      "<TxMaxNumSpatialStreamsSupport>3</TxMaxNumSpatialStreamsSupport>",
      "<TxUnequalModulationSupport>0</TxUnequalModulationSupport>",
      "</Support_MCS_Set>",
      "<HT_Extended_Capabities>",
      "<PCO>1</PCO>",
      "<PCOTransitionTime>2</PCOTransitionTime>",
      "<MCSFeedback>3</MCSFeedback>",
      "<HTC_Support>0</HTC_Support>",
      "<RDResponder>1</RDResponder>",
      "</HT_Extended_Capabities>",
      "<TxBF_Capabities>",
      "<ImplicitTxBFReceivingCapable>0</ImplicitTxBFReceivingCapable>",
      "<ReceiveStaggeredSoundingCapable>1</ReceiveStaggeredSoundingCapable>",
      "<TransmitStaggeredSoundingCapable>1</TransmitStaggeredSoundingCapable>",
      "<ReceiveNDPCapable>0</ReceiveNDPCapable>",
      "<TransmitNDPCapable>1</TransmitNDPCapable>",
      "<ImplicitTxBFCapable>0</ImplicitTxBFCapable>",
      "<Calibration>2</Calibration>",
      "<ExplicitCSITxBFCapable>0</ExplicitCSITxBFCapable>",
      "<ExplictNonCompressedBFMatriCapable>1</ExplictNonCompressedBFMatriCapable>",
      "<ExplictCompressedBFMatriCapable>1</ExplictCompressedBFMatriCapable>",
      "<ExplictTxBFCSIFeedback>3</ExplictTxBFCSIFeedback>",
      "<ExplicitNonCompressedBFMatrix>2</ExplicitNonCompressedBFMatrix>",
      "<MinmalGrouping>2</MinmalGrouping>",
      "<CSINumOfBFAntennasSupported>3</CSINumOfBFAntennasSupported>",
      "<NonCompressedBFMNofBFAntennasSupport>1</NonCompressedBFMNofBFAntennasSupport>",
      "<CompressedBFMNofBFAntennasSupport>0</CompressedBFMNofBFAntennasSupport>",
      "<CSIMaxNumberOfRowsBFSupport>1</CSIMaxNumberOfRowsBFSupport>",
      "<ChannelEstimationCapability>3</ChannelEstimationCapability>",
      "</TxBF_Capabities>",
      "<ASEL_Capabities>",
      "<AntennaSelectionCapable>1</AntennaSelectionCapable>",
      "<ExplicitCSIBFTxASELCapable>0</ExplicitCSIBFTxASELCapable>",
      "<AntennaIndicesBFTxASELCapable>1</AntennaIndicesBFTxASELCapable>",
      "<ExplicitCSIFBCapable>0</ExplicitCSIFBCapable>",
      "<AntennaIndicesFBCapable>1</AntennaIndicesFBCapable>",
      "<RxASELCapable>0</RxASELCapable>",
      "<TransmitSoundingPPDusCapable>1</TransmitSoundingPPDusCapable>",
      "</ASEL_Capabities>",
      "</HT_Capabilities>"}},
    {"HtCapabilitiesTxbfAllOnes", kHtCapabilitiesTxbfOnes,
     Join({{"<HT_Capabilities>",
            "<Element_ID>HT_Capabilities</Element_ID>",
            "<Length>26</Length>",
            "<HT_Capabilities_Info>",
            "<LDPCcodingCapability>1</LDPCcodingCapability>",
            "<SupportedChannelWidthSet>1</SupportedChannelWidthSet>",
            "<SM_PowerSave>0</SM_PowerSave>",
            "<ShortGIfor20MHz>0</ShortGIfor20MHz>",
            "<ShortGIfor40MHz>1</ShortGIfor40MHz>",
            "<TxSTBC>1</TxSTBC>",
            "<RxSTBC>1</RxSTBC>",
            "<HT_delayedBlockAck>1</HT_delayedBlockAck>",
            "<MaximumAMSDUlength>0</MaximumAMSDUlength>",
            "<DSSS_CCKModeIn40MHZ>0</DSSS_CCKModeIn40MHZ>",
            "<PSMPSupport>1</PSMPSupport>",
            "<FortyMHZIntolerant>0</FortyMHZIntolerant>",
            "<L_SIG_TXOPProtectionSupport>1</L_SIG_TXOPProtectionSupport>",
            "</HT_Capabilities_Info>",
            "<A_MPDU_Parameters>",
            "<MaximumRxA_MPDUFactor>1</MaximumRxA_MPDUFactor>",
            "<MinmumMPDUStartSpacing>3</MinmumMPDUStartSpacing>",
            "</A_MPDU_Parameters>",
            "<Support_MCS_Set>",
            "<RxMCSBitmask>000000000000000000FF</RxMCSBitmask>",
            "<HighestSupportDataRate>0</HighestSupportDataRate>",
            "<TxMCSSetDefined>0</TxMCSSetDefined>",
            "<TxRxMCSSetNotEqual>0</TxRxMCSSetNotEqual>",
            "<TxMaxNumSpatialStreamsSupport>0</TxMaxNumSpatialStreamsSupport>",
            "<TxUnequalModulationSupport>0</TxUnequalModulationSupport>",
            "</Support_MCS_Set>",
            "<HT_Extended_Capabities>",
            "<PCO>0</PCO>",
            "<PCOTransitionTime>0</PCOTransitionTime>",
            "<MCSFeedback>0</MCSFeedback>",
            "<HTC_Support>0</HTC_Support>",
            "<RDResponder>0</RDResponder>",
            "</HT_Extended_Capabities>"},
           TxbfAllOnes(),
           {"<ASEL_Capabities>", "<AntennaSelectionCapable>0</AntennaSelectionCapable>",
            "<ExplicitCSIBFTxASELCapable>0</ExplicitCSIBFTxASELCapable>",
            "<AntennaIndicesBFTxASELCapable>0</AntennaIndicesBFTxASELCapable>",
            "<ExplicitCSIFBCapable>0</ExplicitCSIFBCapable>", "<AntennaIndicesFBCapable>0</AntennaIndicesFBCapable>",
            "<RxASELCapable>0</RxASELCapable>", "<TransmitSoundingPPDusCapable>0</TransmitSoundingPPDusCapable>",
            "</ASEL_Capabities>", "</HT_Capabilities>"}})},
    // Primary channel 36, subsets 0xAD, 0x0016, 0x0A40, basic MCS set 01..10.
    {"HtInformation",
     "3D 16 24 AD 1600 400A 0102030405060708090A0B0C0D0E0F10",
     {"<HT_Information>",
      "<Element_ID>HT_Information</Element_ID>",
      "<Length>22</Length>",
      "<PrimaryChannel>36</PrimaryChannel>",
      "<SecondaryChannelOffset>1</SecondaryChannelOffset>",
      "<STAChannelWidth>1</STAChannelWidth>",
      "<RIFSMode>1</RIFSMode>",
      "<PSMPSTAsOnly>0</PSMPSTAsOnly>",
      "<ServiceIntervalGranularity>5</ServiceIntervalGranularity>",
      "<OperatingMode>2</OperatingMode>",
      "<NongreenfieldSTAsPresent>1</NongreenfieldSTAsPresent>",
      "<TransmitBurstLimit>0</TransmitBurstLimit>",
      "<OBSSNonHTSTAsPresent>1</OBSSNonHTSTAsPresent>",
      "<DualBeacon>1</DualBeacon>",
      "<DualCTSProtection>0</DualCTSProtection>",
      "<SecondaryBeacon>0</SecondaryBeacon>",
      "<L_SIGTxOPProtectionFullSupport>1</L_SIGTxOPProtectionFullSupport>",
      "<PCOActive>0</PCOActive>",
      "<PCOPhase>1</PCOPhase>",
      "<BasicMCSSet>0102030405060708090A0B0C0D0E0F10</BasicMCSSet>",
      "</HT_Information>"}},
    {"SecondaryChannelOffset",
     "3E 01 03",
     {"<SecondaryChannelOffset>", "<Element_ID>SecondaryChannelOffset</Element_ID>", "<Length>1</Length>",
      "<SecondaryChannelOffset>3</SecondaryChannelOffset>", "</SecondaryChannelOffset>"}},
    {"ExtendedCapabilities",
     "7F 08 0400080000000040",
     {"<ExtendedCapabilities>", "<Element_ID>ExtendedCapabilities</Element_ID>", "<Length>8</Length>",
      "<Capabilities>0400080000000040</Capabilities>", "</ExtendedCapabilities>"}},
    {"ExtendedCapabilitiesOneByte",
     "7F 01 01",
     {"<ExtendedCapabilities>", "<Element_ID>ExtendedCapabilities</Element_ID>", "<Length>1</Length>",
      "<Capabilities>01</Capabilities>", "</ExtendedCapabilities>"}},
    {"ExtendedCapabilitiesEmpty",
     "7F 00",
     {"<ExtendedCapabilities>", "<Element_ID>ExtendedCapabilities</Element_ID>", "<Length>0</Length>",
      "<Capabilities></Capabilities>", "</ExtendedCapabilities>"}},
    // Microsoft OUI, WMM information element.
    {"VendorSpecific",
     "DD 07 0050F2 02000100",
     {"<Vendor_Specific>", "<Element_ID>Vendor_Specific</Element_ID>", "<Length>7</Length>", "<OUI>0050F2</OUI>",
      "<Vendor_Specific_Content>02000100</Vendor_Specific_Content>", "</Vendor_Specific>"}},
    {"VendorSpecificOuiOnly",
     "DD 03 00904C",
     {"<Vendor_Specific>", "<Element_ID>Vendor_Specific</Element_ID>", "<Length>3</Length>", "<OUI>00904C</OUI>",
      "<Vendor_Specific_Content></Vendor_Specific_Content>", "</Vendor_Specific>"}},
    // Length 2: the third OUI byte is the marker's ID byte 11.
    {"VendorSpecificShorterThanOui",
     "DD 02 0050",
     {"<Vendor_Specific>", "<Element_ID>Vendor_Specific</Element_ID>", "<Length>2</Length>", "<OUI>005011</OUI>",
      "<Vendor_Specific_Content></Vendor_Specific_Content>", "</Vendor_Specific>"}},
};

// Runs the shared ElementTable body once per row. The Ht prefix keeps these runs apart from the
// Qos and Security instantiations of the same suite. GoogleTest needs the generated names to be
// unique within the instantiation and made of letters, digits and underscores, so row names must
// follow that too.
INSTANTIATE_TEST_SUITE_P(Ht, ElementTable, ::testing::ValuesIn(kHtCases), CaseName<ElementCase>);

// The HT figures expected in MessageInfo after one decode. The tests fill it by position, so
// reordering or inserting a member silently shifts the numbers in each braced list, as most
// members are plain integers.
struct HtRecords {
  // Holds only the bit of value 8: 8 after an accepted HT Capabilities element, 0 when none was
  // accepted.
  uint32_t phy_flags;
  // Values as stored, which for the spacing is not the value shown in the text: a shown spacing of
  // 6 is stored as 7 and 3 as 4. The A-MPDU factor has no such offset, 3 being stored as 3.
  int32_t channel_width, short_gi20, short_gi40, max_ampdu_factor, min_mpdu_spacing;
  // Twenty hex digits for ten bytes, in the order they have in the element.
  const char* rx_mcs_bitmask;
};

// Uses EXPECT rather than ASSERT, so one run reports every figure that differs and not just the
// first.
void ExpectHtRecords(const HtRecords& want, const MessageInfo& mi) {
  // The mask leaves other PhyFlags bits out of the comparison, so a flag set for another reason
  // does not fail these tests.
  EXPECT_EQ(want.phy_flags, mi.PhyFlags & 8u);
  // Brace conversion to int32_t refuses a narrowing source type at compile time, and makes a
  // byte-sized field print as a number instead of a character on failure.
  EXPECT_EQ(want.channel_width, int32_t{mi.HtChannelWidth});
  EXPECT_EQ(want.short_gi20, int32_t{mi.HtShortGi20});
  EXPECT_EQ(want.short_gi40, int32_t{mi.HtShortGi40});
  EXPECT_EQ(want.max_ampdu_factor, int32_t{mi.HtMaxAmpduFactor});
  EXPECT_EQ(want.min_mpdu_spacing, int32_t{mi.HtMinMpduSpacing});
  const std::vector<uint8_t> bitmask = Hex(want.rx_mcs_bitmask);
  // The length comes from the MessageInfo field, so the expected string must decode to at least
  // that many bytes or the comparison reads past the vector. A mismatch reports only a nonzero
  // result, not the differing bytes.
  EXPECT_EQ(0, std::memcmp(bitmask.data(), mi.HtRxMcsBitmask, sizeof mi.HtRxMcsBitmask));
}

// The two inputs differ in short GI 20, factor, spacing and bitmask, so a constant or swapped
// figure shows up. In 0x1B the low two bits give factor 3 and the next three give 6; in 0xED they
// give 1 and 3, and the top three bits, all set, must not leak into the spacing.
TEST(HtCapabilitiesRecords, TakeWidthGuardIntervalsAmpduAndBitmask) {
  // Info 0x016E: width 1, short GI 20 and 40; A-MPDU 0x1B: factor 3, spacing 6 (7 stored).
  ExpectHtRecords({8, 1, 1, 1, 3, 7, "FF7F0100000000000080"}, Decode(kRaw, ProbeRequest(kHtCapabilities)).mi);
  // Info 0xA5C3: width 1, short GI 40 only; A-MPDU 0xED: factor 1, spacing 3 (4 stored).
  ExpectHtRecords({8, 1, 0, 1, 1, 4, "000000000000000000FF"}, Decode(kRaw, ProbeRequest(kHtCapabilitiesTxbfOnes)).mi);
}

// Only Length 26 is accepted, and the check must come before the first write to MessageInfo. The
// bodies carry nonzero width, guard interval, A-MPDU and bitmask values, so a decoder that stored
// some figures and then rejected the element would fail here.
TEST(HtCapabilitiesRecords, RejectedLengthLeavesThemUntouched) {
  // Lengths 25, 27 and 28, each with exactly that many bytes behind it, so the rejection is due to
  // the Length value and not to a truncated frame. They cover one below the accepted size and two
  // above it.
  for (const char* element : {"2D 19 6E011BFF7F0100000000000080 2CFD0DAABBCC050B965E3C1A",
                              "2D 1B 6E011BFF7F0100000000000080 2CFD0DAABBCC050B965E3C1A 5566",
                              "2D 1C 6E011BFF7F0100000000000080 2CFD0DAABBCC050B965E3C1A 556677"}) {
    // Failures are raised inside the shared helper, at the same place for all three inputs; the
    // trace tells which element was being decoded.
    SCOPED_TRACE(element);
    ExpectHtRecords({0, 0, 0, 0, 0, 0, "00000000000000000000"}, Decode(kRaw, ProbeRequest(element)).mi);
  }
}

// The order of the elements matters: short GI 20 goes from 1 back to 0 and the first bitmask byte
// from FF to 00. Merging with OR, or keeping the first element's figures, would fail, so each
// accepted element has to assign every figure, zeros included.
TEST(HtCapabilitiesRecords, LastElementDecides) {
  // The second element (info 0xA5C3, A-MPDU 0xED) overwrites the first one's figures.
  ExpectHtRecords({8, 1, 0, 1, 1, 4, "000000000000000000FF"},
                  Decode(kRaw, ProbeRequest(kHtCapabilities + " " + kHtCapabilitiesTxbfOnes)).mi);
}

}  // namespace
}  // namespace wlandec::test
