// The pcapng walker's view of a file, one line per packet, for comparing
// with tshark's (pcapng_build_check.py):
//
//   number interface linktype time original captured
//
// with the time as the tool writes it (signed seconds), "-" for a packet
// that has none (a simple packet block), and "number custom" for a custom
// block.
// Exit status 0 at the end of the file, 1 on damage (the reason on stderr),
// 2 when the file cannot be read.
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <string>

#include "pcapng_reader.h"
#include "text_format.h"

int main(int argc, char** argv) {
  using wlandec::capture::PcapngPacket;
  using wlandec::capture::PcapngWalker;
  if (argc != 2) {
    std::fprintf(stderr, "usage: pcapng_dump FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "pcapng_dump: cannot open %s\n", argv[1]);
    return 2;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PcapngWalker walker(bytes.data(), bytes.size());
  PcapngPacket p;
  uint64_t number = 0;
  PcapngWalker::Step step;
  while ((step = walker.Next(&p)) == PcapngWalker::Step::kPacket) {
    if (p.custom) {
      std::printf("%" PRIu64 " custom\n", ++number);
      continue;
    }
    const int linktype = walker.interfaces()[p.interface].linktype;
    std::string time = "-";
    if (p.has_time) {
      time.clear();
      wlandec::capture::AppendTime(&time, static_cast<int64_t>(p.seconds), p.nanoseconds);
    }
    std::printf("%" PRIu64 " %" PRIu32 " %d %s %" PRIu32 " %" PRIu32 "\n", ++number, p.interface, linktype,
                time.c_str(), p.original, p.captured);
  }
  if (step == PcapngWalker::Step::kDamaged) {
    std::fprintf(stderr, "pcapng_dump: %s\n", walker.error().c_str());
    return 1;
  }
  return 0;
}
