// The pcapng block walker on small hex files: both byte orders, several
// sections, every timestamp resolution, packets of every kind, every way a
// block can be damaged, every cut of a file, and walks resumed from a state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hex_fixture.h"
#include "pcapng_reader.h"
#include "text_format.h"

namespace wlandec::capture {
namespace {

using Step = PcapngWalker::Step;

using fixture::Hex;

std::vector<uint8_t> Blocks(const std::vector<std::string>& blocks) {
  std::vector<uint8_t> out;
  for (const std::string& b : blocks) {
    const std::vector<uint8_t> bytes = Hex(b);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Section headers: byte-order magic, version 1.0, section length -1 (unknown).
const char kShbLe[] = "0A0D0D0A 1C000000 4D3C2B1A 0100 0000 FFFFFFFF FFFFFFFF 1C000000";
const char kShbBe[] = "0A0D0D0A 0000001C 1A2B3C4D 0001 0000 FFFFFFFF FFFFFFFF 0000001C";
// Interfaces without options: Radiotap (127), Ethernet (1), raw 802.11 (105, big-endian).
const char kIdbRadiotapLe[] = "01000000 14000000 7F00 0000 00000000 14000000";
const char kIdbEthernetLe[] = "01000000 14000000 0100 0000 00000000 14000000";
const char kIdbRawBe[] = "00000001 00000014 0069 0000 00000000 00000014";
// EPB of interface 0 at 1000001 us, 4 bytes DEADBEEF.
const char kEpbLe[] = "06000000 24000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF 24000000";
// EPB of interface 1 at 2000002 us, 4 of 10 bytes.
const char kEpb1Le[] = "06000000 24000000 01000000 00000000 82841E00 04000000 0A000000 01020304 24000000";
// EPB of interface 0 at 1000001 units, 4 bytes CAFEBABE, big-endian.
const char kEpbBe[] = "00000006 00000024 00000000 00000000 000F4241 00000004 00000004 CAFEBABE 00000024";
// SPB of 6 bytes AABBCCDDEEFF (padded to 8).
const char kSpbLe[] = "03000000 18000000 06000000 AABBCCDD EEFF0000 18000000";
// Obsolete packet block: interface 0 (16 bits), drops 0, at 1000001 us, DEADBEEF.
const char kOpbLe[] = "02000000 24000000 0000 0000 00000000 41420F00 04000000 04000000 DEADBEEF 24000000";
// A block of a type nobody knows, 4 bytes of body.
const char kUnknownLe[] = "78563412 10000000 01020304 10000000";

const char kPacketLe[] = "if=0 lt=127 t=1.000001000 orig=4 cap=4 fcs=-1 data=deadbeef";

std::string HexOf(const uint8_t* data, std::size_t size) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(two, sizeof two, "%02x", data[i]);
    out += two;
  }
  return out;
}

// A packet as the tool shows it: its time as tshark writes frame.time_epoch
// (signed seconds), "-" without one; a custom block by that word alone.
std::string Render(const PcapngWalker& walker, const PcapngPacket& p) {
  if (p.custom) return "custom data=" + HexOf(p.data, 12);
  const int linktype = p.interface < walker.interfaces().size() ? walker.interfaces()[p.interface].linktype : -1;
  std::string time = "-";
  if (p.has_time) {
    time.clear();
    AppendTime(&time, static_cast<int64_t>(p.seconds), p.nanoseconds);
  }
  return "if=" + std::to_string(p.interface) + " lt=" + std::to_string(linktype) + " t=" + time +
         " orig=" + std::to_string(p.original) + " cap=" + std::to_string(p.captured) +
         " fcs=" + std::to_string(p.fcs_length) + " data=" + HexOf(p.data, p.captured);
}

std::string Render(const PcapngInterface& i) {
  return "lt=" + std::to_string(i.linktype) + " snap=" + std::to_string(i.snaplen) +
         " res=" + (i.binary_resolution ? "2^" : "10^") + std::to_string(i.resolution_exponent) +
         " off=" + std::to_string(i.ts_offset_seconds) + " fcs=" + std::to_string(i.fcs_length);
}

struct Walked {
  std::vector<std::string> packets;
  std::vector<std::string> interfaces;
  std::string error;  // empty when the walk reached kEnd
};

Walked WalkAll(PcapngWalker* walker) {
  Walked out;
  PcapngPacket p;
  Step step;
  while ((step = walker->Next(&p)) == Step::kPacket) {
    EXPECT_LT(p.nanoseconds, 1000000000u);
    out.packets.push_back(Render(*walker, p));
  }
  if (step == Step::kDamaged) out.error = walker->error().empty() ? "(no message)" : walker->error();
  for (const PcapngInterface& i : walker->interfaces()) out.interfaces.push_back(Render(i));
  return out;
}

Walked WalkAll(const std::vector<uint8_t>& bytes) {
  PcapngWalker walker(bytes.data(), bytes.size());
  return WalkAll(&walker);
}

struct WalkCase {
  const char* desc;
  std::vector<std::string> blocks;
  std::vector<std::string> packets;
  std::vector<std::string> interfaces;  // not checked when empty
  std::string error;                    // empty: the walk ends cleanly
};

std::string DescName(const ::testing::TestParamInfo<WalkCase>& info) { return info.param.desc; }

class PcapngWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(PcapngWalk, GivesThePacketsAndTheEnd) {
  const WalkCase& c = GetParam();
  const Walked walked = WalkAll(Blocks(c.blocks));
  EXPECT_EQ(walked.packets, c.packets);
  if (!c.interfaces.empty()) {
    EXPECT_EQ(walked.interfaces, c.interfaces);
  }
  EXPECT_EQ(walked.error, c.error);
}

const std::vector<WalkCase> kReadCases = {
    {"little_endian", {kShbLe, kIdbRadiotapLe, kEpbLe}, {kPacketLe}, {"lt=127 snap=0 res=10^6 off=0 fcs=-1"}, ""},
    {"big_endian",
     {kShbBe, kIdbRawBe, kEpbBe},
     {"if=0 lt=105 t=1.000001000 orig=4 cap=4 fcs=-1 data=cafebabe"},
     {"lt=105 snap=0 res=10^6 off=0 fcs=-1"},
     ""},
    // Interfaces of different link types in one section, then a big-endian
    // section whose interface 0 is the file's interface 2.
    {"two_sections_number_interfaces_in_file_order",
     {kShbLe, kIdbRadiotapLe, kIdbEthernetLe, kEpbLe, kEpb1Le, kShbBe, kIdbRawBe, kEpbBe},
     {kPacketLe, "if=1 lt=1 t=2.000002000 orig=10 cap=4 fcs=-1 data=01020304",
      "if=2 lt=105 t=1.000001000 orig=4 cap=4 fcs=-1 data=cafebabe"},
     {},
     ""},
    {"interface_described_between_packets",
     {kShbLe, kIdbRadiotapLe, kEpbLe, kIdbEthernetLe, kEpb1Le},
     {kPacketLe, "if=1 lt=1 t=2.000002000 orig=10 cap=4 fcs=-1 data=01020304"},
     {},
     ""},
    {"section_without_packets", {kShbLe, kShbBe, kIdbRawBe}, {}, {"lt=105 snap=0 res=10^6 off=0 fcs=-1"}, ""},
    // shb_hardware "pc" and the end of options.
    {"section_header_with_options",
     {"0A0D0D0A 28000000 4D3C2B1A 0100 0000 FFFFFFFF FFFFFFFF 0200 0200 70630000 0000 0000 28000000", kIdbRadiotapLe,
      kEpbLe},
     {kPacketLe},
     {},
     ""},
    // if_tsresol 9: 1700000000123456789 ns.
    {"tsresol_nanoseconds",
     {kShbLe, "01000000 20000000 7F00 0000 00000000 0900 0100 09000000 0000 0000 20000000",
      "06000000 24000000 00000000 FE9C9717 15CD853D 04000000 04000000 DEADBEEF 24000000"},
     {"if=0 lt=127 t=1700000000.123456789 orig=4 cap=4 fcs=-1 data=deadbeef"},
     {"lt=127 snap=0 res=10^9 off=0 fcs=-1"},
     ""},
    // if_tsresol 3: 1700000000123 ms.
    {"tsresol_milliseconds",
     {kShbLe, "01000000 20000000 6900 0000 00000000 0900 0100 03000000 0000 0000 20000000",
      "06000000 24000000 00000000 8B010000 7B68E5CF 04000000 04000000 DEADBEEF 24000000"},
     {"if=0 lt=105 t=1700000000.123000000 orig=4 cap=4 fcs=-1 data=deadbeef"},
     {"lt=105 snap=0 res=10^3 off=0 fcs=-1"},
     ""},
    // if_tsresol 0x94 (2^-20 s): 1700000000 s + 2^19 + 1 units, 500000953.67 ns floored.
    {"tsresol_binary",
     {kShbLe, "01000000 20000000 7F00 0000 00000000 0900 0100 94000000 0000 0000 20000000",
      "06000000 24000000 00000000 3F550600 01000810 04000000 04000000 DEADBEEF 24000000"},
     {"if=0 lt=127 t=1700000000.500000953 orig=4 cap=4 fcs=-1 data=deadbeef"},
     {"lt=127 snap=0 res=2^20 off=0 fcs=-1"},
     ""},
    // if_tsoffset 1600000000 s.
    {"tsoffset",
     {kShbLe, "01000000 24000000 7F00 0000 00000000 0E00 0800 00105E5F 00000000 0000 0000 24000000", kEpbLe},
     {"if=0 lt=127 t=1600000001.000001000 orig=4 cap=4 fcs=-1 data=deadbeef"},
     {"lt=127 snap=0 res=10^6 off=1600000000 fcs=-1"},
     ""},
    // if_tsoffset -10 s takes 1.000001 s to before the epoch: signed, as
    // tshark shows it (-8.999999000).
    {"negative_tsoffset_is_signed",
     {kShbLe, "01000000 24000000 7F00 0000 00000000 0E00 0800 F6FFFFFF FFFFFFFF 0000 0000 24000000", kEpbLe},
     {"if=0 lt=127 t=-8.999999000 orig=4 cap=4 fcs=-1 data=deadbeef"},
     {"lt=127 snap=0 res=10^6 off=-10 fcs=-1"},
     ""},
    // Resolutions whose units per second do not fit 64 bits (10^20, 2^64,
    // 10^127): the packets are read, without a time, beside another
    // interface's timed ones.
    {"tsresol_10_to_20_packets_without_time",
     {kShbLe, "01000000 20000000 7F00 0000 00000000 0900 0100 14000000 0000 0000 20000000", kIdbRadiotapLe, kEpbLe,
      "06000000 24000000 01000000 00000000 41420F00 04000000 04000000 DEADBEEF 24000000"},
     {"if=0 lt=127 t=- orig=4 cap=4 fcs=-1 data=deadbeef",
      "if=1 lt=127 t=1.000001000 orig=4 cap=4 fcs=-1 data=deadbeef"},
     {"lt=127 snap=0 res=10^20 off=0 fcs=-1", "lt=127 snap=0 res=10^6 off=0 fcs=-1"},
     ""},
    {"tsresol_2_to_64_packets_without_time",
     {kShbLe, "01000000 20000000 7F00 0000 00000000 0900 0100 C0000000 0000 0000 20000000", kOpbLe},
     {"if=0 lt=127 t=- orig=4 cap=4 fcs=-1 data=deadbeef"},
     {"lt=127 snap=0 res=2^64 off=0 fcs=-1"},
     ""},
    {"tsresol_10_to_127_packets_without_time",
     {kShbLe, "01000000 20000000 7F00 0000 00000000 0900 0100 7F000000 0000 0000 20000000", kEpbLe},
     {"if=0 lt=127 t=- orig=4 cap=4 fcs=-1 data=deadbeef"},
     {"lt=127 snap=0 res=10^127 off=0 fcs=-1"},
     ""},
    // Custom blocks (copied 0x00000BAD, not copied 0x40000BAD; Private
    // Enterprise Number 32473), before any interface and between packets:
    // each a frame of its own, as tshark numbers them.
    {"custom_blocks_are_frames",
     {kShbLe, "AD0B0000 14000000 D97E0000 414243 00 14000000", kIdbRadiotapLe, kEpbLe,
      "AD0B0040 10000000 D97E0000 10000000", kEpbLe},
     {"custom data=ad0b000014000000d97e0000", kPacketLe, "custom data=ad0b004010000000d97e0000", kPacketLe},
     {"lt=127 snap=0 res=10^6 off=0 fcs=-1"},
     ""},
    // if_fcslen 4, and an interface of snapshot length 100.
    {"fcslen_and_snaplen",
     {kShbLe, "01000000 20000000 7F00 0000 64000000 0D00 0100 04000000 0000 0000 20000000", kEpbLe},
     {kPacketLe},
     {"lt=127 snap=100 res=10^6 off=0 fcs=4"},
     ""},
    // epb_flags 0x80: FCS length 4.
    {"epb_flags_fcs_length",
     {kShbLe, kIdbRadiotapLe,
      "06000000 30000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF 0200 0400 80000000 0000 0000 30000000"},
     {"if=0 lt=127 t=1.000001000 orig=4 cap=4 fcs=4 data=deadbeef"},
     {},
     ""},
    // epb_flags 0x1E1: inbound, FCS length 15.
    {"epb_flags_fcs_length_15",
     {kShbLe, kIdbRadiotapLe,
      "06000000 30000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF 0200 0400 E1010000 0000 0000 30000000"},
     {"if=0 lt=127 t=1.000001000 orig=4 cap=4 fcs=15 data=deadbeef"},
     {},
     ""},
    // epb_flags 0x01 (inbound) leaves the FCS length unknown; epb_hash before it is skipped.
    {"epb_flags_without_fcs_length",
     {kShbLe, kIdbRadiotapLe,
      "06000000 3C000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF "
      "0300 0500 02112233 44000000 0200 0400 01000000 0000 0000 3C000000"},
     {kPacketLe},
     {},
     ""},
    {"simple_packet",
     {kShbLe, kIdbRadiotapLe, kSpbLe},
     {"if=0 lt=127 t=- orig=6 cap=6 fcs=-1 data=aabbccddeeff"},
     {},
     ""},
    // Interface 0 keeps 2 bytes of each packet.
    {"simple_packet_cut_by_snaplen",
     {kShbLe, "01000000 14000000 7F00 0000 02000000 14000000", kSpbLe},
     {"if=0 lt=127 t=- orig=6 cap=2 fcs=-1 data=aabb"},
     {},
     ""},
    // Original length 100, 8 bytes in the block: damage, as tshark sees it
    // (the padding is no packet data).
    {"simple_packet_longer_than_its_block",
     {kShbLe, kIdbRadiotapLe, "03000000 18000000 64000000 AABBCCDD EEFF0000 18000000"},
     {},
     {},
     "block at offset 48 (type 0x00000003): simple packet block holds 8 bytes, below the 100 of its packet"},
    {"simple_packet_of_its_section_first_interface",
     {kShbLe, kIdbEthernetLe, kShbLe, kIdbRadiotapLe, kIdbEthernetLe, kSpbLe},
     {"if=1 lt=127 t=- orig=6 cap=6 fcs=-1 data=aabbccddeeff"},
     {},
     ""},
    {"obsolete_packet", {kShbLe, kIdbRadiotapLe, kOpbLe}, {kPacketLe}, {}, ""},
    // Interface 1, drops 3, pack_flags with FCS length 4.
    {"obsolete_packet_with_flags",
     {kShbLe, kIdbRadiotapLe, kIdbEthernetLe,
      "02000000 30000000 0100 0300 00000000 41420F00 04000000 04000000 DEADBEEF 0200 0400 80000000 0000 0000 30000000"},
     {"if=1 lt=1 t=1.000001000 orig=4 cap=4 fcs=4 data=deadbeef"},
     {},
     ""},
    // An unknown type, a name resolution block and an interface statistics
    // block before and after the packet; a custom block after them.
    {"other_blocks_skipped",
     {kShbLe, kUnknownLe, kIdbRadiotapLe, "04000000 10000000 00000000 10000000", kEpbLe,
      "05000000 18000000 00000000 00000000 00000000 18000000", "AD0B0000 14000000 7B000000 414243 00 14000000"},
     {kPacketLe, "custom data=ad0b0000140000007b000000"},
     {},
     ""},
    {"zero_length_packet",
     {kShbLe, kIdbRadiotapLe, "06000000 20000000 00000000 00000000 41420F00 00000000 00000000 20000000"},
     {"if=0 lt=127 t=1.000001000 orig=0 cap=0 fcs=-1 data="},
     {},
     ""},
    // Original length below captured: handed over as the block says.
    {"original_below_captured",
     {kShbLe, kIdbRadiotapLe, "06000000 24000000 00000000 00000000 41420F00 04000000 02000000 DEADBEEF 24000000"},
     {"if=0 lt=127 t=1.000001000 orig=2 cap=4 fcs=-1 data=deadbeef"},
     {},
     ""},
};
INSTANTIATE_TEST_SUITE_P(Read, PcapngWalk, ::testing::ValuesIn(kReadCases), DescName);

// Options are hints: a malformed area or an option of the wrong size is
// ignored, and the options before a fault stand.
const std::vector<WalkCase> kOptionCases = {
    // if_name "wlan0" before if_tsresol 9.
    {"unknown_option_skipped",
     {kShbLe, "01000000 2C000000 7F00 0000 00000000 0200 0500 776C616E 30000000 0900 0100 09000000 0000 0000 2C000000"},
     {},
     {"lt=127 snap=0 res=10^9 off=0 fcs=-1"},
     ""},
    // if_tsresol 9, then if_fcslen claiming 64 bytes where 4 are left.
    {"option_past_the_block_ends_the_options",
     {kShbLe, "01000000 24000000 7F00 0000 00000000 0900 0100 09000000 0D00 4000 04000000 24000000"},
     {},
     {"lt=127 snap=0 res=10^9 off=0 fcs=-1"},
     ""},
    // if_tsresol of 2 bytes, if_fcslen of 4 bytes, if_tsoffset of 4 bytes.
    {"options_of_the_wrong_size_ignored",
     {kShbLe, "01000000 2C000000 7F00 0000 00000000 0900 0200 09000000 0D00 0400 04000000 0E00 0400 01000000 2C000000"},
     {},
     {"lt=127 snap=0 res=10^6 off=0 fcs=-1"},
     ""},
    // if_tsresol 9 and no end-of-options mark.
    {"options_without_end_mark",
     {kShbLe, "01000000 1C000000 7F00 0000 00000000 0900 0100 09000000 1C000000"},
     {},
     {"lt=127 snap=0 res=10^9 off=0 fcs=-1"},
     ""},
    // After the end-of-options mark, an if_tsresol that does not count.
    {"options_after_end_mark_ignored",
     {kShbLe, "01000000 20000000 7F00 0000 00000000 0000 0000 0900 0100 09000000 20000000"},
     {},
     {"lt=127 snap=0 res=10^6 off=0 fcs=-1"},
     ""},
    // epb_flags claiming 8 bytes where 4 are left.
    {"packet_option_past_the_block_ignored",
     {kShbLe, kIdbRadiotapLe,
      "06000000 2C000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF 0200 0800 80000000 2C000000"},
     {kPacketLe},
     {},
     ""},
    // The extremes of 64 bits: 10^19 and 2^63 units per second.
    {"largest_resolutions_accepted",
     {kShbLe, "01000000 20000000 7F00 0000 00000000 0900 0100 13000000 0000 0000 20000000",
      "01000000 20000000 7F00 0000 00000000 0900 0100 BF000000 0000 0000 20000000"},
     {},
     {"lt=127 snap=0 res=10^19 off=0 fcs=-1", "lt=127 snap=0 res=2^63 off=0 fcs=-1"},
     ""},
};
INSTANTIATE_TEST_SUITE_P(Options, PcapngWalk, ::testing::ValuesIn(kOptionCases), DescName);

// Every way the bytes can stop the walk; the packets before stay read.
const std::vector<WalkCase> kDamageCases = {
    {"empty", {""}, {}, {}, "block at offset 0: the file is empty: no section header block"},
    {"first_block_not_a_section_header",
     {kIdbRadiotapLe, kEpbLe},
     {},
     {},
     "block at offset 0 (type 0x00000001): the file does not start with a section header block"},
    {"section_header_cut_before_its_magic",
     {"0A0D0D0A 1C000000 4D3C"},
     {},
     {},
     "block at offset 0 (type 0x0a0d0d0a): the file ends before the byte-order magic"},
    {"section_header_magic_neither_order",
     {"0A0D0D0A 1C000000 11223344 0100 0000 FFFFFFFF FFFFFFFF 1C000000"},
     {},
     {},
     "block at offset 0 (type 0x0a0d0d0a): byte-order magic 0x11223344 is neither 0x1a2b3c4d nor 0x4d3c2b1a"},
    {"section_header_major_version_2",
     {"0A0D0D0A 1C000000 4D3C2B1A 0200 0000 FFFFFFFF FFFFFFFF 1C000000", kIdbRadiotapLe, kEpbLe},
     {},
     {},
     "block at offset 0 (type 0x0a0d0d0a): section version 2.0: only major version 1 is read"},
    {"second_section_major_version_0",
     {kShbLe, kIdbRadiotapLe, kEpbLe, "0A0D0D0A 0000001C 1A2B3C4D 0000 0001 FFFFFFFF FFFFFFFF 0000001C"},
     {kPacketLe},
     {},
     "block at offset 84 (type 0x0a0d0d0a): section version 0.1: only major version 1 is read"},
    {"section_header_too_short",
     {"0A0D0D0A 10000000 4D3C2B1A 10000000"},
     {},
     {},
     "block at offset 0 (type 0x0a0d0d0a): total length 16 is below the 28 bytes of a section header block"},
    {"cut_in_the_block_type",
     {kShbLe, kIdbRadiotapLe, kEpbLe, "060000"},
     {kPacketLe},
     {},
     "block at offset 84: the file ends 3 bytes into the block header"},
    {"cut_in_the_block_length",
     {kShbLe, kIdbRadiotapLe, kEpbLe, "06000000 24"},
     {kPacketLe},
     {},
     "block at offset 84 (type 0x00000006): the file ends 5 bytes into the block header"},
    {"total_length_below_12",
     {kShbLe, kIdbRadiotapLe, "06000000 08000000"},
     {},
     {},
     "block at offset 48 (type 0x00000006): total length 8 is below the 12 bytes of any block"},
    {"total_length_not_a_multiple_of_4",
     {kShbLe, kIdbRadiotapLe, "06000000 0E000000 00000000 00000000"},
     {},
     {},
     "block at offset 48 (type 0x00000006): total length 14 is not a multiple of 4"},
    {"unknown_block_length_not_a_multiple_of_4",
     {kShbLe, "78563412 11000000 01020304 05 11000000"},
     {},
     {},
     "block at offset 28 (type 0x12345678): total length 17 is not a multiple of 4"},
    {"total_length_past_the_end",
     {kShbLe, kIdbRadiotapLe, "06000000 40000000 00000000 00000000"},
     {},
     {},
     "block at offset 48 (type 0x00000006): total length 64 runs past the end of the file (16 bytes left)"},
    {"total_length_near_2_to_32",
     {kShbLe, kIdbRadiotapLe, "06000000 FCFFFFFF 00000000 00000000"},
     {},
     {},
     "block at offset 48 (type 0x00000006): total length 4294967292 runs past the end of the file (16 bytes "
     "left)"},
    {"trailing_length_differs",
     {kShbLe, kIdbRadiotapLe, "06000000 24000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF 28000000"},
     {},
     {},
     "block at offset 48 (type 0x00000006): total length 36 differs from its trailing copy 40"},
    {"big_endian_trailing_length_differs",
     {kShbBe, kIdbRawBe, "00000006 00000024 00000000 00000000 000F4241 00000004 00000004 CAFEBABE 00000020"},
     {},
     {},
     "block at offset 48 (type 0x00000006): total length 36 differs from its trailing copy 32"},
    // A little-endian length read in a big-endian section.
    {"length_in_the_other_byte_order",
     {kShbBe, kIdbRawBe, kEpbLe},
     {},
     {},
     "block at offset 48 (type 0x06000000): total length 603979776 runs past the end of the file (36 bytes "
     "left)"},
    {"interface_description_too_short",
     {kShbLe, "01000000 10000000 7F000000 10000000"},
     {},
     {},
     "block at offset 28 (type 0x00000001): total length 16 is below the 20 bytes of an interface description "
     "block"},
    {"enhanced_packet_too_short",
     {kShbLe, kIdbRadiotapLe, "06000000 10000000 00000000 10000000"},
     {},
     {},
     "block at offset 48 (type 0x00000006): total length 16 is below the 32 bytes of an enhanced packet block"},
    {"obsolete_packet_too_short",
     {kShbLe, kIdbRadiotapLe, "02000000 1C000000 00000000 00000000 00000000 00000000 1C000000"},
     {},
     {},
     "block at offset 48 (type 0x00000002): total length 28 is below the 32 bytes of an obsolete packet block"},
    {"simple_packet_too_short",
     {kShbLe, kIdbRadiotapLe, "03000000 0C000000 0C000000"},
     {},
     {},
     "block at offset 48 (type 0x00000003): total length 12 is below the 16 bytes of a simple packet block"},
    {"enhanced_packet_of_an_unknown_interface",
     {kShbLe, kIdbRadiotapLe, kEpb1Le},
     {},
     {},
     "block at offset 48 (type 0x00000006): interface 1 is not among the 1 its section describes"},
    // The first section's two interfaces do not count for the second.
    {"interface_numbers_are_per_section",
     {kShbLe, kIdbRadiotapLe, kIdbEthernetLe, kShbLe, kIdbRadiotapLe, kEpb1Le},
     {},
     {},
     "block at offset 116 (type 0x00000006): interface 1 is not among the 1 its section describes"},
    // Interface 0xFFFFFFFF: no wrap into a small global number.
    {"enhanced_packet_interface_ffffffff",
     {kShbLe, kIdbRadiotapLe, kIdbEthernetLe, kShbLe, kIdbRadiotapLe,
      "06000000 24000000 FFFFFFFF 00000000 41420F00 04000000 04000000 DEADBEEF 24000000"},
     {},
     {},
     "block at offset 116 (type 0x00000006): interface 4294967295 is not among the 1 its section describes"},
    {"obsolete_packet_of_an_unknown_interface",
     {kShbLe, kIdbRadiotapLe, "02000000 24000000 0200 0000 00000000 41420F00 04000000 04000000 DEADBEEF 24000000"},
     {},
     {},
     "block at offset 48 (type 0x00000002): interface 2 is not among the 1 its section describes"},
    {"enhanced_packet_before_any_interface",
     {kShbLe, kEpbLe},
     {},
     {},
     "block at offset 28 (type 0x00000006): interface 0 is not among the 0 its section describes"},
    {"captured_length_past_the_block",
     {kShbLe, kIdbRadiotapLe, "06000000 24000000 00000000 00000000 41420F00 05000000 05000000 DEADBEEF 24000000"},
     {},
     {},
     "block at offset 48 (type 0x00000006): captured length 5 runs past the block (4 bytes for the packet)"},
    {"obsolete_captured_length_past_the_block",
     {kShbLe, kIdbRadiotapLe, "02000000 24000000 0000 0000 00000000 41420F00 FFFFFFFF 04000000 DEADBEEF 24000000"},
     {},
     {},
     "block at offset 48 (type 0x00000002): captured length 4294967295 runs past the block (4 bytes for the "
     "packet)"},
    {"simple_packet_before_any_interface",
     {kShbLe, kSpbLe},
     {},
     {},
     "block at offset 28 (type 0x00000003): simple packet block before any interface of its section"},
    {"simple_packet_of_a_section_without_interface",
     {kShbLe, kIdbRadiotapLe, kShbLe, kSpbLe},
     {},
     {},
     "block at offset 76 (type 0x00000003): simple packet block before any interface of its section"},
    {"custom_block_too_short",
     {kShbLe, "AD0B0000 0C000000 0C000000"},
     {},
     {},
     "block at offset 28 (type 0x00000bad): total length 12 is below the 16 bytes of a custom block"},
};
INSTANTIATE_TEST_SUITE_P(Damage, PcapngWalk, ::testing::ValuesIn(kDamageCases), DescName);

// Resolutions, offsets and counts at the edges of 64 bits, as one
// little-endian file each: section, interface with if_tsresol and
// if_tsoffset, one packet.
struct TimeCase {
  const char* desc;
  uint8_t tsresol;
  int64_t tsoffset;
  uint64_t count;
  const char* time;  // seconds.nanoseconds
};

void PutLe(std::vector<uint8_t>* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

std::vector<uint8_t> TimedFile(uint8_t tsresol, int64_t tsoffset, uint64_t count) {
  std::vector<uint8_t> out = Hex(kShbLe);
  // IDB of 44 bytes: Radiotap, if_tsresol, if_tsoffset, end of options.
  PutLe(&out, 1, 4);
  PutLe(&out, 44, 4);
  PutLe(&out, 127, 4);
  PutLe(&out, 0, 4);
  PutLe(&out, 9, 2);
  PutLe(&out, 1, 2);
  PutLe(&out, tsresol, 4);
  PutLe(&out, 14, 2);
  PutLe(&out, 8, 2);
  PutLe(&out, static_cast<uint64_t>(tsoffset), 8);
  PutLe(&out, 0, 4);
  PutLe(&out, 44, 4);
  // EPB of no bytes.
  PutLe(&out, 6, 4);
  PutLe(&out, 32, 4);
  PutLe(&out, 0, 4);
  PutLe(&out, count >> 32, 4);
  PutLe(&out, count & 0xFFFFFFFFu, 4);
  PutLe(&out, 0, 8);
  PutLe(&out, 32, 4);
  return out;
}

class PcapngTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(PcapngTime, ConvertsExactly) {
  const TimeCase& c = GetParam();
  const std::vector<uint8_t> file = TimedFile(c.tsresol, c.tsoffset, c.count);
  PcapngWalker walker(file.data(), file.size());
  PcapngPacket p;
  ASSERT_EQ(walker.Next(&p), Step::kPacket) << walker.error();
  char time[48];
  std::snprintf(time, sizeof time, "%llu.%09u", static_cast<unsigned long long>(p.seconds), p.nanoseconds);
  EXPECT_EQ(std::string(time), c.time);
  EXPECT_TRUE(p.has_time);
  EXPECT_EQ(walker.Next(&p), Step::kEnd);
}

constexpr uint64_t kMaxCount = ~uint64_t{0};
constexpr int64_t kMinOffset = -9223372036854775807 - 1;

const TimeCase kTimeCases[] = {
    {"microseconds", 6, 0, 1000001, "1.000001000"},
    {"microseconds_max", 6, 0, kMaxCount, "18446744073709.551615000"},
    {"nanoseconds_max", 9, 0, kMaxCount, "18446744073.709551615"},
    {"seconds", 0, 0, 5, "5.000000000"},
    {"tenths", 1, 0, 59, "5.900000000"},
    {"picoseconds_floored", 12, 0, 1999999999999, "1.999999999"},
    {"ten_to_19_max", 19, 0, kMaxCount, "1.844674407"},
    {"binary_seconds", 0x80, 0, 7, "7.000000000"},
    {"binary_20_floored", 0x94, 0, (uint64_t{1} << 20) + 1, "1.000000953"},
    {"binary_32", 0xA0, 0, (uint64_t{3} << 32) | 0x80000000u, "3.500000000"},
    {"binary_63_max", 0xBF, 0, kMaxCount, "1.999999999"},
    {"offset_forward", 6, 1600000000, 1000001, "1600000001.000001000"},
    {"offset_back_past_the_epoch_wraps", 6, -10, 5000000, "18446744073709551611.000000000"},
    {"offset_largest", 9, 9223372036854775807, kMaxCount, "9223372055301519880.709551615"},
    {"offset_past_2_to_64_wraps", 0, 1, kMaxCount, "0.000000000"},
    {"offset_most_negative", 6, kMinOffset, 0, "9223372036854775808.000000000"},
    {"offset_most_negative_from_max", 0, kMinOffset, kMaxCount, "9223372036854775807.000000000"},
};
INSTANTIATE_TEST_SUITE_P(Time, PcapngTime, ::testing::ValuesIn(kTimeCases),
                         [](const ::testing::TestParamInfo<TimeCase>& param) { return std::string(param.param.desc); });

// Every block kind in both byte orders and two sections: 300 bytes.
const std::vector<std::string> kMixedBlocks = {kShbLe,  kIdbRadiotapLe, kIdbEthernetLe, kEpbLe,    kUnknownLe, kSpbLe,
                                               kEpb1Le, kOpbLe,         kShbBe,         kIdbRawBe, kEpbBe};

TEST(PcapngCut, EveryPrefixGivesTheWholeBlocksBeforeTheCut) {
  const std::vector<uint8_t> whole = Blocks(kMixedBlocks);
  const Walked all = WalkAll(whole);
  ASSERT_EQ(all.error, "");
  ASSERT_EQ(all.packets.size(), 5u);
  // Block boundaries, and how many packets lie before each.
  std::vector<std::size_t> boundaries;
  std::vector<std::size_t> packets_before;
  std::size_t at = 0;
  std::size_t packets = 0;
  for (const std::string& b : kMixedBlocks) {
    const std::vector<uint8_t> bytes = Hex(b);
    at += bytes.size();
    const uint32_t type = uint32_t{bytes[0]} | uint32_t{bytes[3]};  // 6, 3, 2 in either order
    if (type == 6 || type == 3 || type == 2) ++packets;
    boundaries.push_back(at);
    packets_before.push_back(packets);
  }
  ASSERT_EQ(at, whole.size());
  for (std::size_t n = 0; n <= whole.size(); ++n) {
    // A buffer of exactly n bytes, so that a read past it is a fault
    // AddressSanitizer reports.
    const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    const Walked walked = WalkAll(cut);
    std::size_t whole_blocks = 0;
    std::size_t expected_packets = 0;
    for (std::size_t i = 0; i < boundaries.size() && boundaries[i] <= n; ++i) {
      whole_blocks = i + 1;
      expected_packets = packets_before[i];
    }
    const bool at_boundary = whole_blocks > 0 && boundaries[whole_blocks - 1] == n;
    ASSERT_EQ(walked.packets.size(), expected_packets) << "cut at " << n;
    for (std::size_t i = 0; i < expected_packets; ++i) EXPECT_EQ(walked.packets[i], all.packets[i]) << n;
    EXPECT_EQ(walked.error.empty(), at_boundary) << "cut at " << n << ": " << walked.error;
    if (!at_boundary && n != 0) {
      const std::size_t block_start = whole_blocks == 0 ? 0 : boundaries[whole_blocks - 1];
      EXPECT_EQ(walked.error.rfind("block at offset " + std::to_string(block_start), 0), 0u)
          << "cut at " << n << ": " << walked.error;
    }
  }
}

// Resumed from the state before each Next, a second walker gives the same
// remaining packets and the same end, without the bytes before the state's
// offset (they are overwritten to prove it).
void CheckResume(const std::vector<uint8_t>& bytes) {
  PcapngWalker walker(bytes.data(), bytes.size());
  std::vector<PcapngWalker::State> states;
  std::vector<std::string> packets;
  PcapngPacket p;
  Step step;
  do {
    states.push_back(walker.state());
    step = walker.Next(&p);
    if (step == Step::kPacket) packets.push_back(Render(walker, p));
  } while (step == Step::kPacket);
  const std::string error = step == Step::kDamaged ? walker.error() : "";
  for (std::size_t k = 0; k < states.size(); ++k) {
    std::vector<uint8_t> hidden = bytes;
    for (std::size_t i = 0; i < states[k].offset; ++i) hidden[i] = 0xEE;
    PcapngWalker resumed(hidden.data(), hidden.size(), states[k]);
    Walked rest = WalkAll(&resumed);
    const std::vector<std::string> expected(packets.begin() + static_cast<std::ptrdiff_t>(k), packets.end());
    EXPECT_EQ(rest.packets, expected) << "resumed at packet " << k << ", offset " << states[k].offset;
    EXPECT_EQ(rest.error, error) << "resumed at packet " << k;
  }
}

// A copy of a table keeps the values it was made with while the table and
// the copy each grow and change on their own, across chunk boundaries and
// through the small first chunk's growth.
TEST(InterfaceTables, CopiesKeepTheirValuesWhileEitherGrowsOrChanges) {
  struct Case {
    const char* desc;
    std::size_t copied_at;  // values in the table when copied
  };
  const Case kCases[] = {{"empty", 0},
                         {"inside_the_first_chunk", 3},
                         {"first_chunk_grown", 100},
                         {"at_a_chunk_end", 4096},
                         {"one_past_a_chunk", 4097}};
  constexpr std::size_t kTotal = 9000;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.desc);
    InterfaceTable<uint32_t> table;
    for (uint32_t i = 0; i < c.copied_at; ++i) table.push_back(i);
    InterfaceTable<uint32_t> copy = table;
    for (uint32_t i = static_cast<uint32_t>(c.copied_at); i < kTotal; ++i) table.push_back(i);
    for (uint32_t i = 0; i < c.copied_at; i += 7) table.Set(i, i + 1000000);
    for (uint32_t i = 0; i < 5000; ++i) copy.push_back(i + 2000000);
    for (uint32_t i = 0; i < c.copied_at; i += 5) copy.Set(i, i + 3000000);
    ASSERT_EQ(table.size(), kTotal);
    ASSERT_EQ(copy.size(), c.copied_at + 5000);
    for (uint32_t i = 0; i < kTotal; ++i) ASSERT_EQ(table[i], i < c.copied_at && i % 7 == 0 ? i + 1000000 : i) << i;
    for (uint32_t i = 0; i < copy.size(); ++i) {
      const uint32_t want = i >= c.copied_at ? static_cast<uint32_t>(i - c.copied_at) + 2000000
                            : i % 5 == 0     ? i + 3000000
                                             : i;
      ASSERT_EQ(copy[i], want) << i;
    }
  }
}

TEST(PcapngResume, FromEachPacketGivesTheSameRest) {
  CheckResume(Blocks(kMixedBlocks));
  // Interfaces of the second section described after its first packet.
  CheckResume(
      Blocks({kShbBe, kIdbRawBe, kEpbBe, kIdbRawBe, kEpbBe, kShbLe, kIdbEthernetLe, kIdbRadiotapLe, kEpb1Le, kSpbLe}));
  // A damaged block at the end.
  std::vector<std::string> damaged = kMixedBlocks;
  damaged.push_back("00000006 00000024 00000001");
  CheckResume(Blocks(damaged));
}

TEST(PcapngResume, StateAfterEachPacketIsItsBlockEnd) {
  const std::vector<uint8_t> bytes = Blocks(kMixedBlocks);
  PcapngWalker walker(bytes.data(), bytes.size());
  PcapngPacket p;
  std::vector<uint64_t> ends;
  while (walker.Next(&p) == Step::kPacket) {
    const PcapngWalker::State s = walker.state();
    EXPECT_EQ(s.offset, walker.offset());
    EXPECT_EQ(s.interfaces.size(), walker.interfaces().size());
    ends.push_back(s.offset);
  }
  // EPB, SPB, EPB, OPB of the first section; EPB of the second (after its SHB and IDB).
  EXPECT_EQ(ends, (std::vector<uint64_t>{104, 144, 180, 216, 300}));
  const PcapngWalker::State end = walker.state();
  EXPECT_TRUE(end.big_endian);
  EXPECT_EQ(end.section_first_interface, 2u);
}

TEST(PcapngResume, ImpossibleStatesAreDamage) {
  const std::vector<uint8_t> bytes = Blocks({kShbLe, kIdbRadiotapLe, kEpbLe});
  PcapngWalker::State past;
  past.offset = bytes.size() + 4;
  PcapngWalker::State first_interface;
  first_interface.offset = 48;
  first_interface.section_first_interface = 3;
  PcapngPacket p;
  for (const PcapngWalker::State& s : {past, first_interface}) {
    PcapngWalker w(bytes.data(), bytes.size(), s);
    EXPECT_EQ(w.Next(&p), Step::kDamaged);
    EXPECT_NE(w.error(), "");
  }
  // The end of the file is a boundary a state may name.
  PcapngWalker::State at_end;
  at_end.offset = bytes.size();
  PcapngWalker w(bytes.data(), bytes.size(), at_end);
  EXPECT_EQ(w.Next(&p), Step::kEnd);
}

// An interface whose resolution does not fit 64 bits is one a walker gives:
// resumed with it, the walk reads its packets without a time.
TEST(PcapngResume, InterfaceOfTooFineAResolutionGivesPacketsWithoutTime) {
  const std::vector<uint8_t> bytes = Blocks({kShbLe, kIdbRadiotapLe, kEpbLe});
  PcapngWalker::State resolution;
  resolution.offset = 48;
  PcapngInterface too_fine;
  too_fine.resolution_exponent = 20;
  resolution.interfaces.push_back(too_fine);
  PcapngWalker w(bytes.data(), bytes.size(), resolution);
  PcapngPacket p;
  ASSERT_EQ(w.Next(&p), Step::kPacket);
  EXPECT_FALSE(p.has_time);
  EXPECT_EQ(p.seconds, 0u);
  EXPECT_EQ(w.Next(&p), Step::kEnd);
}

// The FCS length of a packet's own flags (bits 5..8 of epb_flags, as tshark
// shows "FCS length: 4" for 0x00000080), from the whole block as the span
// reading holds it: -1 without the option or with 0, "not known".
TEST(PcapngWalker, PacketFcsLengthFromTheBlock) {
  struct Case {
    const char* desc;
    const char* block;
    int fcs_length;
  };
  const Case kCases[] = {
      {"no_options", kEpbLe, -1},
      {"flags_fcs_4",
       "06000000 30000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF 0200 0400 80000000 0000 0000 30000000",
       4},
      {"flags_fcs_0_not_known",
       "06000000 30000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF 0200 0400 01000000 0000 0000 30000000",
       -1},
      {"flags_after_a_comment",
       "06000000 38000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF 0100 0300 61626300 0200 0400 40000000 "
       "0000 0000 38000000",
       2},
      {"flags_of_the_wrong_size",
       "06000000 2C000000 00000000 00000000 41420F00 04000000 04000000 DEADBEEF 0200 0200 8000 0000 2C000000", -1},
  };
  for (const Case& c : kCases) {
    const std::vector<uint8_t> block = Hex(c.block);
    EXPECT_EQ(PcapngPacketFcsLength(block.data(), block.size(), 4, false), c.fcs_length) << c.desc;
    // The walker reads the same.
    const std::vector<uint8_t> file = Blocks({kShbLe, kIdbRadiotapLe, c.block});
    PcapngWalker walker(file.data(), file.size());
    PcapngPacket p;
    ASSERT_EQ(walker.Next(&p), Step::kPacket) << c.desc;
    EXPECT_EQ(p.fcs_length, c.fcs_length) << c.desc;
  }
}

TEST(PcapngWalker, PacketBytesStayInTheBuffer) {
  const std::vector<uint8_t> bytes = Blocks({kShbLe, kIdbRadiotapLe, kEpbLe, kSpbLe, kOpbLe});
  PcapngWalker walker(bytes.data(), bytes.size());
  PcapngPacket p;
  std::vector<const uint8_t*> data;
  while (walker.Next(&p) == Step::kPacket) data.push_back(p.data);
  EXPECT_EQ(data,
            (std::vector<const uint8_t*>{bytes.data() + 48 + 28, bytes.data() + 84 + 12, bytes.data() + 108 + 28}));
}

TEST(PcapngWalker, StaysAtTheEndOrTheDamage) {
  const std::vector<uint8_t> good = Blocks({kShbLe, kIdbRadiotapLe, kEpbLe});
  PcapngWalker ended(good.data(), good.size());
  PcapngPacket p;
  EXPECT_EQ(ended.Next(&p), Step::kPacket);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ended.Next(&p), Step::kEnd);
  EXPECT_EQ(ended.offset(), good.size());

