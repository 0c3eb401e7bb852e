// The capture library's C interface on the corpus: rows against the tool's
// own output, parts of a file against the whole, errors, batch lifetimes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hex_fixture.h"
#include "reading.h"
#include "wlandec/capture.h"

namespace {

using namespace capture_test;

// Reads until fread returns 0, so no size is needed up front and a pipe works as well as a file.
// End of input and a read error both end the loop. The caller keeps ownership of the stream.
std::string Slurp(FILE* f) {
  std::string out;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  return out;
}

// What the tool prints for a command line, standard error dropped.
std::string Tool(const std::string& args) {
  // popen hands the line to the shell, which splits args into words; that is how callers pass a
  // command, its options and a path in one string.
  FILE* p = popen((std::string(WLANDEC_TOOL) + " " + args + " 2>/dev/null").c_str(), "r");
  // An empty result makes the comparisons in the callers fail, so a tool that cannot be started
  // shows up as a failed test and not as a crash.
  if (p == nullptr) return "";
  std::string out = Slurp(p);
  // Waits for the tool to exit. Its exit status is not looked at, so callers notice a failing tool
  // only by its output.
  pclose(p);
  return out;
}

// The JSON of a statistics value without its "file" member, which names
// the file the statistics came from.
std::string WithoutFile(std::string json) {
  // Erases from the member's opening quote through the comma before "linktype":
  // {"file":"a.pcap","linktype":127} has start 1 and end 16, loses 16 characters and becomes
  // {"linktype":127}. If either marker is absent the text is returned unchanged.
  const std::size_t start = json.find("\"file\":");
  const std::size_t end = json.find(",\"linktype\"");
  if (start != std::string::npos && end != std::string::npos) json.erase(start, end + 1 - start);
  return json;
}

// The parameter is the name of a capture in the corpus; both tests below run once for each name.
class CorpusCapture : public ::testing::TestWithParam<const char*> {};

// Reads the file with one thread and with four, which must agree on rows, their order and the XML,
// then holds the single-threaded rows against the tool's JSON and XML output.
TEST_P(CorpusCapture, RowsAreTheToolsFramesOnAnyThreadCount) {
  const std::string path = Corpus(GetParam());
  wlandec_capture_options o = Defaults();
  o.threads = 1;
  o.want_xml = 1;
  const Reading one = ReadAll(path, o);
  o.threads = 4;
  const Reading four = ReadAll(path, o);
  EXPECT_TRUE(SameRows(one.rows, four.rows));
  EXPECT_EQ(one.xml, four.xml);
  // The tool's JSON lines: one per row, the same numbers and lengths.
  const std::string json = Tool("json -q " + path);
  std::size_t lines = 0;
  // find stops on a newline and the loop's ++at steps past it, so each newline counts once.
  for (std::size_t at = 0; (at = json.find('\n', at)) != std::string::npos; ++at) ++lines;
  // Has to stop the test on a mismatch: the loop below takes one line per row, and with too few
  // lines find would return npos, whose + 1 wraps round to the start of the text.
  ASSERT_EQ(one.rows.size(), lines);
  std::size_t at = 0;
  for (const wlandec_frame_row& r : one.rows) {
    // The comma after the number is part of the match; without it row 1 would also accept a line
    // that starts with frame 12.
    const std::string want = "{\"frame\":" + std::to_string(r.number) + ",";
    ASSERT_EQ(json.compare(at, want.size(), want), 0) << r.number;
    at = json.find('\n', at) + 1;
    EXPECT_GE(r.original_length, r.captured_length);
  }
  // Each row's text is the library's Message element the tool's xml holds.
  const std::string xml = Tool("xml -q " + path);
  // Position in the tool's XML from which the next opening tag is searched. Every undamaged row
  // among the first 50 must find one more tag, in order; damaged rows expect none.
  std::size_t from = 0;
  for (std::size_t i = 0; i < one.rows.size() && i < 50; ++i) {
    if (one.rows[i].damaged) continue;
    const std::size_t found = xml.find("<Message>", from);
    ASSERT_NE(found, std::string::npos);
    // One past the tag just found, so that the next row cannot match the same element again.
    from = found + 1;
  }
}

// Takes the statistics of the whole file as the reference, then checks three ways of getting them
// again: from the tool, from a saved copy, and from parts read separately and merged. Rows of the
// parts are collected on the way and compared too.
TEST_P(CorpusCapture, StatisticsAreTheToolsAndPartsMergeIntoTheWhole) {
  const std::string path = Corpus(GetParam());
  wlandec_capture_options o = Defaults();
  wlandec_stats* whole = nullptr;
  char error[512] = "";
  const int status = wlandec_stats_open(path.c_str(), &o, &whole, error, sizeof error);
  // Both codes go on to use the result, since a damaged capture still yields statistics for what
  // could be read before the damage.
  ASSERT_TRUE(status == WLANDEC_CAPTURE_OK || status == WLANDEC_CAPTURE_EDAMAGED) << error;
  char* json = wlandec_stats_json(whole);
  EXPECT_EQ(std::string(json), Tool("stats --json -q " + path));
  // Saved and loaded again, as between processes; cut anywhere, refused.
  std::size_t saved_size = 0;
  // The saved form is passed on with its size and not as a terminated string, but is released with
  // wlandec_string_free like the JSON.
  char* saved = wlandec_stats_save(whole, &saved_size);
  wlandec_stats* loaded = nullptr;
  ASSERT_EQ(wlandec_stats_load(saved, saved_size, &loaded, error, sizeof error), WLANDEC_CAPTURE_OK) << error;
  char* loaded_json = wlandec_stats_json(loaded);
  EXPECT_EQ(std::string(loaded_json), std::string(json));
  wlandec_string_free(loaded_json);
  wlandec_stats_free(loaded);
  // The step keeps the number of cuts to 97 at most, whatever the size: 970 bytes give a step of
  // 11 and cuts at 0, 11, 22 up to 968. Cut 0 is the empty input, and the full size is not
  // reached, as that one must load.
  for (std::size_t cut = 0; cut < saved_size; cut += 1 + saved_size / 97) {
    wlandec_stats* bad = nullptr;
    EXPECT_NE(wlandec_stats_load(saved, cut, &bad, error, sizeof error), WLANDEC_CAPTURE_OK) << cut;
    // A refused load must leave the pointer null, so there is nothing to free here.
    EXPECT_EQ(bad, nullptr);
  }
  wlandec_string_free(saved);

  // Parts of every 7 frames read on their own, merged in order.
  wlandec_index* index = nullptr;
  ASSERT_EQ(wlandec_capture_index(path.c_str(), &o, 7, &index, error, sizeof error), WLANDEC_CAPTURE_OK) << error;
  EXPECT_EQ(index->frames, wlandec_stats_frames(whole) - (status == WLANDEC_CAPTURE_EDAMAGED ? 0 : 0));
  wlandec_stats* merged = nullptr;
  std::vector<wlandec_frame_row> part_rows;
  for (std::size_t i = 0; i < index->count; ++i) {
    wlandec_capture_options part = Defaults();
    // A part runs from its own entry's offset up to the next entry's. With three entries that is 0
    // to 1, 1 to 2, and 2 to the end of the file, which an end_offset of 0 stands for.
    part.start_offset = index->entries[i].offset;
    part.end_offset = i + 1 < index->count ? index->entries[i + 1].offset : 0;
    // A part opened in the middle cannot know how many frames came before it; the index supplies
    // the number, so that rows from the parts carry the same numbers as in a full read.
    part.start_frame = index->entries[i].frame;
    // All parts work from the verdicts the index carries. A part deciding from its own few frames
    // could come to another answer than the whole file does.
    part.fcs_verdicts = index->fcs_verdicts;
    wlandec_stats* s = nullptr;
    const int rc = wlandec_stats_open(path.c_str(), &part, &s, error, sizeof error);
    ASSERT_TRUE(rc == WLANDEC_CAPTURE_OK || rc == WLANDEC_CAPTURE_EDAMAGED) << error;
    // The first part's statistics become the accumulator and are freed after the loop. Later ones
    // are merged into it and freed at once, because merging does not take them over.
    if (merged == nullptr) {
      merged = s;
    } else {
      wlandec_stats_merge(merged, s);
      wlandec_stats_free(s);
    }
    // The same options again through the row interface, so statistics and rows are tested on
    // identical cuts.
    const Reading r = ReadAll(path, part);
    part_rows.insert(part_rows.end(), r.rows.begin(), r.rows.end());
  }
  // Stays null when the index has no entries, and then there is nothing to compare.
  if (merged != nullptr) {
    char* merged_json = wlandec_stats_json(merged);
    EXPECT_EQ(WithoutFile(merged_json), WithoutFile(json));
    wlandec_string_free(merged_json);
    wlandec_stats_free(merged);
  }
  // Catches a frame lost or read twice where two parts meet.
  EXPECT_TRUE(SameRows(part_rows, ReadAll(path, Defaults()).rows));
  wlandec_index_free(index);
  wlandec_string_free(json);
  wlandec_stats_free(whole);
}

// gtest accepts only letters, digits and underscores in test names, while these file names contain
// dashes and dots, hence the name generator.
INSTANTIATE_TEST_SUITE_P(Files, CorpusCapture,
                         ::testing::Values("wiki-nokia-join.pcap", "ac-test1-radiotap-fcs.pcap", "wiki-http-ppi.pcap",
                                           "wiki-avs-testing.pcap", "wiki-win10-radiotap.pcapng",
                                           "wifite-handshake-1234.pcap", "wiki-mesh-80211s.pcap"),
                         FileTestName<::testing::TestParamInfo<const char*>>);

TEST(CaptureErrors, AreCodesWithMessages) {
  wlandec_capture* c = nullptr;
  char error[256] = "";
  wlandec_capture_options o = Defaults();
  EXPECT_EQ(wlandec_capture_open("/no/such/file.pcap", &o, &c, error, sizeof error), WLANDEC_CAPTURE_ENOENT);
  EXPECT_EQ(c, nullptr);
  EXPECT_NE(std::strstr(error, "No such file"), nullptr) << error;
  // The tool's own executable serves as a file that exists and can be read but is no capture.
  EXPECT_EQ(wlandec_capture_open(WLANDEC_TOOL, &o, &c, error, sizeof error), WLANDEC_CAPTURE_EOPEN);
  // The file is a good capture, so the error can only come from the option's value.
  o.fcs = 7;
  EXPECT_EQ(wlandec_capture_open(Corpus("wiki-nokia-join.pcap").c_str(), &o, &c, error, sizeof error),
            WLANDEC_CAPTURE_EUSAGE);
  // Starts from fresh options; the bad fcs value left in place would give the same code and hide
  // whether the selection was checked.
  o = Defaults();
  const char* select[] = {"type=nonsense", nullptr};
  o.select = select;
  EXPECT_EQ(wlandec_capture_open(Corpus("wiki-nokia-join.pcap").c_str(), &o, &c, error, sizeof error),
            WLANDEC_CAPTURE_EUSAGE);
  // The message names the selection in the form of the tool's command-line option, although it was
  // given here as type=nonsense.
  EXPECT_NE(std::strstr(error, "--type"), nullptr) << error;
  // An Ethernet capture: no 802.11 interface.
  static const uint8_t ether[] = {0xD4, 0xC3, 0xB2, 0xA1, 2,    0,    4, 0, 0, 0, 0, 0,
                                  0,    0,    0,    0,    0xFF, 0xFF, 0, 0, 1, 0, 0, 0};
  o = Defaults();
  // The bytes are a little-endian pcap file header and nothing else: version 2.4, snapshot length
  // 65535, link type 1. With no packet in it, the refusal must come from the header, at the open.
  EXPECT_EQ(wlandec_capture_open_memory(ether, sizeof ether, &o, &c, error, sizeof error), WLANDEC_CAPTURE_ELINK);
  // An index of a file read through libpcap, which cannot be cut.
  wlandec_index* index = nullptr;
  o = Defaults();
  o.only_libpcap = 1;
  EXPECT_EQ(wlandec_capture_index(Corpus("wiki-nokia-join.pcap").c_str(), &o, 10, &index, error, sizeof error),
            WLANDEC_CAPTURE_EUSAGE);
  EXPECT_EQ(index, nullptr);
  // An options struct of another size.
  o.size = 8;
  // The size member tells the library which layout the caller was compiled with; 8 is not the size
  // of this struct, so the call must be refused before its other members count.
  EXPECT_EQ(wlandec_capture_open(Corpus("wiki-nokia-join.pcap").c_str(), &o, &c, error, sizeof error),
            WLANDEC_CAPTURE_EUSAGE);
}

// A missing file has a code of its own; a file that exists but cannot be
// read as a capture keeps EOPEN. Every call that opens a path says the same.
struct OpenCase {
  const char* desc;
  // A string of its own, not a pointer, because some of the paths are put together from the
  // temporary folder at run time.
  std::string path;
  int code;
};

TEST(CaptureErrors, AMissingFileIsToldFromOneThatIsNoCapture) {
  const std::string folder = testing::TempDir() + "capture_api_open_cases";
  // Clears what an interrupted run may have left, or mkdir would fail. The link goes first, since
  // a folder can be removed only when empty.
  std::remove((folder + "/dangling").c_str());
  std::remove(folder.c_str());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // The link itself exists but its target does not, so opening it fails with ENOENT just as for a
  // missing file.
  ASSERT_EQ(symlink("/no/such/target.pcap", (folder + "/dangling").c_str()), 0);
  // The last case has no file by that name either, but the system reports that a component is not
  // a folder, and that counts as a file that cannot be opened and not as a missing one.
  const OpenCase cases[] = {
      {"missing", "/no/such/file.pcap", WLANDEC_CAPTURE_ENOENT},
      {"missing_in_a_folder_that_exists", folder + "/absent.pcap", WLANDEC_CAPTURE_ENOENT},
      {"dangling_symbolic_link", folder + "/dangling", WLANDEC_CAPTURE_ENOENT},
      {"a_program", WLANDEC_TOOL, WLANDEC_CAPTURE_EOPEN},
      {"a_folder", folder, WLANDEC_CAPTURE_EOPEN},
      {"under_a_file", std::string(WLANDEC_TOOL) + "/x.pcap", WLANDEC_CAPTURE_EOPEN},  // ENOTDIR
  };
  for (const OpenCase& t : cases) {
    SCOPED_TRACE(t.desc);
    wlandec_capture* c = nullptr;
    char error[256] = "";
    // Null options are passed to all three calls and must be accepted.
    EXPECT_EQ(wlandec_capture_open(t.path.c_str(), nullptr, &c, error, sizeof error), t.code);
    EXPECT_EQ(c, nullptr);
    EXPECT_NE(std::strstr(error, t.path.c_str()), nullptr) << error;
    wlandec_stats* s = nullptr;
    EXPECT_EQ(wlandec_stats_open(t.path.c_str(), nullptr, &s, error, sizeof error), t.code);
    EXPECT_EQ(s, nullptr);
    wlandec_index* index = nullptr;
    EXPECT_EQ(wlandec_capture_index(t.path.c_str(), nullptr, 10, &index, error, sizeof error), t.code);
    EXPECT_EQ(index, nullptr);
    // No error buffer, or one of no bytes: the code alone.
    EXPECT_EQ(wlandec_capture_open(t.path.c_str(), nullptr, &c, nullptr, 0), t.code);
    // A marker to show that with a size of 0 not even a terminating zero is written to the buffer.
    error[0] = 'x';
    EXPECT_EQ(wlandec_capture_open(t.path.c_str(), nullptr, &c, error, 0), t.code);
    EXPECT_EQ(error[0], 'x');
  }
  std::remove((folder + "/dangling").c_str());
  std::remove(folder.c_str());
}

// After the end (or the damage), reading on gives the same code again and
// no batch; a batch read before stays valid after its handle is closed.
TEST(CaptureErrors, ReadingOnAfterTheEndGivesTheEndAgain) {
  // The first file may end normally while the truncated one ends in damage; the repeated reads
  // must behave alike after both.
  for (const char* name : {"wiki-nokia-join.pcap", "ac-pmkid-big-truncated.pcap"}) {
    SCOPED_TRACE(name);
    wlandec_capture* c = nullptr;
    ASSERT_EQ(wlandec_capture_open(Corpus(name).c_str(), nullptr, &c, nullptr, 0), WLANDEC_CAPTURE_OK);
    wlandec_batch* first = nullptr;
    // Kept aside and not freed in the loop, to be read after the handle is closed.
    ASSERT_EQ(wlandec_capture_read(c, &first), WLANDEC_CAPTURE_OK);
    wlandec_batch* b = nullptr;
    int rc;
    while ((rc = wlandec_capture_read(c, &b)) == WLANDEC_CAPTURE_OK) wlandec_batch_free(b);
    EXPECT_TRUE(rc == WLANDEC_CAPTURE_END || rc == WLANDEC_CAPTURE_EDAMAGED) << rc;
    // Copied into a string, so the later comparison does not depend on what the handle does with
    // its own text during further reads.
    const std::string message = wlandec_capture_error(c);
    for (int again = 0; again < 3; ++again) {
      // Starting from a non-null pointer shows that the call itself sets it to null. The batch is
      // not lost, as first still points to it.
      b = first;  // overwritten with NULL
      EXPECT_EQ(wlandec_capture_read(c, &b), rc);
      EXPECT_EQ(b, nullptr);
      EXPECT_EQ(wlandec_capture_error(c), message);
    }
    wlandec_capture_close(c);
    std::size_t count = 0;
    const wlandec_frame_row* rows = wlandec_batch_rows(first, &count);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(rows[0].number, 1u);
    wlandec_batch_free(first);
  }
}

// pcapng files of a few blocks, as hex, read through the C interface with
// the default options (the library's own link type check).
namespace pcapng_hex {
// Section header, little-endian, version 1.0, length unknown.
const char kShb[] = "0A0D0D0A 1C000000 4D3C2B1A 0100 0000 FFFFFFFF FFFFFFFF 1C000000";
// Interfaces without options: Ethernet (1) and raw 802.11 (105).
const char kEthernet[] = "01000000 14000000 0100 0000 00000000 14000000";
// The block length, here 20 as 14000000, stands at both ends of a block; adding an option means
// changing both.
const char kRaw[] = "01000000 14000000 6900 0000 00000000 14000000";
// Raw 802.11 with if_tsoffset -10 s, and with if_tsresol 20 (10^20 units a second).
const char kRawOffset[] = "01000000 24000000 6900 0000 00000000 0E00 0800 F6FFFFFF FFFFFFFF 0000 0000 24000000";
// Option 9 has one byte, 0x14, padded to four. With its top bit clear the value is a power of ten,
// and 10^20 does not fit in 64 bits, whose limit is about 1.8 * 10^19.
const char kRawTooFine[] = "01000000 20000000 6900 0000 00000000 0900 0100 14000000 0000 0000 20000000";
// Enhanced packets of interface 0 and 1 at 1000001 units: an ACK to
// ff:ff:ff:ff:ff:ff (10 bytes).
const char kAck0[] =
    "06000000 2C000000 00000000 00000000 41420F00 0A000000 0A000000 D4000000 FFFFFFFF FFFF0000 2C000000";
// Differs from kAck0 only in the interface number. The time 41420F00 is 0x000F4241 or 1000001,
// which at the default of microseconds is 1.000001 s; the 10 frame bytes are padded to 12.
const char kAck1[] =
    "06000000 2C000000 01000000 00000000 41420F00 0A000000 0A000000 D4000000 FFFFFFFF FFFF0000 2C000000";
// A simple packet of the same ACK, and a custom block (PEN 32473).
const char kSimpleAck[] = "03000000 1C000000 0A000000 D4000000 FFFFFFFF FFFF0000 1C000000";
const char kCustom[] = "AD0B0000 14000000 D97E0000 41424344 14000000";

std::string Bytes(const std::vector<const char*>& blocks) {
  std::string out;
  for (const char* b : blocks) {
    const std::vector<uint8_t> bytes = wlandec::capture::fixture::Hex(b);
    out.append(bytes.begin(), bytes.end());
  }
  return out;
}
}  // namespace pcapng_hex

// The three vectors run in parallel with one element per expected row. When status is not OK the
// test returns early and does not look at them.
struct PcapngCase {
  const char* desc;
  std::vector<const char*> blocks;
  int status;                     // of the open
  std::vector<uint64_t> numbers;  // of the rows, as tshark numbers the frames
  std::vector<int> has_time;
  std::vector<int64_t> seconds;
  // Not the number of rows with has_time 0: a simple packet carries no timestamp and is not
  // counted, while a timestamp whose units are too fine to convert is.
  uint64_t untimed;  // wlandec_capture_counts
};

class CapturePcapng : public testing::TestWithParam<PcapngCase> {};

TEST_P(CapturePcapng, ReadAsTsharkNumbersAndTimesIt) {
  using namespace pcapng_hex;
  const PcapngCase& t = GetParam();
  const std::string path = testing::TempDir() + "pcapng_case_" + t.desc + ".pcapng";
  {
    // The enclosing block closes the stream, so that all bytes are in the file before the library
    // opens it.
    std::ofstream out(path, std::ios::binary);
    out << Bytes(t.blocks);
  }
  wlandec_capture* c = nullptr;
  char error[512] = "";
  wlandec_capture_options o = Defaults();
  ASSERT_EQ(wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error), t.status) << error;
  if (t.status != WLANDEC_CAPTURE_OK) {
    EXPECT_NE(std::strstr(error, "link type 1 (EN10MB) is not 802.11"), nullptr) << error;
    std::remove(path.c_str());
    return;
  }
  // This handle only served to check the status of the open; ReadAll opens the file again by its
  // path.
  wlandec_capture_close(c);
  const Reading r = ReadAll(path, o);
  EXPECT_EQ(r.status, WLANDEC_CAPTURE_END) << r.error;
  std::vector<uint64_t> numbers;
  std::vector<int> has_time;
  std::vector<int64_t> seconds;
  for (const wlandec_frame_row& row : r.rows) {
    numbers.push_back(row.number);
    has_time.push_back(row.has_time);
    seconds.push_back(row.seconds);
  }
  EXPECT_EQ(numbers, t.numbers);
  EXPECT_EQ(has_time, t.has_time);
  EXPECT_EQ(seconds, t.seconds);
  // Opened once more because the counts are asked of a handle. They are fetched after the last
  // batch, when every frame has been seen.
  ASSERT_EQ(wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK);
  wlandec_batch* b = nullptr;
  while (wlandec_capture_read(c, &b) == WLANDEC_CAPTURE_OK) wlandec_batch_free(b);
  wlandec_capture_counts counts;
  wlandec_capture_get_counts_sized(c, &counts, sizeof counts);
  EXPECT_EQ(counts.untimed, t.untimed);
  // Expects the first row to be the untimed one, so a case with untimed above 0 has to put that
  // frame first.
  EXPECT_EQ(counts.first_untimed, t.untimed > 0 ? t.numbers[0] : 0u);
  wlandec_capture_close(c);
  std::remove(path.c_str());
}

