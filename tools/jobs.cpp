#include "jobs.h"

#include <cstddef>

#include "capture_reader.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec_tool {
namespace {

std::string DamageNote(uint64_t number, const std::string& why) {
  return "frame " + std::to_string(number) + ": damaged capture header, frame not decoded: " + why;
}

void AppendFrameAttributes(std::string* t, const PacketRef& p) {
  t->append("<Frame number=\"");
  AppendU64(t, p.number);
  t->append("\" time=\"");
  AppendTime(t, p.header.seconds, p.header.nanoseconds);
  t->append("\" length=\"");
  AppendU64(t, p.header.original);
  t->append("\" captured=\"");
  AppendU64(t, p.header.captured);
  t->append("\"");
}

// Bound of the JSON a frame's records make (names, values, two SSIDs of 33
// bytes escaped at most 6 characters each, 22 rates): well under 8 KB.
constexpr std::size_t kMaxJsonRecords = 8192;
constexpr std::size_t kScratchTextSize = WLANDEC_TEXT_CAPACITY;  // scratch->xml, see PrepareScratch

// JSON members of one record field kind each.
void Key(CharOut* t, std::string_view name) {
  t->push_back('"');
  t->append(name);
  t->append("\":", 2);
}
void I32(CharOut* t, std::string_view name, const void* rec, std::size_t off) {
  Key(t, name);
  AppendI64(t, RecordI32(rec, off));
  t->push_back(',');
}
void Mac(CharOut* t, std::string_view name, const void* rec, std::size_t off) {
  Key(t, name);
  t->push_back('"');
  AppendMac(t, static_cast<const uint8_t*>(rec) + off);
  t->append("\",");
}
void Ssid(CharOut* t, const void* rec, std::size_t off) {
  const auto* ssid = static_cast<const uint8_t*>(rec) + off;
  Key(t, "Ssid");
  AppendJsonString(t, ssid, SsidLength(ssid, 33));
  t->push_back(',');
}

#define MI_FIELD(name) offsetof(MessageInfo, name)
#define AI_FIELD(name) offsetof(AirpInfo, name)

void AppendMessageInfo(CharOut* t, const MessageInfo& mi) {
  const void* r = &mi;
  t->append("\"MessageInfo\":{");
  Key(t, "CaptureTimestamp");
  AppendU64(t, RecordU64(r, MI_FIELD(CaptureTimestamp)));
  t->append(",\"TypeSubtypeCode\":\"0x");
  const uint32_t code = RecordU32(r, MI_FIELD(TypeSubtypeCode));
  const uint8_t code_bytes[4] = {static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                                 static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  AppendHex(t, code_bytes, 4);
  t->append("\",");
  Key(t, "PhyFlags");
  AppendU64(t, RecordU32(r, MI_FIELD(PhyFlags)));
  t->push_back(',');
  I32(t, "DsChannelFrequency", r, MI_FIELD(DsChannelFrequency));
  I32(t, "DsChannel", r, MI_FIELD(DsChannel));
  I32(t, "CaptureChannelFrequency", r, MI_FIELD(CaptureChannelFrequency));
  I32(t, "CaptureChannelNumber", r, MI_FIELD(CaptureChannelNumber));
  Key(t, "CaptureRate");  // Mb/s
  AppendHalfUnits(t, RecordI32(r, MI_FIELD(CaptureRate)));
  t->push_back(',');
  Mac(t, "SourceAddress", r, MI_FIELD(SourceAddress));
  Mac(t, "DestinationAddress", r, MI_FIELD(DestinationAddress));
  static constexpr struct {
    std::string_view name;
    std::size_t offset;
  } kCounters[] = {
      {"ReasonCode", MI_FIELD(ReasonCode)},         {"Reserved", MI_FIELD(Reserved)},
      {"UnicastFlag", MI_FIELD(UnicastFlag)},       {"MulticastFlag", MI_FIELD(MulticastFlag)},
      {"BroadcastFlag", MI_FIELD(BroadcastFlag)},   {"RetryFlag", MI_FIELD(RetryFlag)},
      {"ValidRetryFlag", MI_FIELD(ValidRetryFlag)}, {"FcsStatus", MI_FIELD(FcsStatus)},
      {"ManagementFlag", MI_FIELD(ManagementFlag)}, {"ControlFlag", MI_FIELD(ControlFlag)},
      {"DataFlag", MI_FIELD(DataFlag)},             {"UnicastBytes", MI_FIELD(UnicastBytes)},
      {"MulticastBytes", MI_FIELD(MulticastBytes)}, {"BroadcastBytes", MI_FIELD(BroadcastBytes)},
      {"RetryBytes", MI_FIELD(RetryBytes)},         {"FcsErrorBytes", MI_FIELD(FcsErrorBytes)},
      {"ValidRetryBytes", MI_FIELD(ValidRetryBytes)}, {"ManagementBytes", MI_FIELD(ManagementBytes)},
      {"ControlBytes", MI_FIELD(ControlBytes)},     {"DataBytes", MI_FIELD(DataBytes)},
      {"TotalBytes", MI_FIELD(TotalBytes)},         {"DataSubtype", MI_FIELD(DataSubtype)},
      {"EssBeaconFlag", MI_FIELD(EssBeaconFlag)},   {"IbssBeaconFlag", MI_FIELD(IbssBeaconFlag)},
      {"UplinkFlag", MI_FIELD(UplinkFlag)},
  };
  for (const auto& c : kCounters) I32(t, c.name, r, c.offset);
  Mac(t, "TransmitterAddress", r, MI_FIELD(TransmitterAddress));
  Mac(t, "Bssid", r, MI_FIELD(Bssid));
  Ssid(t, r, MI_FIELD(Ssid));
  static constexpr struct {
    std::string_view name;
    std::size_t offset;
  } kRadio[] = {
      {"SignalDbm", MI_FIELD(SignalDbm)},
      {"NoiseDbm", MI_FIELD(NoiseDbm)},
      {"SignalToNoise", MI_FIELD(SignalToNoise)},
      {"NetworkType", MI_FIELD(NetworkType)},
      {"PrivacyFlag", MI_FIELD(PrivacyFlag)},
      {"SecurityType", MI_FIELD(SecurityType)},
      {"BeaconInterval", MI_FIELD(BeaconInterval)},
      {"ShortPreambleFlag", MI_FIELD(ShortPreambleFlag)},
      {"CfParameterSetFlag", MI_FIELD(CfParameterSetFlag)},
      {"WdsFlag", MI_FIELD(WdsFlag)},
      {"RateCount", MI_FIELD(RateCount)},
  };
  for (const auto& c : kRadio) I32(t, c.name, r, c.offset);
  Key(t, "Rates");  // Mb/s
  t->push_back('[');
  int32_t count = RecordI32(r, MI_FIELD(RateCount));
  count = count < 0 ? 0 : (count > 22 ? 22 : count);
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) t->push_back(',');
    AppendHalfUnits(t, mi.Rates[i]);
  }
  t->append("],");
  static constexpr struct {
    std::string_view name;
    std::size_t offset;
  } kHt[] = {
      {"HtChannelWidth", MI_FIELD(HtChannelWidth)},     {"HtShortGi20", MI_FIELD(HtShortGi20)},
      {"HtShortGi40", MI_FIELD(HtShortGi40)},           {"HtMaxAmpduFactor", MI_FIELD(HtMaxAmpduFactor)},
      {"HtMinMpduSpacing", MI_FIELD(HtMinMpduSpacing)},
  };
  for (const auto& c : kHt) I32(t, c.name, r, c.offset);
  Key(t, "HtRxMcsBitmask");
  t->push_back('"');
  AppendHex(t, mi.HtRxMcsBitmask, sizeof mi.HtRxMcsBitmask);
  t->append("\"}");
}

