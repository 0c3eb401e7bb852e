/*
 * Turns batches of captured packets into XML, JSON or CSV text, or into statistics, and opens the
 * captures and outputs these jobs use. Each job's Work runs on a decoding thread: AdaptAndNote
 * rewrites a packet into the scratch buffer and sorts it, the library decodes what is left, and
 * the result lands in the batch's own text, counts and damage notes. Collect then moves a finished
 * batch into the shared Output, and its results depend on batches arriving in file order.
 * OpenCapture, CompileSelection and OpenOutputFor come before a run, FinishOutput and ReportCounts
 * after it.
 */
#include "jobs.h"

#include <cstddef>
#include <cstring>

#include "capture_reader.h"
#include "csv_format.h"
#include "text_format.h"
#include "wlandec/wlandec.h"

namespace wlandec_tool {
namespace {

std::string DamageNote(uint64_t number, const std::string& why) {
  return "frame " + std::to_string(number) + ": damaged capture header, frame not decoded: " + why;
}

// The key is the pair of link type and whether it was named inside a PPI header, so one link type
// can have two entries. The list stays in order of first appearance, and a linear search does
// because a capture holds few different types.
void CountSkip(BatchCounts* counts, const AdaptedFrame& a) {
  for (SkipCount& c : counts->skipped) {
    if (c.linktype == a.skipped_linktype && c.inside_ppi == a.skipped_inside_ppi) {
      ++c.frames;
      return;
    }
  }
  counts->skipped.push_back({a.skipped_linktype, a.skipped_inside_ppi, 1});
}

// A frame's number, time, and original and captured lengths, each behind
// its label: XML attributes or JSON members.
struct FigureLabels {
  // Each label also ends the value before it, so the writer needs no separators of its own. The
  // last value, captured, is left open for the caller to close.
  std::string_view number, time, length, captured;
};
constexpr FigureLabels kXmlFigures = {"<Frame number=\"", "\" time=\"", "\" length=\"", "\" captured=\""};
constexpr FigureLabels kJsonFigures = {"{\"frame\":", ",\"time\":", ",\"length\":", ",\"captured\":"};

// Out is a std::string for damaged frames, whose text has no fixed bound, and a CharOut for
// decoded frames written into reserved room. With the JSON labels, frame 7 begins
// {"frame":7,"time": and stops after the captured length without a closing brace, so the caller
// can go on with further members.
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
  // Closes the value of captured, which the labels leave open; a caller can then add another
  // attribute or the closing bracket.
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
// Every key, with its quotes and colon, must fit here together with its terminating zero;
// MakeMember refuses a longer one at compile time. Raising it also raises the slack Key needs
// behind the end of a line.
constexpr std::size_t kKeyRoom = 32;
struct Member {
  char key[kKeyRoom] = {};
  uint8_t key_size = 0;
  uint16_t offset = 0;
};
// N counts the terminating zero, which is not written out: the key for Ssid is 7 characters with
// quotes and colon, so N is 8 and key_size 7. The offset is narrowed to 16 bits, so a record has
// to stay below 64 KB.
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

// Copies the full 32 bytes but moves the end only by the key's real length, so the next write
// covers the padding. The room behind t->p must therefore hold 32 bytes even for a short key, or
// the copy runs past the reservation.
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
  // The advanced end has to go back to the caller's CharOut; otherwise the next write would
  // overwrite the members just written.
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

// The SSID element's own bytes (hex) and text beside the library's text of
// it, which ends at a zero byte and stands in markers for some lengths.
void AppendSsidFacts(CharOut* t, const FrameFacts& facts) {
  // A frame without an SSID element gets null for both members, which keeps it apart from one
  // whose element is present but empty.
  if (!facts.has_ssid) {
    t->append(JSON_KEY(SsidBytes) "null," JSON_KEY(SsidText) "null,");
    return;
  }
  t->append(JSON_KEY(SsidBytes) "\"");
  AppendHex(t, facts.ssid, facts.ssid_length);
  t->append("\"," JSON_KEY(SsidText));
  // Sized for the longest element with each byte escaped at its longest, so no check is made while
  // writing; ssid_length must not exceed kMaxSsidElement.
  char text[kMaxSsidElement * kMaxEscapedTextPerByte];
  CharOut escaped{text};
  AppendEscapedText(&escaped, facts.ssid, facts.ssid_length);
  // The text is escaped twice: first to make the raw bytes printable, then as a JSON string, so a
  // backslash from the first step is escaped again and a JSON reader gets the first step's text
  // back.
  AppendJsonString(t, reinterpret_cast<const uint8_t*>(text), static_cast<std::size_t>(escaped.p - text));
  t->push_back(',');
}

// Writes the whole object, closing brace included but without a comma after it; the caller sets
// the comma. The members between go out in fixed order, each ending in its own comma, so a new
// member must not follow the bitmask unless the ending moves too.
void AppendMessageInfo(CharOut* t, const MessageInfo& mi, const AdaptedFrame& a, const FrameFacts& facts) {
  const void* r = &mi;
  t->append("\"MessageInfo\":{" JSON_KEY(CaptureTimestamp));
  AppendU64(t, RecordU64(r, offsetof(MessageInfo, CaptureTimestamp)));
  t->append(",\"TypeSubtypeCode\":\"0x");
  const uint32_t code = RecordU32(r, offsetof(MessageInfo, TypeSubtypeCode));
  // Most significant byte first, whatever the machine's byte order, so the hex digits read as the
  // number does: 0x80080000 becomes the bytes 80 08 00 00.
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
  // The record counts rates in half megabits: a value of 11 means 5.5 Mb/s. The entries of Rates
  // below are in the same unit.
  AppendHalfUnits(t, RecordI32(r, offsetof(MessageInfo, CaptureRate)));
  t->push_back(',');
  Mac(t, MI_MEMBER(SourceAddress), r);
  Mac(t, MI_MEMBER(DestinationAddress), r);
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
  Mac(t, MI_MEMBER(TransmitterAddress), r);
  Mac(t, MI_MEMBER(Bssid), r);
  Ssid(t, MI_MEMBER(Ssid), r);
  AppendSsidFacts(t, facts);
  // A signal the capture does not carry is no figure, not 0 dBm.
  if (a.has_signal) {
    I32(t, MI_MEMBER(SignalDbm), r);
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
  // RateCount comes out of the record and is held to 0 through 22 before it indexes Rates: -1
  // writes an empty list, 30 writes 22 entries. The bound also keeps the line within
  // kMaxJsonFrame.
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
      AI_MEMBER(FrameType),      AI_MEMBER(FrameSubtype),      AI_MEMBER(SequenceNumber), AI_MEMBER(FragmentNumber),
      AI_MEMBER(BeaconInterval), AI_MEMBER(FrameControlFlags), AI_MEMBER(FcsInvalid),
  };
  I32s(t, kFrame, r);
  // Written by hand rather than through I32, which would leave a comma before the closing brace.
  t->append(JSON_KEY(DataTextSize));
  AppendI64(t, RecordI32(r, offsetof(AirpInfo, DataTextSize)));
  t->push_back('}');
}

// How the frame reached the library.
void AppendDecode(CharOut* t, const AdaptedFrame& a) {
  t->append("\"decode\":{\"kind\":");
  // The flags word packs several values: the kind sits in the low bits under its mask, the trailer
  // mode further up and is shifted down before masking.
  AppendI64(t, a.flags & WLANDEC_KIND_MASK);
  t->append(",\"trailer_mode\":");
  AppendI64(t, (a.flags >> WLANDEC_TRAILER_MODE_SHIFT) & WLANDEC_TRAILER_MODE_MASK);
  t->append(",\"header\":");
  AppendU64(t, a.header_in);
  t->append(",\"library_header\":");
  AppendU64(t, a.header_out);
  t->append(",\"data_pad\":");
  AppendU64(t, a.data_pad);
  t->append(",\"length\":");
  AppendU64(t, a.length);
  t->append(",\"fcs\":");
  t->append(a.fcs_present ? "true" : "false");
  t->append(",\"fcs_invalid\":");
  t->append(a.fcs_invalid ? "true" : "false");
  t->append(",\"data_text_size\":");
  // Without a trailer there is no size to report, so the member is null rather than a number that
  // could be taken for a real size.
  if (a.trailer)
    AppendI64(t, a.data_text_size);
  else
    t->append("null");
  t->append("},");
}

}  // namespace

// Finds the 802.11 frame inside the adapted buffer and reads its facts without the FCS. In raw
// mode frame_bytes includes the capture header, otherwise it counts the frame alone. A raw
// Radiotap packet of 100 bytes with an FCS has a header of 26, a frame of 74 and passes on 70
// bytes.
void ReadAdaptedFacts(const AdaptedFrame& a, const uint8_t* adapted, bool raw, FrameFacts* facts) {
  // Under --kind the header is the one the kind names, as the library
  // takes it: fixed sizes.
  uint32_t header = a.header_out;
  if (raw) {
    switch (a.flags & WLANDEC_KIND_MASK) {
      case WLANDEC_KIND_PPI: header = 32; break;
      case WLANDEC_KIND_METADATA: header = 32; break;
      case WLANDEC_KIND_RADIOTAP: header = 26; break;
      default: header = 0; break;
    }
    // A packet shorter than its fixed header is taken as all header: 20 bytes under the Radiotap
    // kind give header 20 and frame 0. Without this the unsigned subtraction below would wrap to a
    // huge length.
    if (header > a.frame_bytes) header = a.frame_bytes;
  }
  const uint32_t frame = a.frame_bytes - (raw ? header : 0u);
  const uint32_t fcs = a.fcs_present ? 4u : 0u;
  // A frame shorter than the 4 bytes of its FCS is passed with length 0, again to keep the
  // subtraction from wrapping.
  ReadFrameFacts(adapted + header, frame >= fcs ? frame - fcs : 0u, facts);
}

// Fills only what comes from the decoded records and the frame's bytes. Number, time, original
// length and link type must already be set by the caller. The adapted buffer must still hold this
// same frame when this runs.
void SummarizeRecords(const AdaptedFrame& a, const MessageInfo& mi, const uint8_t* adapted, bool raw, FrameSummary* s) {
  s->has_signal = a.has_signal;
  s->has_channel = a.has_channel;
  // Kept here as the full 32 bits, while the jobs test and print only the upper half, shifted down
  // by 16.
  s->type_subtype_code = static_cast<uint32_t>(mi.TypeSubtypeCode);
  s->unicast = mi.UnicastFlag;
  s->multicast = mi.MulticastFlag;
  s->broadcast = mi.BroadcastFlag;
  s->retry = mi.RetryFlag;
  s->fcs_status = mi.FcsStatus;
  s->ds_channel = mi.DsChannel;
  s->capture_frequency = mi.CaptureChannelFrequency;
  s->security_type = mi.SecurityType;
  s->privacy = mi.PrivacyFlag;
  s->signal_dbm = mi.SignalDbm;
  std::memcpy(s->ssid, mi.Ssid, sizeof s->ssid);
  ReadAdaptedFacts(a, adapted, raw, &s->facts);
}

// Returns null after printing the reason, so the caller only has to give up. A capture is accepted
// when at least one interface can be adapted; packets of its other interfaces are then skipped and
// counted one by one. With --kind the link type does not matter.
std::unique_ptr<CaptureReader> OpenCapture(const std::string& path, const Options& o) {
  std::string error;
  std::unique_ptr<CaptureReader> reader = CaptureReader::Open(path, &error, o.only_libpcap);
  if (!reader) {
    std::fprintf(stderr, "wlandec: %s: cannot be read as a pcap or pcapng capture: %s\n", path.c_str(), error.c_str());
    return nullptr;
  }
  bool any_adaptable = reader->interface_count() == 0;  // a pcapng may describe its interfaces later
  for (std::size_t i = 0; i < reader->interface_count(); ++i)
    any_adaptable = any_adaptable || Adaptable(reader->interface(i).linktype);
  if (o.raw || any_adaptable) return reader;
  std::string types;
  for (std::size_t i = 0; i < reader->interface_count(); ++i) {
    const std::string t = LinktypeText(reader->interface(i).linktype);
    if (types.find(t) == std::string::npos) types += (types.empty() ? "" : ", ") + t;
  }
  std::fprintf(stderr,
               "wlandec: %s: link type %s is not 802.11 as the tool adapts it (105 raw 802.11, 127 Radiotap, "
               "192 PPI, 163 AVS); --kind N passes packets unchanged\n",
               path.c_str(), types.c_str());
  return nullptr;
}

// A filter depends on the link type it runs on, so the expression is compiled for each interface
// known at this moment. The first failure is printed and ends the loop. A capture that has
// described no interface yet compiles nothing here and still returns true.
bool CompileSelection(Selection* selection, const CaptureReader& reader) {
  std::string error;
  for (std::size_t i = 0; i < reader.interface_count(); ++i) {
    if (!selection->Compile(reader.interface(i).linktype, &error)) {
      std::fprintf(stderr, "wlandec: --bpf: %s\n", error.c_str());
      return false;
    }
  }
  return true;
}

// An empty path means standard output. On failure *file still points to stdout, so the result has
// to be checked before anything is written, or the text would go to the terminal.
bool OpenOutputFor(const std::string& path, const CaptureReader& reader, OutputFile* out, FILE** file) {
  *file = stdout;
  if (path.empty()) return true;
  // Nothing is opened for writing before the output is known not to be
  // the capture.
  if (OutputFile::IsCapture(path, reader)) {
    std::fprintf(stderr, "wlandec: %s: is the capture being read; it is not overwritten\n", path.c_str());
    return false;
  }
  std::string error;
  if (!out->Open(path, &error)) {
    std::fprintf(stderr, "wlandec: %s: cannot be written: %s\n", path.c_str(), error.c_str());
    return false;
  }
  *file = out->file();
  return true;
}

// A named file is only complete once Commit succeeds. For standard output the flush brings out
// errors held back by buffering, and ferror those of earlier writes, so a full disk is reported
// instead of passing as success.
bool FinishOutput(const std::string& path, OutputFile* out) {
  std::string error;
  if (!path.empty()) {
    if (out->Commit(&error)) return true;
  } else if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
    return true;
  } else {
    error = std::strerror(errno);
  }
  std::fprintf(stderr, "wlandec: %s: writing failed: %s\n", path.empty() ? "standard output" : path.c_str(),
               error.c_str());
  return false;
}