// Frames on Ethernet interfaces give no row but keep their number. In the first case the new
// section starts interface numbers afresh, so the same kAck0 block is Ethernet as frame 1 and raw
// 802.11 as frame 2. In the second both interfaces share a section: frames 1 and 3 are on
// interface 0, and only frame 2, on interface 1, is a row.
const PcapngCase kPcapngCases[] = {
    {"ethernet_section_then_an_80211_one",
     {pcapng_hex::kShb, pcapng_hex::kEthernet, pcapng_hex::kAck0, pcapng_hex::kShb, pcapng_hex::kRaw,
      pcapng_hex::kAck0},
     WLANDEC_CAPTURE_OK,
     {2},
     {1},
     {1},
     0},
    {"80211_interface_described_after_an_ethernet_packet",
     {pcapng_hex::kShb, pcapng_hex::kEthernet, pcapng_hex::kAck0, pcapng_hex::kRaw, pcapng_hex::kAck1,
      pcapng_hex::kAck0},
     WLANDEC_CAPTURE_OK,
     {2},
     {1},
     {1},
     0},
    {"no_80211_interface_at_all",
     {pcapng_hex::kShb, pcapng_hex::kEthernet, pcapng_hex::kAck0, pcapng_hex::kShb, pcapng_hex::kEthernet},
     WLANDEC_CAPTURE_ELINK,
     {},
     {},
     {},
     0},
    // A custom block before the interface is frame 1; a simple packet has no time.
    {"custom_block_and_simple_packet",
     {pcapng_hex::kShb, pcapng_hex::kCustom, pcapng_hex::kRaw, pcapng_hex::kSimpleAck, pcapng_hex::kCustom,
      pcapng_hex::kAck0},
     WLANDEC_CAPTURE_OK,
     {2, 4},
     {0, 1},
     {0, 1},
     0},
    // 1.000001 s less 10 s: -8.999999 s, floored to -9 s and 1000 ns.
    {"negative_tsoffset",
     {pcapng_hex::kShb, pcapng_hex::kRawOffset, pcapng_hex::kAck0},
     WLANDEC_CAPTURE_OK,
     {1},
     {1},
     {-9},
     0},
    {"tsresol_beyond_64_bits",
     {pcapng_hex::kShb, pcapng_hex::kRawTooFine, pcapng_hex::kRaw, pcapng_hex::kAck0, pcapng_hex::kAck1},
     WLANDEC_CAPTURE_OK,
     {1, 2},
     {0, 1},
     {0, 1},
     1},
};

