#include "frame_writers.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "csv_format.h"
#include "event_writer.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec_tool {
// The capture library's text and format helpers, which the tool writes with.
using namespace wlandec::capture;
namespace {

// A frame's number, time, and original and captured lengths, each behind
// its label: XML attributes or JSON members.
// no_time is the time of a record that has none (a pcapng simple packet
// block).
struct FigureLabels {
  std::string_view number, time, length, captured, no_time;
};
constexpr FigureLabels kXmlFigures = {"<Frame number=\"", "\" time=\"", "\" length=\"", "\" captured=\"", ""};
constexpr FigureLabels kJsonFigures = {"{\"frame\":", ",\"time\":", ",\"length\":", ",\"captured\":", "null"};
// The same behind the file member that opens the object.
constexpr FigureLabels kJsonFiguresAfterFile = {"\"frame\":", ",\"time\":", ",\"length\":", ",\"captured\":", "null"};

template <class Out>
void AppendFrameFigures(Out* t, const wlandec_frame_row& r, const FigureLabels& labels) {
  t->append(labels.number.data(), labels.number.size());
  AppendU64(t, r.number);
  t->append(labels.time.data(), labels.time.size());
  if (r.has_time != 0)
    AppendTime(t, r.seconds, r.nanoseconds);
  else
    t->append(labels.no_time.data(), labels.no_time.size());
  t->append(labels.length.data(), labels.length.size());
  AppendU64(t, r.original_length);
  t->append(labels.captured.data(), labels.captured.size());
  AppendU64(t, r.captured_length);
}

// The Frame element's start tag without its closing bracket.
template <class Out>
void AppendFrameAttributes(Out* t, const wlandec_frame_row& r) {
  AppendFrameFigures(t, r, kXmlFigures);
  t->push_back('"');
}

// Bound of what a frame's JSON line holds besides a damage note: the frame
// figures, the decode figures, the records' names and values with two SSIDs
// of 33 bytes escaped at most 6 characters each and 22 rates, and the SSID
// element's 255 bytes in hex and as escaped text. Well under 8 KB.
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
template <std::size_t N>
void Macs(CharOut* t, const Member (&members)[N], const void* rec) {
  for (const Member& m : members) Mac(t, m, rec);
}
void Ssid(CharOut* t, const Member& m, const void* rec) {
  const auto* ssid = static_cast<const uint8_t*>(rec) + m.offset;
  Key(t, m);
  AppendJsonString(t, ssid, SsidLength(ssid, 33));
  t->push_back(',');
}

// The SSID element's own bytes (hex) and text beside the library's text of
// it, which ends at a zero byte and stands in markers for some lengths.
void AppendSsidElement(CharOut* t, const wlandec_frame& f) {
  if (f.row->has_ssid == 0) {
    t->append(JSON_KEY(SsidBytes) "null," JSON_KEY(SsidText) "null,");
    return;
  }
  const std::size_t length = f.row->ssid_length;
  t->append(JSON_KEY(SsidBytes) "\"");
  AppendHex(t, f.ssid, length);
  t->append("\"," JSON_KEY(SsidText));
  char text[255 * kMaxEscapedTextPerByte];
  CharOut escaped{text};
  AppendEscapedText(&escaped, f.ssid, length);
  AppendJsonString(t, reinterpret_cast<const uint8_t*>(text), static_cast<std::size_t>(escaped.p - text));
  t->push_back(',');
}

void AppendMessageInfo(CharOut* t, const wlandec_frame& f) {
  const MessageInfo& mi = f.row->info;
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
  // Every member comes from a table in read-only memory: one built on the
  // stack for each call was read back by the key's wide copy before its
  // narrower stores could be forwarded (a sixth of json -j1).
  static constexpr Member kAddresses[] = {MI_MEMBER(SourceAddress), MI_MEMBER(DestinationAddress)};
  Macs(t, kAddresses, r);
  static constexpr Member kCounters[] = {
      MI_MEMBER(ReasonCode),      MI_MEMBER(Reserved),        MI_MEMBER(UnicastFlag),    MI_MEMBER(MulticastFlag),
      MI_MEMBER(BroadcastFlag),   MI_MEMBER(RetryFlag),       MI_MEMBER(ValidRetryFlag), MI_MEMBER(FcsStatus),
      MI_MEMBER(ManagementFlag),  MI_MEMBER(ControlFlag),     MI_MEMBER(DataFlag),       MI_MEMBER(UnicastBytes),
      MI_MEMBER(MulticastBytes),  MI_MEMBER(BroadcastBytes),  MI_MEMBER(RetryBytes),     MI_MEMBER(FcsErrorBytes),
      MI_MEMBER(ValidRetryBytes), MI_MEMBER(ManagementBytes), MI_MEMBER(ControlBytes),   MI_MEMBER(DataBytes),
      MI_MEMBER(TotalBytes),      MI_MEMBER(DataSubtype),     MI_MEMBER(EssBeaconFlag),  MI_MEMBER(IbssBeaconFlag),
      MI_MEMBER(UplinkFlag),
  };
  I32s(t, kCounters, r);
  static constexpr Member kNetwork[] = {MI_MEMBER(TransmitterAddress), MI_MEMBER(Bssid)};
  Macs(t, kNetwork, r);
  static constexpr Member kSsid = MI_MEMBER(Ssid);
  Ssid(t, kSsid, r);
  AppendSsidElement(t, f);
  // A signal the capture does not carry is no figure, not 0 dBm.
  if (f.row->has_signal != 0) {
    static constexpr Member kSignal = MI_MEMBER(SignalDbm);
    I32(t, kSignal, r);
  } else {
    t->append(JSON_KEY(SignalDbm) "null,");
  }
  static constexpr Member kRadio[] = {
      MI_MEMBER(NoiseDbm),     MI_MEMBER(SignalToNoise),  MI_MEMBER(NetworkType),       MI_MEMBER(PrivacyFlag),
      MI_MEMBER(SecurityType), MI_MEMBER(BeaconInterval), MI_MEMBER(ShortPreambleFlag), MI_MEMBER(CfParameterSetFlag),
      MI_MEMBER(WdsFlag),      MI_MEMBER(RateCount),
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
  static constexpr Member kAddresses[] = {AI_MEMBER(SourceAddress), AI_MEMBER(DestinationAddress), AI_MEMBER(Bssid)};
  Macs(t, kAddresses, r);
  static constexpr Member kHeader[] = {AI_MEMBER(ProtocolVersion), AI_MEMBER(ChannelNumber)};
  I32s(t, kHeader, r);
  static constexpr Member kSsid = AI_MEMBER(Ssid);
  Ssid(t, kSsid, r);
  static constexpr Member kFrame[] = {
      AI_MEMBER(FrameType),      AI_MEMBER(FrameSubtype),      AI_MEMBER(SequenceNumber), AI_MEMBER(FragmentNumber),
      AI_MEMBER(BeaconInterval), AI_MEMBER(FrameControlFlags), AI_MEMBER(FcsInvalid),
  };
  I32s(t, kFrame, r);
  t->append(JSON_KEY(DataTextSize));
  AppendI64(t, RecordI32(r, offsetof(AirpInfo, DataTextSize)));
  t->push_back('}');
}

// How the frame reached the library.
void AppendDecode(CharOut* t, const wlandec_frame_row& r) {
  t->append("\"decode\":{\"kind\":");
  AppendI64(t, r.decode_flags & WLANDEC_KIND_MASK);
  t->append(",\"trailer_mode\":");
  AppendI64(t, (r.decode_flags >> WLANDEC_TRAILER_MODE_SHIFT) & WLANDEC_TRAILER_MODE_MASK);
  t->append(",\"header\":");
  AppendU64(t, r.header_length);
  t->append(",\"library_header\":");
  AppendU64(t, r.library_header);
  t->append(",\"data_pad\":");
  AppendU64(t, r.data_pad);
  t->append(",\"length\":");
  AppendU64(t, r.library_length);
  t->append(",\"fcs\":");
  t->append(r.fcs_present != 0 ? "true" : "false");
  t->append(",\"fcs_invalid\":");
  t->append(r.fcs_invalid != 0 ? "true" : "false");
  t->append(",\"data_text_size\":");
  if (r.has_trailer != 0)
    AppendI64(t, r.data_text_size);
  else
    t->append("null");
  t->append("},");
}

// The upper half of TypeSubtypeCode, whose 0x8000 says frame control was
// read.
uint32_t CodeOf(const wlandec_frame_row& r) { return RecordU32(&r.info, offsetof(MessageInfo, TypeSubtypeCode)) >> 16; }

// Whether the library decoded a frame of this code, as WLAN_Decode's result
// says: frame control read, and a management, control or data frame.
bool Decoded(uint32_t code) { return (code & 0x8000) != 0 && ((code >> 8) & 0x3) != 3; }

// The library's message names of the 64 plain type/subtype codes, as JSON
// strings, escaped once on first use; any other code's name
// is asked for and escaped each time.
struct MessageNames {
  std::string json[64];
  MessageNames() {
    for (uint32_t i = 0; i < 64; ++i) {
      int32_t length = 0;
      const char* name = GetSubtypeName(static_cast<int32_t>(0x8000 | (i >> 4) << 8 | (i & 0xF)), &length);
      AppendJsonString(&json[i], reinterpret_cast<const uint8_t*>(name), static_cast<std::size_t>(length));
    }
  }
  // The slot of a plain code (frame control read, no other bit), or -1.
  static int Slot(uint32_t code) {
    constexpr uint32_t kTypeAndSubtype = 0x030F;
    return (code & ~kTypeAndSubtype) == 0x8000 ? static_cast<int>(((code >> 8) & 3) * 16 + (code & 0xF)) : -1;
  }
  static const MessageNames& Get() {
    static const MessageNames names;
    return names;
  }
  static std::string_view Asked(uint32_t code) {
    int32_t length = 0;
    const char* name = GetSubtypeName(static_cast<int32_t>(code), &length);
    return {name, static_cast<std::size_t>(length)};
  }
};

// A code's message name as a JSON string ("null" when frame control was
// not read).
void AppendMessageName(CharOut* out, uint32_t code) {
  if ((code & 0x8000) == 0) {
    out->append("null", 4);
    return;
  }
  const int slot = MessageNames::Slot(code);
  if (slot >= 0) {
    out->append(MessageNames::Get().json[slot]);
    return;
  }
  const std::string_view name = MessageNames::Asked(code);
  AppendJsonString(out, reinterpret_cast<const uint8_t*>(name.data()), name.size());
}

}  // namespace

FrameWriter::FrameWriter(Command command, std::vector<CsvField> csv_fields, bool events_json)
    : command_(command), csv_fields_(std::move(csv_fields)), events_json_(events_json) {
  for (const CsvField field : csv_fields_)
    csv_writers_.push_back(kCsvColumns[static_cast<std::size_t>(field)].column->csv);
}

char* FrameWriter::Reserve(wlandec_part* part, std::size_t size) const {
  char* room = wlandec_part_reserve(part, size);
  if (room == nullptr) failed_.store(true, std::memory_order_relaxed);
  return room;
}

void FrameWriter::Append(wlandec_part* part, const std::string& text) const {
  char* out = Reserve(part, text.size());
  if (out == nullptr) return;
  std::memcpy(out, text.data(), text.size());
  wlandec_part_commit(part, out + text.size());
}

int FrameWriter::Write(wlandec_part* part, const wlandec_frame& frame) const {
  switch (command_) {
    case Command::kXml: return Xml(part, frame);
    case Command::kCsv: return Csv(part, frame);
    case Command::kEvents: return Events(part, frame);
    default: return Json(part, frame);
  }
}

void FrameWriter::SetTextBounds(wlandec_visitor* v) const {
  // Parts small enough that every one in flight fits in memory many times
  // over (an XML frame is a few kilobytes), large enough that handing them
  // between threads costs nothing.
  v->part_text = 3 << 20;
  switch (command_) {
    case Command::kXml:
      v->part_frames = 512;
      v->frame_text = 1536;
      v->frame_text_per_byte = 32;
      v->frame_text_max = WLANDEC_TEXT_CAPACITY + 512;
      break;
    case Command::kCsv:
      v->part_frames = 1024;
      v->frame_text = v->frame_text_max = 1024 + static_cast<uint32_t>(file_csv_.size());
      break;
    case Command::kEvents:
      // Most frames are no event: their text is none.
      v->part_frames = 2048;
      v->frame_text = 64;
      v->frame_text_max = kMaxEventLine + static_cast<uint32_t>(std::max(file_csv_.size(), file_json_.size()));
      break;
    default:
      v->part_frames = 512;
      v->frame_text = v->frame_text_max = 4096 + static_cast<uint32_t>(file_json_.size());
      break;
  }
}

void FrameWriter::SetFile(const std::string& file) {
  file_csv_.clear();
  file_json_.clear();
  if (!several_) return;
  AppendCsvText(&file_csv_, file);
  file_csv_.push_back(',');
  file_json_ = "{\"file\":";
  AppendJsonString(&file_json_, file);
  file_json_.push_back(',');
}

std::string FrameWriter::DocumentBegin() const {
  if (command_ == Command::kCsv) {
    std::string h = several_ ? "file," : "";
    for (std::size_t i = 0; i < csv_fields_.size(); ++i) {
      if (i > 0) h.push_back(',');
      h += kCsvColumns[static_cast<std::size_t>(csv_fields_[i])].name;
    }
    h.append(kCsvRowEnd.data(), kCsvRowEnd.size());
    return h;
  }
  if (command_ == Command::kEvents) return events_json_ ? std::string() : (several_ ? "file," : "") + EventsCsvHeader();
  return command_ == Command::kXml && several_ ? "<Captures>\n" : "";
}

std::string FrameWriter::DocumentEnd() const { return command_ == Command::kXml && several_ ? "</Captures>\n" : ""; }

std::string FrameWriter::Begin(const std::string& file, int linktype) const {
  if (command_ != Command::kXml) return "";
  std::string t = "<Capture file=\"";
  AppendXmlAttribute(&t, file);
  t += "\" linktype=\"" + std::to_string(linktype) + "\" linktype_name=\"";
  AppendXmlAttribute(&t, wlandec_linktype_name(linktype));
  t += "\">\n";
  return t;
}

std::string FrameWriter::End() const { return command_ == Command::kXml ? "</Capture>\n" : ""; }

int FrameWriter::Xml(wlandec_part* part, const wlandec_frame& f) const {
  const wlandec_frame_row& r = *f.row;
  if (r.damaged != 0) {
    std::string line;
    AppendFrameAttributes(&line, r);
    line += " damage=\"";
    AppendXmlAttribute(&line, f.damage);
    line += "\"/>\n";
    Append(part, line);
    return 0;
  }
  // The library writes the Message text straight behind the frame's line.
  char* room = Reserve(part, kMaxXmlFrameLines + WLANDEC_TEXT_CAPACITY);
  if (room == nullptr) return 0;
  CharOut out{room};
  AppendFrameAttributes(&out, r);
  out.append(">\n", 2);
  *out.p = '\0';
  int32_t length = 0;
  const int32_t result = WLAN_DecodeEx(r.decode_flags, static_cast<int32_t>(r.library_length), f.bytes, &length, out.p,
                                       WLANDEC_TEXT_CAPACITY);
  if (length > 0) out.p += length;
  out.append("</Frame>\n", 9);
  wlandec_part_commit(part, out.p);
  return result == 1 ? 1 : 0;
}

int FrameWriter::Json(wlandec_part* part, const wlandec_frame& f) const {
  const wlandec_frame_row& r = *f.row;
  const FigureLabels& figures = file_json_.empty() ? kJsonFigures : kJsonFiguresAfterFile;
  if (r.damaged != 0) {
    std::string line = file_json_;
    AppendFrameFigures(&line, r, figures);
    line += ",\"damage\":";
    AppendJsonString(&line, std::string(f.damage));
    line += "}\n";
    Append(part, line);
    return 0;
  }
  // The whole line has a bounded size: written straight into the part's text.
  char* room = Reserve(part, kMaxJsonFrame + file_json_.size());
  if (room == nullptr) return 0;
  CharOut out{room};
  out.append(file_json_);
  AppendFrameFigures(&out, r, figures);
  out.append(",\"message\":", 11);
  const uint32_t code = CodeOf(r);
  AppendMessageName(&out, code);
  out.push_back(',');
  AppendDecode(&out, r);
  AppendMessageInfo(&out, f);
  out.push_back(',');
  AppendAirpInfo(&out, r.airp);
  out.append("}\n", 2);
  wlandec_part_commit(part, out.p);
  return Decoded(code) ? 1 : 0;
}

int FrameWriter::Events(wlandec_part* part, const wlandec_frame& f) const {
  const wlandec_frame_row& r = *f.row;
  thread_local std::string line;
  // With several captures, the file first: a CSV field, or the JSON
  // object's first member.
  line = events_json_ ? std::string() : file_csv_;
  if (AppendEvent(&line, f, events_json_)) {
    if (events_json_ && !file_json_.empty()) line.replace(0, 1, file_json_);
    Append(part, line);
  }
  return r.damaged == 0 && Decoded(CodeOf(r)) ? 1 : 0;
}

int FrameWriter::Csv(wlandec_part* part, const wlandec_frame& f) const {
  const wlandec_frame_row& r = *f.row;
  // Every column has a bounded size: the line is written straight into the
  // part's text (through a string, each column's few characters cost an
  // out-of-line append and copy: a third of csv -j1).
  const CsvWriter* writer = csv_writers_.data();
  const CsvWriter* const end = writer + csv_writers_.size();
  char* room = Reserve(part, file_csv_.size() + csv_writers_.size() * (kMaxCsvField + 1) + kCsvRowEnd.size());
  if (room == nullptr) return 0;
  CharOut line{room};
  // With several captures, the file first.
  std::memcpy(line.p, file_csv_.data(), file_csv_.size());
  line.p += file_csv_.size();
  if (writer != end) (*writer++)(&line, f);
  for (; writer != end; ++writer) {
    line.push_back(',');
    (*writer)(&line, f);
  }
  line.append(kCsvRowEnd);
  wlandec_part_commit(part, line.p);
  return r.damaged == 0 && Decoded(CodeOf(r)) ? 1 : 0;
}

}  // namespace wlandec_tool