// Converts the tool's counts to the library's structure and hands them to the overload that prints
// them. The total of skipped frames is not kept anywhere else; it is summed here from the entries
// per link type.
void ReportCounts(const std::string& input, const BatchCounts& counts) {
  wlandec_capture_counts c{};
  c.offered = counts.offered;
  c.decoded = counts.decoded;
  c.short_originals = counts.short_originals;
  c.first_short_original = counts.first_short_original;
  std::vector<wlandec_skip> skips;
  for (const SkipCount& s : counts.skipped) {
    c.skipped += s.frames;
    skips.push_back({s.linktype, s.inside_ppi ? 1 : 0, s.frames});
  }
  ReportCounts(input, c, skips.data(), skips.size());
}

// Sorts one packet and keeps the batch's counts, in an order that matters. Damaged timestamps and
// short original lengths are noted before the filter, so they count for filtered packets too;
// offered grows only for packets that pass the filter and have a link type that can be adapted.
// The adapted frame goes to scratch->frame, which the next call overwrites, so a caller must be
// done with it by then.
Adapted AdaptAndNote(Batch* batch, const PacketRef& p, Scratch* scratch, const Selection* selection, AdaptedFrame* a) {
  // The increment sits inside the condition so that count and note stay together; its comparison
  // holds after any increment.
  if ((p.header.notes & kNoteBadFraction) != 0 && ++batch->counts.bad_times > 0)
    batch->damage.push_back("frame " + std::to_string(p.number) +
                            ": damaged timestamp: its fraction is a second or more (carried into the seconds)");
  // The old value is compared, so only the first such packet in the batch stores its number.
  if ((p.header.notes & kNoteShortOriginal) != 0 && batch->counts.short_originals++ == 0)
    batch->counts.first_short_original = p.number;
  // The filter sees the packet's captured bytes, before adaptation changes the header, because it
  // was compiled for the capture's own link type.
  if (selection != nullptr && selection->bpf_active() &&
      !selection->MatchesBpf(p.config->linktype, batch->bytes(p), p.header.captured, p.header.original))
    return Adapted::kUnselected;
  AdaptPacket(*p.config, batch->bytes(p), p.header.captured, p.header.original, scratch->frame.data(), a);
  if (a->skipped_linktype != 0) {
    CountSkip(&batch->counts, *a);
    return Adapted::kSkipped;
  }
  // Damaged frames are included here although they are never decoded, so offered can exceed
  // decoded.
  ++batch->counts.offered;
  if (!a->damage.empty()) {
    batch->damage.push_back(DamageNote(p.number, a->damage));
    // A frame without records matches no selection of them.
    return selection != nullptr && selection->records_active() ? Adapted::kUnselected : Adapted::kDamaged;
  }
  return Adapted::kDecode;
}

