// Whole capture files (pcap and pcapng, either byte order) through the capture
// library's C interface, from memory, written as `wlandec json` writes them. On
// every input (and every csv column of the frames written, unchecked):
//   - 1 and 4 threads give the same output, damage notes and counts;
//   - the tool's own readers (a plain pcap file's records walked from the
//     bytes, pcapng blocks walked by the tool) and libpcap give the same
//     frames wherever both read them: libpcap stops at what it does not take
//     (a pcapng interface of a second link type, say), so the frames both
//     give agree one by one up to where the shorter reading ends (a pcapng
//     file is the tool's reader's also under --libpcap: there libpcap's
//     own packets are the comparison);
//   - the file read as a pipe gives it, a few bytes a read into small
//     chunks, gives the packets, damage and interfaces of the file read
//     from memory in place.
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "frame_writers.h"
#include "wlandec/capture.h"

namespace {

using namespace wlandec::capture;
using wlandec_tool::FrameWriter;

struct Result {
  bool opened = false;
  std::string output;  // JSON Lines
  std::string notes;   // damage notes, in frame order, then the file's damage
  uint64_t offered = 0;
  uint64_t decoded = 0;
  bool bad_time = false;  // a record's fraction of a second was out of its range (carried)
};

struct Gathered {
  FrameWriter* writer;
  Result* result;
};

int Frame(void* user, wlandec_part* part, const wlandec_frame* frame) {
  // Every csv column of the column table, for the sanitizers: each into a
  // room of exactly its bound, so that a column longer than its bound
  // writes out of the heap block; the text is not compared.
  thread_local std::vector<char> room(kMaxCsvField);
  for (const CsvColumn& c : kCsvColumns) {
    CharOut out{room.data()};
    c.column->csv(&out, *frame);
  }
  return static_cast<Gathered*>(user)->writer->Write(part, *frame);
}

int Part(void* user, const wlandec_part* part) {
  Result* r = static_cast<Gathered*>(user)->result;
  std::size_t size = 0;
  const char* text = wlandec_part_text(part, &size);
  r->output.append(text, size);
  for (std::size_t i = 0, n = wlandec_part_note_count(part); i < n; ++i) {
    const std::string note = wlandec_part_note(part, i);
    r->notes += note + "\n";
  }
  return 0;
}

// The capture as `wlandec json` reads it, through the capture library's C
// interface and the tool's writer.
Result Decode(const uint8_t* data, std::size_t size, bool only_libpcap, unsigned threads, int fcs) {
  Result r;
  wlandec_capture_options options;
  wlandec_capture_options_init(&options);
  options.threads = static_cast<int32_t>(threads);
  options.fcs = fcs;
  options.only_libpcap = only_libpcap ? 1 : 0;
  options.any_linktype = 1;
  wlandec_capture* capture = nullptr;
  char error[256];
  if (wlandec_capture_open_memory(data, size, &options, &capture, error, sizeof error) != WLANDEC_CAPTURE_OK) return r;
  r.opened = true;
  FrameWriter writer(Command::kJson, {});
  Gathered gathered{&writer, &r};
  wlandec_visitor visitor{};
  visitor.size = sizeof visitor;
  visitor.user = &gathered;
  visitor.frame = Frame;
  visitor.part = Part;
  writer.SetTextBounds(&visitor);
  visitor.part_frames = 16;  // small parts: more hand-overs between threads
  visitor.part_text = 64 << 10;
  if (wlandec_capture_run(capture, &visitor) == WLANDEC_CAPTURE_EDAMAGED)
    r.notes += std::string(wlandec_capture_damage(capture)) + "\n";
  wlandec_capture_counts counts;
  wlandec_capture_get_counts_sized(capture, &counts, sizeof counts);
  r.offered = counts.offered;
  r.decoded = counts.decoded;
  // Carried fractions are repaired, not damage: counted, said by no note.
  r.bad_time = counts.carried_fractions > 0;
  wlandec_capture_close(capture);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

[[noreturn]] void Finding(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "capture_file_fuzzer: %s\n--- one:\n%.2000s\n--- other:\n%.2000s\n", what, a.c_str(), b.c_str());
  std::abort();
}

// A packet as a reader gives it.
struct Packet {
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;
  uint32_t captured = 0;
  uint32_t original = 0;
  uint32_t interface = 0;
  bool custom = false;  // a pcapng custom block, numbered as a frame
  std::string bytes;
  bool operator==(const Packet& o) const {
    return seconds == o.seconds && nanoseconds == o.nanoseconds && captured == o.captured && original == o.original &&
           interface == o.interface && custom == o.custom && bytes == o.bytes;
  }
};

struct Packets {
  bool opened = false;
  std::vector<Packet> packets;
  int status = 0;
  std::string error;
  std::vector<int> linktypes;
};

// ask_stalls: before every packet, asks whether the pipe stalls, as a live
// reading does; what it takes in must not change what is read.
Packets ReadPackets(const uint8_t* data, std::size_t size, std::size_t piece, std::size_t chunk,
                    bool ask_stalls = false) {
  Packets r;
  std::string error;
  std::unique_ptr<CaptureReader> reader = CaptureReader::OpenBuffer(data, size, &error, false, piece, chunk);
  if (!reader) {
    r.error = error;
    return r;
  }
  r.opened = true;
  for (;;) {
    PacketHeader h;
    const uint8_t* bytes = nullptr;
    if (ask_stalls && reader->Stalls(0)) Finding("a buffer read as a pipe stalled", "", "");
    const CaptureReader::Status status = reader->Next(&h, &bytes);
    if (status != CaptureReader::Status::kPacket) {
      r.status = static_cast<int>(status);
      r.error = reader->error();
      break;
    }
    Packet p;
    p.seconds = h.seconds;
    p.nanoseconds = h.nanoseconds;
    p.captured = h.captured;
    p.original = h.original;
    p.interface = h.interface;
    p.custom = (h.notes & kNoteCustom) != 0;
    p.bytes.assign(reinterpret_cast<const char*>(bytes), h.captured);
    r.packets.push_back(p);
  }
  for (std::size_t i = 0; i < reader->interface_count(); ++i) r.linktypes.push_back(reader->interface(i).linktype);
  return r;
}

// libpcap's packets of a pcapng file, up to where it stops.
std::vector<Packet> LibpcapPackets(const uint8_t* data, std::size_t size) {
  std::vector<Packet> packets;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return packets;
  char errbuf[PCAP_ERRBUF_SIZE];
  pcap_t* pcap = pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, errbuf);
  if (pcap == nullptr) {
    std::fclose(file);
    return packets;
  }
  pcap_pkthdr* h = nullptr;
  const u_char* bytes = nullptr;
  while (pcap_next_ex(pcap, &h, &bytes) == 1) {
    Packet p;
    p.captured = h->caplen;
    p.original = h->len < h->caplen ? h->caplen : h->len;
    if (bytes != nullptr) p.bytes.assign(reinterpret_cast<const char*>(bytes), h->caplen);
    packets.push_back(p);
  }
  pcap_close(pcap);
  return packets;
}