INSTANTIATE_TEST_SUITE_P(Blocks, CapturePcapng, testing::ValuesIn(kPcapngCases),
                         [](const testing::TestParamInfo<PcapngCase>& param) { return std::string(param.param.desc); });

TEST(CaptureParts, APcapngPartFromTheStartKnowsItsInterfaces) {
  const std::string path = Corpus("wiki-win10-radiotap.pcapng");
  wlandec_capture_options o = Defaults();
  wlandec_index* index = nullptr;
  char error[256] = "";
  ASSERT_EQ(wlandec_capture_index(path.c_str(), &o, 1, &index, error, sizeof error), WLANDEC_CAPTURE_OK) << error;
  ASSERT_GE(index->count, 2u);
  // Only the end is set, so reading starts at the head of the file, with the section and interface
  // blocks, and stops before the second frame.
  o.end_offset = index->entries[1].offset;
  o.fcs_verdicts = index->fcs_verdicts;
  wlandec_stats* s = nullptr;
  ASSERT_EQ(wlandec_stats_open(path.c_str(), &o, &s, error, sizeof error), WLANDEC_CAPTURE_OK) << error;
  char* json = wlandec_stats_json(s);
  // Link type 127 is Radiotap; the part can report it only if it has read the interface
  // description.
  EXPECT_NE(std::strstr(json, "\"linktype\":127,"), nullptr) << json;
  wlandec_string_free(json);
  wlandec_stats_free(s);
  wlandec_index_free(index);
}