void Output::Write(const char* text, std::size_t size) {
  // No file: the job keeps its batches' text itself (the capture library).
  if (size == 0 || file == nullptr || write_failed.load(std::memory_order_relaxed)) return;
  if (std::fwrite(text, 1, size, file) != size) {
    // Taken before any other call can change errno. After the first failure the flag turns later
    // writes into no-ops and the source is told to stop, so the run ends early and the first error
    // is the one kept.
    write_errno = errno;
    write_failed.store(true, std::memory_order_relaxed);
    if (source != nullptr) source->Stop();
  }
}

// Merges one finished batch into the shared totals. Text is written in the order of the calls, so
// batches must come in file order.
void FrameJob::Collect(Batch* batch) {
  output_->Write(batch->text.data(), batch->text.size());
  for (const std::string& note : batch->damage) output_->damage->Frame(note);
  BatchCounts& c = output_->counts;
  const BatchCounts& b = batch->counts;
  c.offered += b.offered;
  c.bad_times += b.bad_times;
  c.decoded += b.decoded;
  // Must stand before the sum below: the total is still 0 only until the first batch with such a
  // frame. If batches 1 to 3 hold 0, 2 and 1 of them, the number comes from batch 2.
  if (b.short_originals > 0 && c.short_originals == 0) c.first_short_original = b.first_short_original;
  c.short_originals += b.short_originals;
  for (const SkipCount& skip : b.skipped) {
    bool found = false;
    for (SkipCount& have : c.skipped) {
      if (have.linktype == skip.linktype && have.inside_ppi == skip.inside_ppi) {
        have.frames += skip.frames;
        found = true;
      }
    }
    if (!found) c.skipped.push_back(skip);
  }
  // Lets a job merge its own per-batch state, as StatsJob does, before the batch is counted as
  // progress.
  CollectMore(batch);
  // Counts the packets read, including skipped and unselected ones, so progress follows the
  // capture and not the output.
  output_->frames += batch->packets.size();
  output_->progress->Update(output_->frames, batch->read_position);
}

