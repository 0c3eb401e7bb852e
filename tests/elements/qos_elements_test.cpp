// BSS Load, EDCA Parameter Set, TSPEC, TCLAS, Schedule, TS Delay, TCLAS
// Processing and QoS Capability elements.
#include <string>
#include <vector>

#include "element_frames.h"

namespace wlandec::test {
namespace {

using Lines = std::vector<std::string>;

Lines AcRecord(const std::string& group, int aifsn, int acm, int aci, int ecw_min, int ecw_max, int txop) {
  return {"<" + group + ">",       Line("AIFSN", aifsn),    Line("ACM", acm),        Line("ACI", aci),
          Line("ECWMin", ecw_min), Line("ECWMax", ecw_max), Line("TXOPLimit", txop), "</" + group + ">"};
}

Lines Join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const ElementCase kQosCases[] = {
    // 4660 stations, utilisation 127, admission capacity 22136.
    {"BssLoad",
     "0B 05 3412 7F 7856",
     {"<BSSLoad>", "<Element_ID>BSSLoad</Element_ID>", "<Length>5</Length>", "<StationCount>4660</StationCount>",
      "<ChannelUtilization>127</ChannelUtilization>", "<AvailableAdmissionCapacity>22136</AvailableAdmissionCapacity>",
      "</BSSLoad>"}},
    // QoS info 0x81, reserved 0x02; BE 03 A4 0000, BK 32 43 5E00, VI 42 43 5E00,
    // VO E2 32 F081 (reserved bit 7 of the ACI/AIFSN byte set, TXOP 0x81F0).
    {"EdcaParameterSet", "0C 12 81 02 03A40000 32435E00 42435E00 E232F081",
     Join({{"<EDCAParam>", "<Element_ID>EDCAParam</Element_ID>", "<Length>18</Length>", "<QoSInfo>129</QoSInfo>",
            "<Reserved>2</Reserved>"},
           AcRecord("AC_BE_Param", 3, 0, 0, 4, 10, 0),
           AcRecord("AC_BK_Param", 2, 1, 1, 3, 4, 94),
           AcRecord("AC_VI_Param", 2, 0, 2, 3, 4, 94),
           AcRecord("AC_VO_Param", 2, 0, 3, 2, 3, 33264),
           {"</EDCAParam>"}})},
    // Field bytes counting up from 01; Suspension FF FF FF FF.
    {"Tspec",
     "0D 37 010203 0405 0607 08090A0B 0C0D0E0F 10111213 FFFFFFFF 14151617 18191A1B 1C1D1E1F"
     " 20212223 24252627 28292A2B 2C2D2E2F 3031 3233",
     {"<TSPEC>",
      "<Element_ID>TSPEC</Element_ID>",
      "<Length>55</Length>",
      "<TSInfo>197121</TSInfo>",
      "<NorminalMSDUSize>1284</NorminalMSDUSize>",
      "<MaximumMSDUSize>1798</MaximumMSDUSize>",
      "<MinimumServiceInterval>185207048</MinimumServiceInterval>",
      "<MaximumServiceInterval>252579084</MaximumServiceInterval>",
      "<InactivityInterval>319951120</InactivityInterval>",
      "<Suspension>-1</Suspension>",
      "<ServiceStartTime>387323156</ServiceStartTime>",
      "<MinimumDataRate>454695192</MinimumDataRate>",
      "<MeanDataRate>522067228</MeanDataRate>",
      "<PeakDataRate>589439264</PeakDataRate>",
      "<BurstSize>656811300</BurstSize>",
      "<DelayBound>724183336</DelayBound>",
      "<MinimumPHYRate>791555372</MinimumPHYRate>",
      "<SurplusBandwidthAllowance>12592</SurplusBandwidthAllowance>",
      "<MediumTime>13106</MediumTime>",
      "</TSPEC>"}},
    // User priority 5, classifier type 1, mask 0x1F, five parameter bytes.
    {"Tclas",
     "0E 08 05 01 1F C0A80001FF",
     {"<TCLAS>", "<Element_ID>TCLAS</Element_ID>", "<Length>8</Length>", "<UserPriority>5</UserPriority>",
      "<FrameClassifier>", "<ClassifierType>1</ClassifierType>", "<ClassifierMask>31</ClassifierMask>",
      "<ClassifierParameters>C0A80001FF</ClassifierParameters>", "</FrameClassifier>", "</TCLAS>"}},
    {"TclasWithoutParameters",
     "0E 03 07 02 80",
     {"<TCLAS>", "<Element_ID>TCLAS</Element_ID>", "<Length>3</Length>", "<UserPriority>7</UserPriority>",
      "<FrameClassifier>", "<ClassifierType>2</ClassifierType>", "<ClassifierMask>128</ClassifierMask>",
      "<ClassifierParameters></ClassifierParameters>", "</FrameClassifier>", "</TCLAS>"}},
    // Length 2: the mask is the marker's ID byte 0x11, the walk still steps by 2.
    {"TclasShorterThanItsFields",
     "0E 02 03 04",
     {"<TCLAS>", "<Element_ID>TCLAS</Element_ID>", "<Length>2</Length>", "<UserPriority>3</UserPriority>",
      "<FrameClassifier>", "<ClassifierType>4</ClassifierType>", "<ClassifierMask>17</ClassifierMask>",
      "<ClassifierParameters></ClassifierParameters>", "</FrameClassifier>", "</TCLAS>"}},
    // Schedule info 0x0047; start 0x40302010, interval 65536, specification interval 1000.
    {"Schedule",
     "0F 0C 4700 10203040 00000100 E803",
     {"<Schedule>", "<Element_ID>Schedule</Element_ID>", "<Length>12</Length>", "<ScheduleInfo>",
      "<Aggregation>1</Aggregation>", "<TSID>3</TSID>", "<Direction>2</Direction>", "</ScheduleInfo>",
      "<ServiceStartTime>1076895760</ServiceStartTime>", "<ServiceInterval>65536</ServiceInterval>",
      "<SpecificationInterval>1000</SpecificationInterval>", "</Schedule>"}},
    // Delay 0x80000001 shows signed.
    {"TsDelay",
     "2B 04 01000080",
     {"<TSDelay>", "<Element_ID>TSDelay</Element_ID>", "<Length>4</Length>", "<Delay>-2147483647</Delay>",
      "</TSDelay>"}},
    {"TclasProcessing",
     "2C 01 02",
     {"<TCLASProcessing>", "<Element_ID>TCLASProcessing</Element_ID>", "<Length>1</Length>",
      "<Processing>2</Processing>", "</TCLASProcessing>"}},
    // QoS info 0x35: count 5, Q-Ack, queue request.
    {"QosCapability",
     "2E 01 35",
     {"<QoSCapability>", "<Element_ID>QoSCapability</Element_ID>", "<Length>1</Length>", "<QoSInfo>",
      "<EDCAParamterSetUpdataCount>5</EDCAParamterSetUpdataCount>", "<Q_ACK>1</Q_ACK>",
      "<QueueRequest>1</QueueRequest>", "<TXOPRequest>0</TXOPRequest>", "</QoSInfo>", "</QoSCapability>"}},
    // QoS info 0xCA: count 10, TXOP request, reserved bit 7 not shown.
    {"QosCapabilityTxopRequest",
     "2E 01 CA",
     {"<QoSCapability>", "<Element_ID>QoSCapability</Element_ID>", "<Length>1</Length>", "<QoSInfo>",
      "<EDCAParamterSetUpdataCount>10</EDCAParamterSetUpdataCount>", "<Q_ACK>0</Q_ACK>",
      "<QueueRequest>0</QueueRequest>", "<TXOPRequest>1</TXOPRequest>", "</QoSInfo>", "</QoSCapability>"}},
};

INSTANTIATE_TEST_SUITE_P(Qos, ElementTable, ::testing::ValuesIn(kQosCases), CaseName<ElementCase>);

}  // namespace
}  // namespace wlandec::test