TEST(CaptureErrors, DamageComesAfterTheLastFramesWithItsPlace) {
  const Reading r = ReadAll(Corpus("ac-pmkid-big-truncated.pcap"), Defaults());
  EXPECT_EQ(r.status, WLANDEC_CAPTURE_EDAMAGED);
  // No selection is set, so the number of rows is also the number of the last frame before the
  // damage.
  EXPECT_NE(r.error.find("damaged after frame " + std::to_string(r.rows.size())), std::string::npos) << r.error;
  EXPECT_EQ(r.rows.size(), 20056u);
}

TEST(CaptureBatches, LiveUntilFreedAndSelectionsApply) {
  wlandec_capture_options o = Defaults();
  // The list of selections ends with a null pointer.
  const char* select[] = {"subtype=Management_Beacon_Messages", nullptr};
  o.select = select;
  wlandec_capture* c = nullptr;
  char error[256] = "";
  ASSERT_EQ(wlandec_capture_open(Corpus("wiki-nokia-join.pcap").c_str(), &o, &c, error, sizeof error),
            WLANDEC_CAPTURE_OK);
  std::vector<wlandec_batch*> held;
  wlandec_batch* b = nullptr;
  while (wlandec_capture_read(c, &b) == WLANDEC_CAPTURE_OK) held.push_back(b);
  wlandec_capture_close(c);
  // Every batch is still readable after the handle is gone.
  std::size_t beacons = 0;
  for (wlandec_batch* batch : held) {
    std::size_t count = 0;
    const wlandec_frame_row* rows = wlandec_batch_rows(batch, &count);
    for (std::size_t i = 0; i < count; ++i) {
      // The type code is in the upper 16 bits. The cast makes the shift unsigned, so a code with
      // its top bit set, such as 0x80080000, gives 0x8008 without copies of the sign bit above it.
      EXPECT_EQ(static_cast<uint32_t>(rows[i].info.TypeSubtypeCode) >> 16, 0x8008u);
      ++beacons;
    }
    wlandec_batch_free(batch);
  }
  EXPECT_EQ(beacons, 647u);
  // A handle closed before its end.
  ASSERT_EQ(wlandec_capture_open(Corpus("ac-pmkid-big-truncated.pcap").c_str(), nullptr, &c, error, sizeof error),
            WLANDEC_CAPTURE_OK);
  ASSERT_EQ(wlandec_capture_read(c, &b), WLANDEC_CAPTURE_OK);
  wlandec_capture_close(c);
  // Freed after its handle was closed, which must work since the batch belongs to the caller.
  wlandec_batch_free(b);
}

