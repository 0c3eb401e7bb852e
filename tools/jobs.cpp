#include "jobs.h"

#include <cstddef>
#include <cstring>

#include "capture_reader.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec_tool {
namespace {

std::string DamageNote(uint64_t number, const std::string& why) {
  return "frame " + std::to_string(number) + ": damaged capture header, frame not decoded: " + why;
}

// A frame's number, time, and original and captured lengths, each behind
// its label: XML attributes or JSON members.
struct FigureLabels {
  std::string_view number, time, length, captured;
};
constexpr FigureLabels kXmlFigures = {"<Frame number=\"", "\" time=\"", "\" length=\"", "\" captured=\""};
constexpr FigureLabels kJsonFigures = {"{\"frame\":", ",\"time\":", ",\"length\":", ",\"captured\":"};

template <class Out>
void AppendFrameFigures(Out* t, const PacketRef& p, const FigureLabels& labels) {
  t->append(labels.number.data(), labels.number.size());
  AppendU64(t, p.number);
  t->append(labels.time.data(), labels.time.size());
  AppendTime(t, p.header.seconds, p.header.nanoseconds);
  t->append(labels.length.data(), labels.length.size());
  AppendU64(t, p.header.original);
  t->append(labels.captured.data(), labels.captured.size());
  AppendU64(t, p.header.captured);
}

// The Frame element's start tag without its closing bracket.
template <class Out>
void AppendFrameAttributes(Out* t, const PacketRef& p) {
  AppendFrameFigures(t, p, kXmlFigures);
  t->push_back('"');
}

// Bound of what a frame's JSON line holds besides a damage note: the frame
// figures, the decode figures, and the records' names and values with two
// SSIDs of 33 bytes escaped at most 6 characters each and 22 rates. Well
// under 8 KB.
constexpr std::size_t kMaxJsonFrame = 8192;
// Bound of a <Frame> element without its Message text.
constexpr std::size_t kMaxXmlFrameLines = 256;

// A member's key as it is written, quoted with its colon, named after the
// record field it shows; padded to a fixed room so that it goes out with one
// fixed-size copy whatever its length (the line's room has that much slack).
#define JSON_KEY(name) "\"" #name "\":"
constexpr std::size_t kKeyRoom = 32;
struct Member {
  char key[kKeyRoom] = {};
  uint8_t key_size = 0;
  uint16_t offset = 0;
};
template <std::size_t N>
constexpr Member MakeMember(const char (&key)[N], std::size_t offset) {
  static_assert(N <= kKeyRoom, "JSON key longer than its room");
  Member m;
  for (std::size_t i = 0; i + 1 < N; ++i) m.key[i] = key[i];
  m.key_size = static_cast<uint8_t>(N - 1);
  m.offset = static_cast<uint16_t>(offset);
  return m;
}
#define MI_MEMBER(name) MakeMember(JSON_KEY(name), offsetof(MessageInfo, name))
#define AI_MEMBER(name) MakeMember(JSON_KEY(name), offsetof(AirpInfo, name))

inline void Key(CharOut* t, const Member& m) {
  std::memcpy(t->p, m.key, kKeyRoom);
  t->p += m.key_size;
}

// JSON members of one record field kind each; every one ends in its comma.
// The writers work on a local copy of the line's end, which stays in a
// register across a table of members.
inline void I32(CharOut* t, const Member& m, const void* rec) {
  Key(t, m);
  AppendI64(t, RecordI32(rec, m.offset));
  t->push_back(',');
}
template <std::size_t N>
void I32s(CharOut* t, const Member (&members)[N], const void* rec) {
  CharOut out{t->p};
  for (const Member& m : members) I32(&out, m, rec);
  t->p = out.p;
}
void Mac(CharOut* t, const Member& m, const void* rec) {
  CharOut out{t->p};
  Key(&out, m);
  out.push_back('"');
  AppendMac(&out, static_cast<const uint8_t*>(rec) + m.offset);
  out.append("\",", 2);
  t->p = out.p;
}
void Ssid(CharOut* t, const Member& m, const void* rec) {
  const auto* ssid = static_cast<const uint8_t*>(rec) + m.offset;
  Key(t, m);
  AppendJsonString(t, ssid, SsidLength(ssid, 33));
  t->push_back(',');
}

void AppendMessageInfo(CharOut* t, const MessageInfo& mi) {
  const void* r = &mi;
  t->append("\"MessageInfo\":{" JSON_KEY(CaptureTimestamp));
  AppendU64(t, RecordU64(r, offsetof(MessageInfo, CaptureTimestamp)));
  t->append(",\"TypeSubtypeCode\":\"0x");
  const uint32_t code = RecordU32(r, offsetof(MessageInfo, TypeSubtypeCode));
  const uint8_t code_bytes[4] = {static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(code >> 16),
                                 static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
  AppendHex(t, code_bytes, 4);
  t->append("\"," JSON_KEY(PhyFlags));
  AppendU64(t, RecordU32(r, offsetof(MessageInfo, PhyFlags)));
  t->push_back(',');
  static constexpr Member kChannel[] = {
      MI_MEMBER(DsChannelFrequency),
      MI_MEMBER(DsChannel),
      MI_MEMBER(CaptureChannelFrequency),
      MI_MEMBER(CaptureChannelNumber),
  };
  I32s(t, kChannel, r);
  t->append(JSON_KEY(CaptureRate));  // Mb/s
  AppendHalfUnits(t, RecordI32(r, offsetof(MessageInfo, CaptureRate)));
  t->push_back(',');
  Mac(t, MI_MEMBER(SourceAddress), r);
  Mac(t, MI_MEMBER(DestinationAddress), r);
  static constexpr Member kCounters[] = {
      MI_MEMBER(ReasonCode),      MI_MEMBER(Reserved),        MI_MEMBER(UnicastFlag),
      MI_MEMBER(MulticastFlag),   MI_MEMBER(BroadcastFlag),   MI_MEMBER(RetryFlag),
      MI_MEMBER(ValidRetryFlag),  MI_MEMBER(FcsStatus),       MI_MEMBER(ManagementFlag),
      MI_MEMBER(ControlFlag),     MI_MEMBER(DataFlag),        MI_MEMBER(UnicastBytes),
      MI_MEMBER(MulticastBytes),  MI_MEMBER(BroadcastBytes),  MI_MEMBER(RetryBytes),
      MI_MEMBER(FcsErrorBytes),   MI_MEMBER(ValidRetryBytes), MI_MEMBER(ManagementBytes),
      MI_MEMBER(ControlBytes),    MI_MEMBER(DataBytes),       MI_MEMBER(TotalBytes),
      MI_MEMBER(DataSubtype),     MI_MEMBER(EssBeaconFlag),   MI_MEMBER(IbssBeaconFlag),
      MI_MEMBER(UplinkFlag),
  };
  I32s(t, kCounters, r);
  Mac(t, MI_MEMBER(TransmitterAddress), r);
  Mac(t, MI_MEMBER(Bssid), r);
  Ssid(t, MI_MEMBER(Ssid), r);
  static constexpr Member kRadio[] = {
      MI_MEMBER(SignalDbm),         MI_MEMBER(NoiseDbm),           MI_MEMBER(SignalToNoise),
      MI_MEMBER(NetworkType),       MI_MEMBER(PrivacyFlag),        MI_MEMBER(SecurityType),
      MI_MEMBER(BeaconInterval),    MI_MEMBER(ShortPreambleFlag),  MI_MEMBER(CfParameterSetFlag),
      MI_MEMBER(WdsFlag),           MI_MEMBER(RateCount),
  };
  I32s(t, kRadio, r);
  t->append(JSON_KEY(Rates) "[");  // Mb/s
  int32_t count = RecordI32(r, offsetof(MessageInfo, RateCount));
  count = count < 0 ? 0 : (count > 22 ? 22 : count);
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) t->push_back(',');
    AppendHalfUnits(t, mi.Rates[i]);
  }
  t->append("],", 2);
  static constexpr Member kHt[] = {
      MI_MEMBER(HtChannelWidth),   MI_MEMBER(HtShortGi20),      MI_MEMBER(HtShortGi40),
      MI_MEMBER(HtMaxAmpduFactor), MI_MEMBER(HtMinMpduSpacing),
  };
  I32s(t, kHt, r);
  t->append(JSON_KEY(HtRxMcsBitmask) "\"");
  AppendHex(t, mi.HtRxMcsBitmask, sizeof mi.HtRxMcsBitmask);
  t->append("\"}", 2);
}

