// Spectrum management elements, Element IDs 32 to 41 (IEEE 802.11-2020
// 9.4.2.14 to 9.4.2.23): Power Constraint, Power Capability, TPC Request, TPC
// Report, Supported Channels, Channel Switch Announcement, Measurement
// Request, Measurement Report, Quiet and IBSS DFS. Text only: no record field
// comes from them.
#include "bit_fields.h"
#include "element_common.h"
#include "element_decoders.h"
#include "fixed_layout.h"
#include "number_format.h"

namespace wlandec {
namespace {

// The seven short elements: one exact Length, a fixed run of numbers.
constexpr FixedField kPowerConstraintFields[] = {{"LocalPowerConstraint", 1}};
constexpr FixedField kPowerCapabilityFields[] = {
    {"MinmumTransmitPowerCapability", 1},
    {"MaxmumTransmitPowerCapability", 1},
};
constexpr FixedField kTpcReportFields[] = {{"TransmitPower", 1}, {"LinkMargin", 1}};
// Exactly one channel tuple: a list of several fails the Length test.
constexpr FixedField kSupportedChannelsFields[] = {{"FirstChannelNumber", 1}, {"NumberOfChannels", 1}};
constexpr FixedField kChannelSwitchFields[] = {
    {"ChannelSwitchMode", 1},
    {"NewChannelNumber", 1},
    {"ChannelSwitchCount", 1},
};
constexpr FixedField kQuietFields[] = {
    {"QuietCount", 1},
    {"QuietPeriod", 1},
    {"QuietDuration", 2},
    {"QuietOffset", 2},
};

}  // namespace

constexpr FixedLayout kPowerConstraint = MakeLayout("PowerConstraint", 1, kPowerConstraintFields);
constexpr FixedLayout kPowerCapability = MakeLayout("PowerCapability", 2, kPowerCapabilityFields);
constexpr FixedLayout kTpcRequest = MakeEmptyLayout("TPCRequest");
constexpr FixedLayout kTpcReport = MakeLayout("TPCReport", 2, kTpcReportFields);
constexpr FixedLayout kSupportedChannels = MakeLayout("SupportChannels", 2, kSupportedChannelsFields);
constexpr FixedLayout kChannelSwitch = MakeLayout("ChannelSwitchAnnouncement", 3, kChannelSwitchFields);
constexpr FixedLayout kQuiet = MakeLayout("Quiet", 6, kQuietFields);

static_assert(FieldsFillElement(kPowerConstraint) && FieldsFillElement(kPowerCapability) &&
              FieldsFillElement(kTpcRequest) && FieldsFillElement(kTpcReport) &&
              FieldsFillElement(kSupportedChannels) && FieldsFillElement(kChannelSwitch) && FieldsFillElement(kQuiet));

namespace {

// Bit 0 (parallel) and bits 4-7 of the request mode have no line.
constexpr BitField kRequestMode[] = {
    {"Enable", 1, 1},
    {"Request", 2, 1},
    {"Report", 3, 1},
};
constexpr BitField kReportMode[] = {
    {"Late", 0, 1},
    {"Incapable", 1, 1},
    {"Refused", 2, 1},
};

// Measurement types with a request and report of their own.
constexpr int32_t kBasic = 0;
constexpr int32_t kCca = 1;
constexpr int32_t kRpiHistogram = 2;

// Token, mode, type, channel, start time and duration: what stands in front
// of the RPI densities.
constexpr int32_t kRpiHeaderBytes = 14;

// Owner address and recovery interval in front of the channel map.
constexpr int32_t kIbssDfsFixedBytes = 7;

// Channel number, start time and duration: the lines every request and
// report of a known type begins with.
void MeasurementCommon(FieldCursor& pos, XmlText& xml) {
  xml.Number("ChannelNumber", ReadField(&pos, 1));
  const uint64_t start = pos.view.le64(pos.pos);
  pos.pos += 8;
  xml.Compose("MeasurementStartTime", start, " microseconds");
  xml.Number("MeasurementDuration", ReadField(&pos, 2));
}

struct MeasurementNames {
  std::string_view element;
  std::string_view mode;
  const BitField (&mode_bits)[3];
  std::string_view list;
  std::string_view groups[3];  // basic, CCA, RPI histogram
};

constexpr MeasurementNames kRequestNames = {
    "MeasurementRequest",
    "MeasurementRequestMode",
    kRequestMode,
    "MeasurementRequests",
    {"BasicRequest", "CCARequest", "RPIRequest"},
};
constexpr MeasurementNames kReportNames = {
    "MeasurementReport",
    "MeasurementReportMode",
    kReportMode,
    "MeasurementReports",
    {"BasicReport", "CCAReport", "RPIReport"},
};

// Request and report share their frame; only a report carries a result.
// No Length test: a short element reads on into what follows it.
void RenderMeasurement(FieldCursor pos, XmlText& xml, int32_t length, const MeasurementNames& names, bool report) {
  ElementHeader(xml, names.element, length);
  xml.Number("MeasurementToken", ReadField(&pos, 1));
  xml.Open(names.mode);
  RenderBits(xml, ReadField(&pos, 1), names.mode_bits);
  xml.Close(names.mode);
  const int32_t type = ReadField(&pos, 1);
  xml.Number("MeasurementType", type);
  xml.Open(names.list);
  if (type <= kRpiHistogram) {
    xml.Open(names.groups[type]);
    MeasurementCommon(pos, xml);
    if (report) {
      if (type == kBasic) xml.Number("Map", ReadField(&pos, 1));
      if (type == kCca) xml.Number("CCABusyFraction", ReadField(&pos, 1));
      if (type == kRpiHistogram) xml.Hex("RPI_density", pos.view, pos.pos, length - kRpiHeaderBytes);
    }
    xml.Close(names.groups[type]);
  }
  xml.Close(names.list);
  xml.Close(names.element);
}

}  // namespace

bool DecodeMeasurementRequest(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  RenderMeasurement(pos, xml, length, kRequestNames, false);
  return true;
}

bool DecodeMeasurementReport(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  RenderMeasurement(pos, xml, length, kReportNames, true);
  return true;
}

bool DecodeIbssDfs(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  XmlText& xml = ctx.xml;
  ElementHeader(xml, "IBSS_DFS", length);
  xml.Hex("OFSOwner", pos.view, pos.pos, 6);
  pos.pos += 6;
  xml.Number("DFSRecoveryInterval", ReadField(&pos, 1));
  // Pairs while bytes of the map remain: an odd remainder takes its last
  // Map from the byte behind the element.
  const int32_t map_bytes = length - kIbssDfsFixedBytes;
  for (int32_t done = 0; done < map_bytes; done += 2) {
    xml.Number("ChannelNumber", ReadField(&pos, 1));
    xml.Number("Map", ReadField(&pos, 1));
  }
  xml.Close("IBSS_DFS");
  return true;
}

}  // namespace wlandec