TEST(CaptureRowFields, CoverTheRowOnce) {
  std::size_t count = 0;
  const wlandec_field* fields = wlandec_frame_row_fields(&count);
  // One counter for each byte of the row, raised by every layout field that covers it.
  std::vector<int> covered(WLANDEC_FRAME_ROW_SIZE, 0);
  std::set<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_TRUE(names.insert(fields[i].name).second) << fields[i].name;
    // Must stop the test, because the loop below uses these offsets as indexes into covered.
    ASSERT_LE(fields[i].offset + fields[i].size, WLANDEC_FRAME_ROW_SIZE) << fields[i].name;
    // The row's own fields tile it; the other columns are views of them.
    if ((fields[i].flags & WLANDEC_FIELD_LAYOUT) == 0) continue;
    // A field at offset 8 with size 4 raises the counters of bytes 8 to 11.
    for (uint32_t b = 0; b < fields[i].size; ++b) ++covered[fields[i].offset + b];
  }
  // 0 means a gap that no field describes, 2 an overlap. Padding in the struct therefore has to be
  // listed as a field too.
  for (std::size_t b = 0; b < covered.size(); ++b) EXPECT_EQ(covered[b], 1) << "byte " << b;
  // Compares the size the built library reports with the size this test was compiled with.
  EXPECT_EQ(wlandec_frame_row_size(), sizeof(wlandec_frame_row));
}

}  // namespace