void AppendAirpInfo(CharOut* t, const AirpInfo& ai) {
  const void* r = &ai;
  t->append("\"AirpInfo\":{");
  Mac(t, AI_MEMBER(SourceAddress), r);
  Mac(t, AI_MEMBER(DestinationAddress), r);
  Mac(t, AI_MEMBER(Bssid), r);
  I32(t, AI_MEMBER(ProtocolVersion), r);
  I32(t, AI_MEMBER(ChannelNumber), r);
  Ssid(t, AI_MEMBER(Ssid), r);
  static constexpr Member kFrame[] = {
      AI_MEMBER(FrameType),      AI_MEMBER(FrameSubtype),      AI_MEMBER(SequenceNumber),
      AI_MEMBER(FragmentNumber), AI_MEMBER(BeaconInterval),    AI_MEMBER(FrameControlFlags),
      AI_MEMBER(FcsInvalid),
  };
  I32s(t, kFrame, r);
  t->append(JSON_KEY(DataTextSize));
  AppendI64(t, RecordI32(r, offsetof(AirpInfo, DataTextSize)));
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

void Output::Write(const char* text, std::size_t size) {
  if (size == 0 || write_failed) return;
  if (std::fwrite(text, 1, size, file) != size) write_failed = true;
}

void FrameJob::Collect(Batch* batch) {
  output_->Write(batch->text.data(), batch->text.size());
  for (const std::string& note : batch->damage) output_->damage->Frame(note);
  CollectMore(batch);
  output_->frames += batch->packets.size();
  output_->progress->Update(output_->frames, batch->read_position);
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
  TextBuffer* t = &batch->text;
  for (const PacketRef& p : batch->packets) {
    AdaptedFrame a;
    AdaptPacket(config_, batch->bytes(p), p.header.captured, p.header.original, scratch->frame.data(), &a);
    if (!a.damage.empty()) {
      std::string line;
      AppendFrameAttributes(&line, p);
      line += " damage=\"";
      AppendXmlAttribute(&line, a.damage);
      line += "\"/>\n";
      t->append(line);
      batch->damage.push_back(DamageNote(p.number, a.damage));
      continue;
    }
    // The library writes the Message text straight behind the frame's line.
    CharOut out{t->Reserve(kMaxXmlFrameLines + WLANDEC_TEXT_CAPACITY)};
    AppendFrameAttributes(&out, p);
    out.append(">\n", 2);
    *out.p = '\0';
    int32_t length = 0;
    WLAN_DecodeEx(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &length, out.p,
                  WLANDEC_TEXT_CAPACITY);
    if (length > 0) out.p += length;
    out.append("</Frame>\n", 9);
    t->Commit(out.p);
  }
}

void JsonJob::Work(Batch* batch, Scratch* scratch) {
  TextBuffer* t = &batch->text;
  for (const PacketRef& p : batch->packets) {
    AdaptedFrame a;
    AdaptPacket(config_, batch->bytes(p), p.header.captured, p.header.original, scratch->frame.data(), &a);
    if (!a.damage.empty()) {
      std::string line;
      AppendFrameFigures(&line, p, kJsonFigures);
      line += ",\"damage\":";
      AppendJsonString(&line, a.damage);
      line += "}\n";
      t->append(line);
      batch->damage.push_back(DamageNote(p.number, a.damage));
      continue;
    }
    MessageInfo mi;
    AirpInfo ai;
    GetMessageInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &mi);
    GetAirpInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &ai);
    // The whole line has a bounded size: written straight into the batch's text.
    CharOut out{t->Reserve(kMaxJsonFrame)};
    AppendFrameFigures(&out, p, kJsonFigures);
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
    t->Commit(out.p);
  }
}

