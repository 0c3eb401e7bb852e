// QoS elements (IEEE 802.11-2020): BSS Load (Element ID 11, 9.4.2.27), EDCA
// Parameter Set (12, 9.4.2.28), TSPEC (13, 9.4.2.29), TCLAS (14, 9.4.2.30),
// Schedule (15, 9.4.2.33), TS Delay (43, 9.4.2.31), TCLAS Processing (44,
// 9.4.2.32) and QoS Capability (46, 9.4.2.34). Text only: no record field
// comes from them.
#include "bit_fields.h"
#include "element_common.h"
#include "element_decoders.h"
#include "fixed_layout.h"

namespace wlandec {
namespace {

constexpr FixedField kBssLoadFields[] = {
    {"StationCount", 2},
    {"ChannelUtilization", 1},
    {"AvailableAdmissionCapacity", 2},
};

// TS Info stays one 3-byte number; the 4-byte fields show as signed.
constexpr FixedField kTspecFields[] = {
    {"TSInfo", 3},
    {"NorminalMSDUSize", 2},
    {"MaximumMSDUSize", 2},
    {"MinimumServiceInterval", 4},
    {"MaximumServiceInterval", 4},
    {"InactivityInterval", 4},
    {"Suspension", 4},
    {"ServiceStartTime", 4},
    {"MinimumDataRate", 4},
    {"MeanDataRate", 4},
    {"PeakDataRate", 4},
    {"BurstSize", 4},
    {"DelayBound", 4},
    {"MinimumPHYRate", 4},
    {"SurplusBandwidthAllowance", 2},
    {"MediumTime", 2},
};

constexpr FixedField kTsDelayFields[] = {{"Delay", 4}};
constexpr FixedField kTclasProcessingFields[] = {{"Processing", 1}};

}  // namespace

constexpr FixedLayout kBssLoad = MakeLayout("BSSLoad", 5, kBssLoadFields);
constexpr FixedLayout kTspec = MakeLayout("TSPEC", 55, kTspecFields);
constexpr FixedLayout kTsDelay = MakeLayout("TSDelay", 4, kTsDelayFields);
constexpr FixedLayout kTclasProcessing = MakeLayout("TCLASProcessing", 1, kTclasProcessingFields);

static_assert(FieldsFillElement(kBssLoad) && FieldsFillElement(kTspec) && FieldsFillElement(kTsDelay) &&
              FieldsFillElement(kTclasProcessing));

namespace {

// One AC parameter record read as a single 4-byte value: ACI/AIFSN byte,
// ECWmin/ECWmax byte, 2-byte TXOP limit. Bit 7 of the first byte is reserved.
constexpr BitField kAcRecord[] = {
    {"AIFSN", 0, 4}, {"ACM", 4, 1}, {"ACI", 5, 2}, {"ECWMin", 8, 4}, {"ECWMax", 12, 4}, {"TXOPLimit", 16, 16},
};

// The records stand in the frame in this order.
constexpr std::string_view kAcGroups[] = {"AC_BE_Param", "AC_BK_Param", "AC_VI_Param", "AC_VO_Param"};

constexpr BitField kScheduleInfo[] = {
    {"Aggregation", 0, 1},
    {"TSID", 1, 4},
    {"Direction", 5, 2},
};

// Bit 7 is reserved.
constexpr BitField kQosInfo[] = {
    {"EDCAParamterSetUpdataCount", 0, 4},
    {"Q_ACK", 4, 1},
    {"QueueRequest", 5, 1},
    {"TXOPRequest", 6, 1},
};

constexpr int32_t kEdcaLength = 18;
constexpr int32_t kScheduleLength = 12;
constexpr int32_t kQosCapabilityLength = 1;
// User priority, classifier type and mask in front of the parameters.
constexpr int32_t kTclasFixedBytes = 3;

}  // namespace

bool DecodeEdcaParameterSet(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  if (length != kEdcaLength) return false;
  ElementHeader(xml, "EDCAParam", length);
  xml.Number("QoSInfo", ReadField(&pos, 1));
  xml.Number("Reserved", ReadField(&pos, 1));
  for (std::string_view group : kAcGroups) {
    xml.Open(group);
    RenderBits(xml, ReadField(&pos, 4), kAcRecord);
    xml.Close(group);
  }
  xml.Close("EDCAParam");
  return true;
}

bool DecodeTclas(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  ElementHeader(xml, "TCLAS", length);
  xml.Number("UserPriority", ReadField(&pos, 1));
  xml.Open("FrameClassifier");
  xml.Number("ClassifierType", ReadField(&pos, 1));
  xml.Number("ClassifierMask", ReadField(&pos, 1));
  // Raw bytes whatever the classifier type; none when the element is shorter
  // than its fixed part.
  xml.Hex("ClassifierParameters", pos.view, pos.pos, length - kTclasFixedBytes);
  xml.Close("FrameClassifier");
  xml.Close("TCLAS");
  return true;
}

bool DecodeSchedule(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  if (length != kScheduleLength) return false;
  ElementHeader(xml, "Schedule", length);
  xml.Open("ScheduleInfo");
  RenderBits(xml, ReadField(&pos, 2), kScheduleInfo);
  xml.Close("ScheduleInfo");
  xml.Number("ServiceStartTime", ReadField(&pos, 4));
  xml.Number("ServiceInterval", ReadField(&pos, 4));
  xml.Number("SpecificationInterval", ReadField(&pos, 2));
  xml.Close("Schedule");
  return true;
}

bool DecodeQosCapability(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  if (length != kQosCapabilityLength) return false;
  ElementHeader(xml, "QoSCapability", length);
  xml.Open("QoSInfo");
  RenderBits(xml, ReadField(&pos, 1), kQosInfo);
  xml.Close("QoSInfo");
  xml.Close("QoSCapability");
  return true;
}

}  // namespace wlandec