void AppendAirpInfo(CharOut* t, const AirpInfo& ai) {
  const void* r = &ai;
  t->append("\"AirpInfo\":{");
  Mac(t, "SourceAddress", r, AI_FIELD(SourceAddress));
  Mac(t, "DestinationAddress", r, AI_FIELD(DestinationAddress));
  Mac(t, "Bssid", r, AI_FIELD(Bssid));
  I32(t, "ProtocolVersion", r, AI_FIELD(ProtocolVersion));
  I32(t, "ChannelNumber", r, AI_FIELD(ChannelNumber));
  Ssid(t, r, AI_FIELD(Ssid));
  I32(t, "FrameType", r, AI_FIELD(FrameType));
  I32(t, "FrameSubtype", r, AI_FIELD(FrameSubtype));
  I32(t, "SequenceNumber", r, AI_FIELD(SequenceNumber));
  I32(t, "FragmentNumber", r, AI_FIELD(FragmentNumber));
  I32(t, "BeaconInterval", r, AI_FIELD(BeaconInterval));
  I32(t, "FrameControlFlags", r, AI_FIELD(FrameControlFlags));
  I32(t, "FcsInvalid", r, AI_FIELD(FcsInvalid));
  Key(t, "DataTextSize");
  AppendI64(t, RecordI32(r, AI_FIELD(DataTextSize)));
  t->push_back('}');
}

// How the frame reached the library.
void AppendDecode(CharOut* t, const AdaptedFrame& a) {
  t->append("\"decode\":{\"kind\":");
  AppendI64(t, a.flags & WLANDEC_KIND_MASK);
  t->append(",\"trailer_mode\":");
  AppendI64(t, (a.flags >> WLANDEC_TRAILER_MODE_SHIFT) & WLANDEC_TRAILER_MODE_MASK);
  t->append(",\"header\":");
  AppendU64(t, a.header_in);
  t->append(",\"library_header\":");
  AppendU64(t, a.header_out);
  t->append(",\"length\":");
  AppendU64(t, a.length);
  t->append(",\"fcs\":");
  t->append(a.fcs_present ? "true" : "false");
  t->append(",\"fcs_invalid\":");
  t->append(a.fcs_invalid ? "true" : "false");
  t->append(",\"data_text_size\":");
  if (a.trailer) AppendI64(t, a.data_text_size);
  else t->append("null");
  t->append("},");
}

}  // namespace