  const std::vector<uint8_t> bad = Blocks({kShbLe, kIdbRadiotapLe, kEpbLe, kEpb1Le, kEpbLe});
  PcapngWalker damaged(bad.data(), bad.size());
  EXPECT_EQ(damaged.Next(&p), Step::kPacket);
  EXPECT_EQ(damaged.Next(&p), Step::kDamaged);
  const std::string error = damaged.error();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(damaged.Next(&p), Step::kDamaged);
  EXPECT_EQ(damaged.error(), error);
  EXPECT_EQ(damaged.offset(), 84u);  // the damaged block
}

struct LooksCase {
  const char* desc;
  const char* hex;
  bool looks;
};

const LooksCase kLooksCases[] = {
    {"little_endian", kShbLe, true},
    {"big_endian", kShbBe, true},
    {"magic_only", "0A0D0D0A 1C000000 4D3C2B1A", true},
    {"cut_before_magic_end", "0A0D0D0A 1C000000 4D3C2B", false},
    {"other_magic", "0A0D0D0A 1C000000 4D3C2B1B", false},
    {"pcap", "D4C3B2A1 0200 0400 00000000 00000000 FFFF0000 7F000000", false},
    {"interface_block_first", kIdbRadiotapLe, false},
    {"empty", "", false},
};