namespace {

// Each batch's frames are gathered on the thread that decodes them; the
// collecting thread only merges the batches' statistics in frame order.
struct StatsBatch : BatchState {
  StatsCollector partial;
};

}  // namespace

void StatsJob::Work(Batch* batch, Scratch* scratch) {
  if (!batch->state) batch->state = std::make_unique<StatsBatch>();
  StatsCollector& partial = static_cast<StatsBatch&>(*batch->state).partial;
  partial.Clear();
  for (const PacketRef& p : batch->packets) {
    FrameSummary s;
    s.number = p.number;
    s.seconds = p.header.seconds;
    s.nanoseconds = p.header.nanoseconds;
    s.original = p.header.original;
    AdaptedFrame a;
    AdaptPacket(config_, batch->bytes(p), p.header.captured, p.header.original, scratch->frame.data(), &a);
    if (!a.damage.empty()) {
      s.damaged = true;
      batch->damage.push_back(DamageNote(p.number, a.damage));
      partial.Add(s);
      continue;
    }
    s.has_signal = a.has_signal;
    s.has_channel = a.has_channel;
    MessageInfo mi;
    GetMessageInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &mi);
    s.type_subtype_code = static_cast<uint32_t>(mi.TypeSubtypeCode);
    s.unicast = mi.UnicastFlag;
    s.multicast = mi.MulticastFlag;
    s.broadcast = mi.BroadcastFlag;
    s.retry = mi.RetryFlag;
    s.fcs_status = mi.FcsStatus;
    s.ds_channel = mi.DsChannel;
    s.capture_frequency = mi.CaptureChannelFrequency;
    s.security_type = mi.SecurityType;
    s.privacy = mi.PrivacyFlag;
    s.signal_dbm = mi.SignalDbm;
    std::memcpy(s.bssid, mi.Bssid, sizeof s.bssid);
    std::memcpy(s.transmitter, mi.TransmitterAddress, sizeof s.transmitter);
    std::memcpy(s.ssid, mi.Ssid, sizeof s.ssid);
    partial.Add(s);
  }
}

void StatsJob::CollectMore(Batch* batch) {
  if (batch->state) stats_->Merge(static_cast<const StatsBatch&>(*batch->state).partial);
}

}  // namespace wlandec_tool