void Output::Write(const std::string& text) {
  if (text.empty() || write_failed) return;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size()) write_failed = true;
}

void FrameJob::Collect(Batch* batch) {
  output_->Write(batch->text);
  for (const std::string& note : batch->damage) output_->damage->Frame(note);
  CollectMore(batch);
  output_->frames += batch->packets.size();
  output_->progress->Update(output_->frames, output_->reader->position());
}

std::string XmlJob::Begin(const std::string& file, int linktype, const std::string& linktype_name) {
  std::string t = "<Capture file=\"";
  AppendXmlAttribute(&t, file);
  t += "\" linktype=\"" + std::to_string(linktype) + "\" linktype_name=\"";
  AppendXmlAttribute(&t, linktype_name);
  t += "\">\n";
  return t;
}

std::string XmlJob::End() { return "</Capture>\n"; }

void XmlJob::Work(Batch* batch, Scratch* scratch) {
  std::string* t = &batch->text;
  for (const PacketRef& p : batch->packets) {
    AdaptedFrame a;
    AdaptPacket(config_, batch->bytes(p), p.header.captured, p.header.original, scratch->frame.data(), &a);
    AppendFrameAttributes(t, p);
    if (!a.damage.empty()) {
      t->append(" damage=\"");
      AppendXmlAttribute(t, a.damage);
      t->append("\"/>\n");
      batch->damage.push_back(DamageNote(p.number, a.damage));
      continue;
    }
    t->append(">\n");
    scratch->xml[0] = '\0';
    int32_t length = 0;
    WLAN_DecodeEx(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &length, scratch->xml.data(),
                  static_cast<int32_t>(scratch->xml.size()));
    if (length > 0) t->append(scratch->xml.data(), static_cast<std::size_t>(length));
    t->append("</Frame>\n");
  }
}

void JsonJob::Work(Batch* batch, Scratch* scratch) {
  std::string* t = &batch->text;
  for (const PacketRef& p : batch->packets) {
    AdaptedFrame a;
    AdaptPacket(config_, batch->bytes(p), p.header.captured, p.header.original, scratch->frame.data(), &a);
    t->append("{\"frame\":");
    AppendU64(t, p.number);
    t->append(",\"time\":");
    AppendTime(t, p.header.seconds, p.header.nanoseconds);
    t->append(",\"length\":");
    AppendU64(t, p.header.original);
    t->append(",\"captured\":");
    AppendU64(t, p.header.captured);
    if (!a.damage.empty()) {
      t->append(",\"damage\":");
      AppendJsonString(t, a.damage);
      t->append("}\n");
      batch->damage.push_back(DamageNote(p.number, a.damage));
      continue;
    }
    MessageInfo mi{};
    AirpInfo ai{};
    GetMessageInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &mi);
    GetAirpInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &ai);
    // The rest of the object has a bounded size: written straight into the
    // scratch text buffer, then appended once.
    static_assert(kMaxJsonRecords <= kScratchTextSize, "scratch text holds a frame's records");
    char* const start = scratch->xml.data();
    CharOut out{start};
    out.append(",\"message\":", 11);
    const uint32_t code = RecordU32(&mi, offsetof(MessageInfo, TypeSubtypeCode)) >> 16;
    if ((code & 0x8000) != 0) {
      int32_t name_length = 0;
      const char* name = GetSubtypeName(static_cast<int32_t>(code), &name_length);
      AppendJsonString(&out, reinterpret_cast<const uint8_t*>(name), static_cast<std::size_t>(name_length));
    } else {
      out.append("null", 4);
    }
    out.push_back(',');
    AppendDecode(&out, a);
    AppendMessageInfo(&out, mi);
    out.push_back(',');
    AppendAirpInfo(&out, ai);
    out.append("}\n", 2);
    t->append(start, static_cast<std::size_t>(out.p - start));
  }
}

void StatsJob::Work(Batch* batch, Scratch* scratch) {
  batch->summaries.resize(batch->packets.size());
  for (std::size_t i = 0; i < batch->packets.size(); ++i) {
    const PacketRef& p = batch->packets[i];
    FrameSummary& s = batch->summaries[i];
    s.number = p.number;
    s.seconds = p.header.seconds;
    s.nanoseconds = p.header.nanoseconds;
    s.original = p.header.original;
    AdaptPacket(config_, batch->bytes(p), p.header.captured, p.header.original, scratch->frame.data(), &s.adapted);
    s.damaged = !s.adapted.damage.empty();
    s.info = MessageInfo{};
    if (s.damaged) {
      batch->damage.push_back(DamageNote(p.number, s.adapted.damage));
      s.adapted.damage.clear();
      continue;
    }
    GetMessageInfo(s.adapted.flags, static_cast<int32_t>(s.adapted.length), scratch->frame.data(), &s.info);
  }
}

void StatsJob::CollectMore(Batch* batch) {
  for (const FrameSummary& s : batch->summaries) stats_->Add(s);
}

}  // namespace wlandec_tool