std::string XmlJob::Begin(const std::string& file, int linktype) {
  std::string t = "<Capture file=\"";
  AppendXmlAttribute(&t, file);
  t += "\" linktype=\"" + std::to_string(linktype) + "\" linktype_name=\"";
  AppendXmlAttribute(&t, CaptureReader::LinktypeName(linktype));
  t += "\">\n";
  return t;
}

std::string XmlJob::End() { return "</Capture>\n"; }

// Skipped and unselected frames write nothing, damaged ones an empty element with a damage
// attribute, the others an element around the library's text.
void XmlJob::Work(Batch* batch, Scratch* scratch) {
  TextBuffer* t = &batch->text;
  for (const PacketRef& p : batch->packets) {
    AdaptedFrame a;
    const Adapted adapted = AdaptAndNote(batch, p, scratch, output_->selection, &a);
    if (adapted == Adapted::kSkipped || adapted == Adapted::kUnselected) continue;
    if (adapted == Adapted::kDamaged) {
      std::string line;
      AppendFrameAttributes(&line, p);
      line += " damage=\"";
      AppendXmlAttribute(&line, a.damage);
      line += "\"/>\n";
      t->append(line);
      continue;
    }
    // Only a selection on records needs this additional decode, since the XML text itself does not
    // yield the record fields.
    if (output_->selection != nullptr && output_->selection->records_active()) {
      MessageInfo mi;
      GetMessageInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &mi);
      if (!Selected(output_->selection, mi)) {
        // A frame dropped here never reaches WLAN_DecodeEx, where kept frames are counted, so each
        // frame enters decoded at most once.
        batch->counts.decoded += Decoded(RecordU32(&mi, offsetof(MessageInfo, TypeSubtypeCode)) >> 16);
        continue;
      }
    }
    // The library writes the Message text straight behind the frame's line.
    CharOut out{t->Reserve(kMaxXmlFrameLines + WLANDEC_TEXT_CAPACITY)};
    AppendFrameAttributes(&out, p);
    out.append(">\n", 2);
    *out.p = '\0';
    // Starts at 0 so that a decode that reports no length leaves an empty element instead of
    // moving the end by a stray value.
    int32_t length = 0;
    batch->counts.decoded +=
        static_cast<uint64_t>(WLAN_DecodeEx(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &length,
                                            out.p, WLANDEC_TEXT_CAPACITY) == 1);
    if (length > 0) out.p += length;
    out.append("</Frame>\n", 9);
    t->Commit(out.p);
  }
}