TEST(PcapngLooks, KnowsASectionHeaderInEitherOrder) {
  for (const LooksCase& c : kLooksCases) {
    const std::vector<uint8_t> bytes = Hex(c.hex);
    EXPECT_EQ(PcapngWalker::Looks(bytes.data(), bytes.size()), c.looks) << c.desc;
  }
}

// The walks of the cases above a window at a time, as the capture reader
// refills it: the window holds the bytes the walker asks for from its
// offset on (and extra more), in a buffer of just that size, so that a read
// outside it is one outside a buffer; the end of the file known from the
// start (a regular file) or once the window reaches it (a pipe).
Walked WalkWindows(const std::vector<uint8_t>& file, bool end_known, std::size_t extra) {
  Walked out;
  PcapngWalker walker(nullptr, 0);
  std::unique_ptr<uint8_t[]> window;
  std::size_t size = 0;
  uint64_t base = 0;
  const auto set = [&] {
    const bool at_end = end_known || base + size == file.size();
    walker.SetWindow(window.get(), size, base, at_end ? file.size() : UINT64_MAX);
  };
  set();
  PcapngPacket p;
  for (int steps = 0; steps < 100000; ++steps) {
    const Step step = walker.Next(&p);
    if (step == Step::kPacket) {
      out.packets.push_back(Render(walker, p));
      continue;
    }
    if (step == Step::kMore) {
      // More than the window holds from the walker's offset on.
      EXPECT_GE(walker.offset(), base);
      EXPECT_GT(walker.wanted(), base + size - walker.offset());
      base = walker.offset();
      const std::size_t rest = file.size() - static_cast<std::size_t>(base);
      size = std::min(walker.wanted() + extra, rest);
      window.reset(new uint8_t[size > 0 ? size : 1]);
      std::copy(file.begin() + static_cast<std::ptrdiff_t>(base),
                file.begin() + static_cast<std::ptrdiff_t>(base + size), window.get());
      set();
      continue;
    }
    if (step == Step::kDamaged) out.error = walker.error().empty() ? "(no message)" : walker.error();
    break;
  }
  for (const PcapngInterface& i : walker.interfaces()) out.interfaces.push_back(Render(i));
  return out;
}

TEST_P(PcapngWalk, GivesTheSameAWindowAtATime) {
  const WalkCase& c = GetParam();
  const std::vector<uint8_t> file = Blocks(c.blocks);
  for (const bool end_known : {true, false}) {
    for (const std::size_t extra : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
      const Walked walked = WalkWindows(file, end_known, extra);
      EXPECT_EQ(walked.packets, c.packets) << "end known " << end_known << ", extra " << extra;
      if (!c.interfaces.empty()) {
        EXPECT_EQ(walked.interfaces, c.interfaces);
      }
      EXPECT_EQ(walked.error, c.error) << "end known " << end_known << ", extra " << extra;
    }
  }
}

}  // namespace
}  // namespace wlandec::capture