std::string Describe(const Packets& p) {
  return std::to_string(p.packets.size()) + " packets, status " + std::to_string(p.status) + ": " + p.error;
}

void CheckReaders(const uint8_t* data, std::size_t size) {
  const Packets whole = ReadPackets(data, size, 0, 0);
  // Pieces and chunks of sizes that cut headers and blocks anywhere.
  static constexpr std::size_t kPieces[] = {1, 3, 64, 1000};
  static constexpr std::size_t kChunks[] = {16, 100, 4096};
  const std::size_t piece = kPieces[size % 4];
  const std::size_t chunk = kChunks[(size / 4) % 3];
  const Packets piecewise = ReadPackets(data, size, piece, chunk, (size / 12) % 2 == 1);
  if (whole.opened != piecewise.opened || whole.status != piecewise.status || whole.error != piecewise.error ||
      whole.linktypes != piecewise.linktypes || !(whole.packets == piecewise.packets))
    Finding("the file read as a pipe differs from the file in memory", Describe(whole), Describe(piecewise));
  const bool pcapng = size >= 4 && data[0] == 0x0A && data[1] == 0x0D && data[2] == 0x0D && data[3] == 0x0A;
  if (!pcapng || !whole.opened) return;
  const std::vector<Packet> libpcap = LibpcapPackets(data, size);
  // libpcap skips custom blocks.
  std::vector<const Packet*> ours;
  for (const Packet& p : whole.packets)
    if (!p.custom) ours.push_back(&p);
  const std::size_t n = std::min(libpcap.size(), ours.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Packet& a = *ours[i];
    const Packet& b = libpcap[i];
    if (a.captured != b.captured || a.original != b.original || a.bytes != b.bytes)
      Finding("the tool's pcapng reader and libpcap read a packet differently",
              std::to_string(i) + ": " + std::to_string(a.captured) + "/" + std::to_string(a.original),
              std::to_string(i) + ": " + std::to_string(b.captured) + "/" + std::to_string(b.original));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  CheckReaders(data, size);
  const Result one = Decode(data, size, false, 1, WLANDEC_CAPTURE_FCS_AUTO);
  const Result four = Decode(data, size, false, 4, WLANDEC_CAPTURE_FCS_AUTO);
  if (one.output != four.output) Finding("1 and 4 threads differ", one.output, four.output);
  if (one.notes != four.notes) Finding("1 and 4 threads note different damage", one.notes, four.notes);
  if (one.offered != four.offered || one.decoded != four.decoded) Finding("counts differ", one.notes, four.notes);

  // The FCS verdict may rest on frames only one of the readings gets to:
  // the comparison with libpcap leaves it out. libpcap reads a fraction of
  // 2^31 microseconds or more as a negative number; such a file is left out.
  const Result ours = Decode(data, size, false, 2, WLANDEC_CAPTURE_FCS_NO);
  const Result libpcap = Decode(data, size, true, 2, WLANDEC_CAPTURE_FCS_NO);
  if (!ours.opened || !libpcap.opened || ours.bad_time || libpcap.bad_time) return 0;
  std::vector<std::string> a = Lines(ours.output);
  std::vector<std::string> b = Lines(libpcap.output);
  // libpcap converts pcapng times of units finer than nanoseconds (10^19, or
  // 2^63, a second) in 64-bit arithmetic that overflows, and gives simple
  // packet blocks time 0; the tool's exact conversion is checked against
  // tshark at the resolutions captures use. libpcap skips custom blocks,
  // which tshark and the tool number as frames: pcapng frames are compared
  // without their numbers.
  const bool pcapng = size >= 4 && data[0] == 0x0A && data[1] == 0x0D && data[2] == 0x0D && data[3] == 0x0A;
  if (pcapng) {
    for (std::vector<std::string>* lines : {&a, &b}) {
      for (std::string& line : *lines) {
        const std::size_t at = line.find(",\"time\":");
        const std::size_t end = at == std::string::npos ? at : line.find(',', at + 1);
        if (end != std::string::npos) line.erase(at, end - at);
        const std::size_t number = line.find("{\"frame\":");
        const std::size_t number_end = number == std::string::npos ? number : line.find(',', number);
        if (number_end != std::string::npos) line.erase(number + 1, number_end - number);
      }
    }
  }
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) Finding("the tool's reader and libpcap read a frame differently", a[i], b[i]);
  return 0;
}