void JsonJob::Work(Batch* batch, Scratch* scratch) {
  TextBuffer* t = &batch->text;
  for (const PacketRef& p : batch->packets) {
    AdaptedFrame a;
    const Adapted adapted = AdaptAndNote(batch, p, scratch, output_->selection, &a);
    if (adapted == Adapted::kSkipped || adapted == Adapted::kUnselected) continue;
    if (adapted == Adapted::kDamaged) {
      std::string line;
      AppendFrameFigures(&line, p, kJsonFigures);
      line += ",\"damage\":";
      AppendJsonString(&line, a.damage);
      line += "}\n";
      t->append(line);
      continue;
    }
    MessageInfo mi;
    AirpInfo ai;
    GetMessageInfoAndAirpInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &mi, &ai);
    // The whole line has a bounded size: written straight into the batch's text.
    CharOut out{t->Reserve(kMaxJsonFrame)};
    AppendFrameFigures(&out, p, kJsonFigures);
    out.append(",\"message\":", 11);
    // The upper half holds the type: 0x80080000 gives 0x8008, where bit 0x8000 marks a recognised
    // frame, bits 8 and 9 the type (0, management) and the low four bits the subtype (8, a
    // beacon).
    const uint32_t code = RecordU32(&mi, offsetof(MessageInfo, TypeSubtypeCode)) >> 16;
    batch->counts.decoded += Decoded(code);
    // Leaves before Commit, so the figures already written into the reserved room do not become
    // part of the batch's text. The frame has still been counted as decoded.
    if (!Selected(output_->selection, mi)) continue;
    if ((code & 0x8000) != 0) {
      int32_t name_length = 0;
      const char* name = GetSubtypeName(static_cast<int32_t>(code), &name_length);
      AppendJsonString(&out, reinterpret_cast<const uint8_t*>(name), static_cast<std::size_t>(name_length));
    } else {
      out.append("null", 4);
    }
    out.push_back(',');
    AppendDecode(&out, a);
    FrameFacts facts;
    ReadAdaptedFacts(a, scratch->frame.data(), p.config->raw, &facts);
    AppendMessageInfo(&out, mi, a, facts);
    out.push_back(',');
    AppendAirpInfo(&out, ai);
    out.append("}\n", 2);
    t->Commit(out.p);
  }
}

std::string CsvJob::Header() const {
  std::string h;
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (i > 0) h.push_back(',');
    // The field's enum value is the index into kCsvColumns, so the table must keep the order of
    // CsvField.
    h += kCsvColumns[static_cast<std::size_t>(fields_[i])].name;
  }
  h.append(kCsvRowEnd.data(), kCsvRowEnd.size());
  return h;
}

namespace {

void AppendCsvMac(std::string* out, bool has, const uint8_t* mac) {
  if (has) AppendMac(out, mac);
}

}  // namespace

// Unlike the other formats, a damaged frame gets an ordinary row: its number, time and lengths are
// filled and what needs decoding stays empty.
void CsvJob::Work(Batch* batch, Scratch* scratch) {
  std::string line;
  FrameFacts facts;
  for (const PacketRef& p : batch->packets) {
    AdaptedFrame a;
    const Adapted adapted = AdaptAndNote(batch, p, scratch, output_->selection, &a);
    if (adapted == Adapted::kSkipped || adapted == Adapted::kUnselected) continue;
    MessageInfo mi;
    AirpInfo ai;
    // Zeroed because a damaged frame never fills the records, yet the columns below still read
    // them; a zero channel, frequency or rate then leaves its field empty.
    std::memset(&mi, 0, sizeof mi);
    std::memset(&ai, 0, sizeof ai);
    const bool decoded = adapted == Adapted::kDecode;
    uint32_t code = 0;
    if (decoded) {
      GetMessageInfoAndAirpInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &mi, &ai);
      code = RecordU32(&mi, offsetof(MessageInfo, TypeSubtypeCode)) >> 16;
      batch->counts.decoded += Decoded(code);
      if (!Selected(output_->selection, mi)) continue;
      ReadAdaptedFacts(a, scratch->frame.data(), p.config->raw, &facts);
    } else {
      // The facts live outside the loop, so they are read anew from no bytes; otherwise a damaged
      // frame would show the previous frame's addresses and SSID.
      ReadFrameFacts(nullptr, 0, &facts);
    }
    const bool known = (code & 0x8000) != 0;
    line.clear();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (i > 0) line.push_back(',');
      switch (fields_[i]) {
        case CsvField::kFrame: AppendU64(&line, p.number); break;
        case CsvField::kTime: AppendTime(&line, p.header.seconds, p.header.nanoseconds); break;
        case CsvField::kType:
          if (known) AppendU64(&line, (code >> 8) & 0x3);
          break;
        case CsvField::kSubtype:
          if (known) AppendU64(&line, code & 0xF);
          break;
        case CsvField::kMessage:
          if (known) {
            int32_t n = 0;
            const char* name = GetSubtypeName(static_cast<int32_t>(code), &n);
            AppendCsvField(&line, std::string_view(name, static_cast<std::size_t>(n)));
          }
          break;
        case CsvField::kRa: AppendCsvMac(&line, facts.has_ra, facts.ra); break;
        case CsvField::kTa: AppendCsvMac(&line, facts.has_ta, facts.ta); break;
        case CsvField::kDa: AppendCsvMac(&line, facts.has_da, facts.da); break;
        case CsvField::kSa: AppendCsvMac(&line, facts.has_sa, facts.sa); break;
        case CsvField::kBssid: AppendCsvMac(&line, facts.has_bssid, facts.bssid); break;
        case CsvField::kSsid:
          if (facts.has_ssid) {
            std::string text;
            AppendEscapedText(&text, facts.ssid, facts.ssid_length);
            AppendCsvText(&line, text);
          }
          break;
        case CsvField::kChannel: {
          // The channel the frame itself announces wins over the one the radio was tuned to, since
          // a beacon can be heard on a neighbouring channel: 6 announced and 5 captured gives 6.
          // With neither known the field is empty.
          const int32_t channel = mi.DsChannel > 0 ? mi.DsChannel : (a.has_channel ? mi.CaptureChannelNumber : 0);
          if (channel > 0) AppendI64(&line, channel);
          break;
        }
        case CsvField::kFrequency:
          if (a.has_channel && mi.CaptureChannelFrequency > 0) AppendI64(&line, mi.CaptureChannelFrequency);
          break;
        case CsvField::kSignal:
          if (a.has_signal) AppendI64(&line, mi.SignalDbm);
          break;
        case CsvField::kRate:
          if (mi.CaptureRate > 0) AppendHalfUnits(&line, mi.CaptureRate);
          break;
        case CsvField::kRetry:
          if (decoded) line.push_back(facts.retry() ? '1' : '0');
          break;
        case CsvField::kFcsStatus:
          // Invalid is tested first, so a bad checksum is never shown as good; none means the
          // capture carried no FCS to check.
          if (decoded) line += a.fcs_invalid ? "bad" : (a.fcs_present ? "good" : "none");
          break;
        case CsvField::kLength: AppendU64(&line, p.header.original); break;
        case CsvField::kCaptured: AppendU64(&line, p.header.captured); break;
        case CsvField::kNoise:
          if (a.has_noise) AppendI64(&line, mi.NoiseDbm);
          break;
        case CsvField::kSequence:
          // Control frames carry no sequence number, so their field stays empty instead of showing
          // a misleading 0.
          if (decoded && (facts.kind == FrameKind::kManagement || facts.kind == FrameKind::kData))
            AppendI64(&line, ai.SequenceNumber);
          break;
        case CsvField::kSsidHex:
          if (facts.has_ssid) AppendHex(&line, facts.ssid, facts.ssid_length);
          break;
      }
    }
    line.append(kCsvRowEnd.data(), kCsvRowEnd.size());
    batch->text.append(line.data(), line.size());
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
  // The state is created once and stays with the batch, whose later rounds find it again. That is
  // why it is cleared below: without that, frames of an earlier round would be merged twice.
  if (!batch->state) batch->state = std::make_unique<StatsBatch>();
  StatsCollector& partial = static_cast<StatsBatch&>(*batch->state).partial;
  partial.Clear();
  for (const PacketRef& p : batch->packets) {
    FrameSummary s;
    s.number = p.number;
    s.seconds = p.header.seconds;
    s.nanoseconds = p.header.nanoseconds;
    s.original = p.header.original;
    s.linktype = p.config->linktype;
    AdaptedFrame a;
    const Adapted adapted = AdaptAndNote(batch, p, scratch, output_->selection, &a);
    if (adapted == Adapted::kUnselected) continue;
    if (adapted == Adapted::kSkipped) {
      // Counted with its link type, as frame numbers count it.
      if (output_->selection != nullptr && output_->selection->active()) continue;
      // Replaces the interface's link type set above, as the skipped one may have been named
      // inside a PPI header.
      s.linktype = a.skipped_linktype;
      s.skipped = true;
      partial.Add(s);
      continue;
    }
    if (adapted == Adapted::kDamaged) {
      // Added without record fields, so the statistics can count the frame although nothing of it
      // was decoded.
      s.damaged = true;
      partial.Add(s);
      continue;
    }
    MessageInfo mi;
    GetMessageInfo(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &mi);
    batch->counts.decoded += Decoded(RecordU32(&mi, offsetof(MessageInfo, TypeSubtypeCode)) >> 16);
    if (!Selected(output_->selection, mi)) continue;
    SummarizeRecords(a, mi, scratch->frame.data(), p.config->raw, &s);
    partial.Add(s);
  }
}

// Runs from Collect, so the shared statistics are touched only there and the decoding threads need
// no lock for them. A batch that never went through Work has no state and adds nothing.
void StatsJob::CollectMore(Batch* batch) {
  if (batch->state) stats_->Merge(static_cast<const StatsBatch&>(*batch->state).partial);
}

}  // namespace wlandec_tool
