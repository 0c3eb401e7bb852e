// Runs of the capture library (wlandec_capture_run): every frame shown to a
// visitor on the decoding threads, its parts in file order; statistics and
// report runs; what a handle tells of its capture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "reading.h"
#include "wlandec/capture.h"

namespace {

using namespace capture_test;

// What a run showed: every frame's row and XML text (decoded by the
// visitor from the frame's bytes) in the order of the parts, each part's
// notes, and the parts' records.
struct Visit {
  std::vector<wlandec_frame_row> rows;
  std::vector<std::string> ssids;  // each frame's whole SSID element
  std::string text;                // the parts' texts in file order
  std::vector<std::string> notes;
  std::vector<std::string> damage;  // of the damaged frames
  uint64_t records = 0;
  uint64_t parts = 0;
  uint64_t stop_after = 0;  // parts; 0: none
  int status = 0;
  std::string error;
  wlandec_capture_counts counts{};
  std::mutex mutex;  // the rows come from all threads
};

// Each frame's row goes into the part's text as bytes, so that the order the
// parts arrive in shows in the text; the visitor decodes the frame itself.
int ShowFrame(void* user, wlandec_part* part, const wlandec_frame* f) {
  auto* v = static_cast<Visit*>(user);
  char xml[WLANDEC_TEXT_CAPACITY];
  xml[0] = '\0';  // the export writes behind the text the buffer holds
  int32_t length = 0;
  int32_t result = 0;
  if (f->bytes != nullptr) {
    result = WLAN_DecodeEx(f->row->decode_flags, static_cast<int32_t>(f->row->library_length), f->bytes, &length, xml,
                           sizeof xml);
  } else {
    EXPECT_EQ(f->row->damaged, 1);
    std::lock_guard<std::mutex> lock(v->mutex);
    v->damage.push_back(f->damage);
  }
  const std::size_t size = sizeof(wlandec_frame_row) + sizeof(uint32_t) + static_cast<std::size_t>(length) + 256;
  char* out = wlandec_part_reserve(part, size);
  EXPECT_NE(out, nullptr);
  if (out == nullptr) return 0;
  std::memcpy(out, f->row, sizeof(wlandec_frame_row));
  out += sizeof(wlandec_frame_row);
  const auto n = static_cast<uint32_t>(length);
  std::memcpy(out, &n, sizeof n);
  out += sizeof n;
  std::memcpy(out, xml, n);
  out += n;
  const auto ssid = static_cast<uint8_t>(f->row->ssid_length);
  *out++ = static_cast<char>(ssid);
  std::memcpy(out, f->ssid, ssid);
  out += ssid;
  wlandec_part_commit(part, out);
  return result == 1;
}

int TakePart(void* user, const wlandec_part* part) {
  auto* v = static_cast<Visit*>(user);
  std::size_t size = 0;
  const char* text = wlandec_part_text(part, &size);
  v->text.append(text, size);
  for (std::size_t i = 0; i < wlandec_part_note_count(part); ++i) v->notes.push_back(wlandec_part_note(part, i));
  EXPECT_STREQ(wlandec_part_note(part, wlandec_part_note_count(part)), "");
  v->records += wlandec_part_records(part);
  ++v->parts;
  return v->stop_after != 0 && v->parts >= v->stop_after;
}

// The rows, texts and SSIDs back out of the parts' text.
void Unpack(Visit* v, std::vector<std::string>* xml) {
  std::size_t at = 0;
  while (at < v->text.size()) {
    wlandec_frame_row r;
    std::memcpy(&r, v->text.data() + at, sizeof r);
    at += sizeof r;
    uint32_t n = 0;
    std::memcpy(&n, v->text.data() + at, sizeof n);
    at += sizeof n;
    xml->emplace_back(v->text, at, n);
    at += n;
    const auto ssid = static_cast<uint8_t>(v->text[at++]);
    v->ssids.emplace_back(v->text, at, ssid);
    at += ssid;
    v->rows.push_back(r);
  }
}

wlandec_visitor VisitorOf(Visit* v) {
  wlandec_visitor visitor{};
  visitor.size = sizeof visitor;
  visitor.user = v;
  visitor.frame = ShowFrame;
  visitor.part = TakePart;
  return visitor;
}

void RunAll(const std::string& path, wlandec_capture_options o, Visit* v, std::vector<std::string>* xml,
            uint32_t part_frames = 0) {
  wlandec_capture* c = nullptr;
  char error[512] = "";
  v->status = wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error);
  if (v->status != WLANDEC_CAPTURE_OK) {
    v->error = error;
    return;
  }
  wlandec_visitor visitor = VisitorOf(v);
  visitor.part_frames = part_frames;
  v->status = wlandec_capture_run(c, &visitor);
  v->error = wlandec_capture_error(c);
  wlandec_capture_get_counts_sized(c, &v->counts, sizeof v->counts);
  wlandec_capture_close(c);
  Unpack(v, xml);
}

// Rows without their place in a batch's text, which a run has none of.
std::vector<wlandec_frame_row> Placeless(std::vector<wlandec_frame_row> rows) {
  for (wlandec_frame_row& r : rows) r.xml_offset = r.xml_length = 0;
  return rows;
}

class RunCorpus : public ::testing::TestWithParam<const char*> {};

TEST_P(RunCorpus, ShowsTheRowsTheReaderGivesInFileOrderOnAnyThreadCount) {
  const std::string path = Corpus(GetParam());
  wlandec_capture_options o = Defaults();
  o.want_xml = 1;
  const Reading read = ReadAll(path, o);
  std::vector<std::string> read_xml;
  {
    std::size_t at = 0;
    for (const wlandec_frame_row& r : read.rows) {
      read_xml.emplace_back(read.xml, at, r.xml_length);
      at += r.xml_length;
    }
  }
  for (const int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    o = Defaults();
    o.threads = threads;
    Visit v;
    std::vector<std::string> xml;
    RunAll(path, o, &v, &xml, 7);  // small parts: many hand-overs
    // A run ends as the reading does: at the end, or at damage.
    EXPECT_EQ(v.status, read.status == WLANDEC_CAPTURE_END ? WLANDEC_CAPTURE_OK : read.status) << v.error;
    EXPECT_EQ(v.error, read.error);
    EXPECT_TRUE(SameRows(v.rows, Placeless(read.rows)));
    // The visitor's own decode of the frame's bytes is the reader's text,
    // for every frame but the damaged ones, which have no bytes.
    ASSERT_EQ(xml.size(), read_xml.size());
    for (std::size_t i = 0; i < xml.size(); ++i) EXPECT_EQ(xml[i], read_xml[i]) << v.rows[i].number;
    for (std::size_t i = 0; i < v.rows.size(); ++i) {
      const wlandec_frame_row& r = v.rows[i];
      ASSERT_EQ(v.ssids[i].size(), r.ssid_length);
      EXPECT_EQ(std::memcmp(v.ssids[i].data(), r.ssid, r.ssid_length < 32 ? r.ssid_length : 32), 0);
    }
    EXPECT_GE(v.records, v.rows.size());
    EXPECT_GE(v.parts, v.rows.size() / 7);
    // Every frame offered is shown (no selection), the damaged ones among them.
    EXPECT_EQ(v.counts.offered, v.rows.size());
    EXPECT_LE(v.counts.decoded + v.damage.size(), v.counts.offered);
  }
}

TEST_P(RunCorpus, RowsOfFiguresOnlyHoldTheFiguresAndNothingElse) {
  const std::string path = Corpus(GetParam());
  Visit full;
  Visit figures;
  std::vector<std::string> full_xml;
  std::vector<std::string> figures_xml;
  wlandec_capture_options o = Defaults();
  RunAll(path, o, &full, &full_xml);
  o.figures_only = 1;
  RunAll(path, o, &figures, &figures_xml);
  ASSERT_EQ(full.rows.size(), figures.rows.size());
  // The visitor decodes the same bytes and counts the same frames decoded.
  EXPECT_EQ(full_xml, figures_xml);
  EXPECT_EQ(full.counts.decoded, figures.counts.decoded);
  EXPECT_EQ(full.counts.offered, figures.counts.offered);
  for (std::size_t i = 0; i < full.rows.size(); ++i) {
    wlandec_frame_row want = full.rows[i];
    // Records and the frame's own facts cleared; the figures kept.
    wlandec_frame_row cleared{};
    std::memcpy(&cleared, &want, offsetof(wlandec_frame_row, has_ta));
    cleared.has_ssid = 0;
    cleared.decoded = 0;
    cleared.data_text_size = want.data_text_size;
    cleared.has_noise = want.has_noise;
    cleared.has_trailer = want.has_trailer;
    cleared.has_time = want.has_time;
    // The capture header's radio facts are figures too; the elements' are not.
    std::memcpy(&cleared.radio_frequency, &want.radio_frequency,
                offsetof(wlandec_frame_row, has_ds_channel) - offsetof(wlandec_frame_row, radio_frequency));
    std::memcpy(&cleared.has_phy, &want.has_phy,
                offsetof(wlandec_frame_row, has_generation) - offsetof(wlandec_frame_row, has_phy));
    const wlandec_frame_row& got = figures.rows[i];
    EXPECT_EQ(std::memcmp(&got, &cleared, sizeof got), 0) << "frame " << want.number;
    EXPECT_TRUE(figures.ssids[i].empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RunCorpus,
                         ::testing::Values("wiki-nokia-join.pcap", "ac-test1-radiotap-fcs.pcap", "wiki-http-ppi.pcap",
                                           "wiki-avs-testing.pcap", "wiki-win10-radiotap.pcapng",
                                           "ac-pmkid-big-truncated.pcap", "wiki-mesh-80211s.pcap"),
                         FileTestName<::testing::TestParamInfo<const char*>>);

TEST(CaptureRun, StopsWhenTheVisitorSaysSoAndRunsOnlyOnce) {
  const std::string path = Corpus("ac-pmkid-big-truncated.pcap");
  wlandec_capture_options o = Defaults();
  o.threads = 4;
  Visit v;
  v.stop_after = 3;
  std::vector<std::string> xml;
  RunAll(path, o, &v, &xml, 100);
  EXPECT_EQ(v.status, WLANDEC_CAPTURE_ESTOPPED);
  EXPECT_EQ(v.parts, 3u);
  EXPECT_EQ(v.rows.size(), 300u);
  // A handle read from is not run, and one run is not run again.
  wlandec_capture* c = nullptr;
  char error[256] = "";
  ASSERT_EQ(wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK);
  wlandec_batch* b = nullptr;
  ASSERT_EQ(wlandec_capture_read(c, &b), WLANDEC_CAPTURE_OK);
  wlandec_batch_free(b);
  wlandec_visitor visitor{};
  visitor.size = sizeof visitor;
  EXPECT_EQ(wlandec_capture_run(c, &visitor), WLANDEC_CAPTURE_EUSAGE);
  EXPECT_NE(std::string(wlandec_capture_error(c)).find("has been read"), std::string::npos);
  wlandec_capture_close(c);
  ASSERT_EQ(wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK);
  EXPECT_EQ(wlandec_capture_run(c, &visitor), WLANDEC_CAPTURE_EDAMAGED);
  EXPECT_EQ(wlandec_capture_run(c, &visitor), WLANDEC_CAPTURE_EUSAGE);
  // A visitor of another size.
  visitor.size = 8;
  EXPECT_EQ(wlandec_capture_run(c, &visitor), WLANDEC_CAPTURE_EUSAGE);
  EXPECT_EQ(wlandec_capture_run(c, nullptr), WLANDEC_CAPTURE_EUSAGE);
  wlandec_capture_close(c);
}

// What `placed` saw: each part's text by its offset, from any thread.
struct Placing {
  Visit visit;
  uint64_t text_end = 0;  // of the parts taken in order
  std::mutex mutex;
  std::vector<std::pair<uint64_t, std::string>> placed;
};

int TakePartAtItsOffset(void* user, const wlandec_part* part) {
  auto* p = static_cast<Placing*>(user);
  EXPECT_EQ(wlandec_part_text_offset(part), p->text_end);
  std::size_t size = 0;
  wlandec_part_text(part, &size);
  p->text_end += size;
  return TakePart(&p->visit, part);
}

void PlacePart(void* user, const wlandec_part* part) {
  auto* p = static_cast<Placing*>(user);
  std::size_t size = 0;
  const char* text = wlandec_part_text(part, &size);
  std::lock_guard<std::mutex> lock(p->mutex);
  p->placed.emplace_back(wlandec_part_text_offset(part), std::string(text, size));
}

int ShowFrameOfPlacing(void* user, wlandec_part* part, const wlandec_frame* f) {
  return ShowFrame(&static_cast<Placing*>(user)->visit, part, f);
}

void NeverPlaced(void*, const wlandec_part*) { ADD_FAILURE() << "placed past the visitor's size"; }

TEST(CaptureRun, PlacedPartsHoldTheTextAtTheirOffsetsOnceEach) {
  // Every part the visitor took in order is placed once, at the offset the
  // texts before it end at: put together by offset they are the text in
  // order, at any thread count; a part that stopped the run is not placed.
  const std::string path = Corpus("ac-pmkid-big-truncated.pcap");
  for (const int threads : {1, 4}) {
    for (const uint64_t stop_after : {uint64_t{0}, uint64_t{5}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, stop after " + std::to_string(stop_after));
      wlandec_capture_options o = Defaults();
      o.threads = threads;
      wlandec_capture* c = nullptr;
      char error[256] = "";
      ASSERT_EQ(wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK);
      Placing p;
      p.visit.stop_after = stop_after;
      wlandec_visitor visitor{};
      visitor.size = sizeof visitor;
      visitor.user = &p;
      visitor.frame = ShowFrameOfPlacing;
      visitor.part = TakePartAtItsOffset;
      visitor.placed = PlacePart;
      visitor.part_frames = 40;
      EXPECT_EQ(wlandec_capture_run(c, &visitor),
                stop_after != 0 ? WLANDEC_CAPTURE_ESTOPPED : WLANDEC_CAPTURE_EDAMAGED);
      wlandec_capture_close(c);
      EXPECT_EQ(p.visit.parts >= (stop_after != 0 ? stop_after : 20), true) << p.visit.parts;
      std::sort(p.placed.begin(), p.placed.end());
      EXPECT_EQ(p.placed.size(), stop_after != 0 ? stop_after - 1 : p.visit.parts);
      std::string text;
      for (const auto& [offset, part] : p.placed) {
        EXPECT_EQ(offset, text.size());
        text += part;
      }
      const std::string& in_order = p.visit.text;
      EXPECT_EQ(text, in_order.substr(0, stop_after != 0 ? text.size() : in_order.size()));
      if (stop_after == 0) {
        EXPECT_EQ(text.size(), in_order.size());
      }
    }
  }
  // A visitor as callers built before `placed` know it: its size ends in
  // front of the field, which is not read.
  wlandec_capture_options o = Defaults();
  wlandec_capture* c = nullptr;
  char error[256] = "";
  ASSERT_EQ(wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK);
  Visit v;
  wlandec_visitor visitor = VisitorOf(&v);
  visitor.placed = NeverPlaced;
  visitor.size = offsetof(wlandec_visitor, placed);
  EXPECT_EQ(wlandec_capture_run(c, &visitor), WLANDEC_CAPTURE_EDAMAGED);
  EXPECT_GT(v.parts, 0u);
  wlandec_capture_close(c);
}

TEST(CaptureRun, DamageIsNotedFrameByFrameAndAtTheEnd) {
  // A Radiotap header whose length runs past the packet, then a good frame,
  // then a record cut short.
  const uint8_t file[] = {0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 127, 0, 0, 0,
                          // frame 1: 8 bytes captured, it_len 64
                          1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 0, 0, 0, 64, 0, 0, 0, 0, 0,
                          // frame 2: an 8-byte Radiotap header and an ACK
                          2, 0, 0, 0, 0, 0, 0, 0, 18, 0, 0, 0, 18, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0xD4, 0, 0, 0, 1, 2,
                          3, 4, 5, 6,
                          // frame 3: claims 100 bytes, has 2
                          3, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 0, 0};
  wlandec_capture_options o = Defaults();
  wlandec_capture* c = nullptr;
  char error[256] = "";
  ASSERT_EQ(wlandec_capture_open_memory(file, sizeof file, &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK) << error;
  Visit v;
  wlandec_visitor visitor = VisitorOf(&v);
  EXPECT_EQ(wlandec_capture_run(c, &visitor), WLANDEC_CAPTURE_EDAMAGED);
  EXPECT_NE(std::string(wlandec_capture_error(c)).find(wlandec_capture_damage(c)), std::string::npos);
  EXPECT_NE(std::string(wlandec_capture_damage(c)), "");
  wlandec_capture_get_counts_sized(c, &v.counts, sizeof v.counts);
  wlandec_capture_close(c);
  std::vector<std::string> xml;
  Unpack(&v, &xml);
  ASSERT_EQ(v.rows.size(), 2u);
  EXPECT_EQ(v.rows[0].damaged, 1);
  EXPECT_EQ(v.rows[1].damaged, 0);
  ASSERT_EQ(v.damage.size(), 1u);
  EXPECT_NE(v.damage[0], "");
  ASSERT_EQ(v.notes.size(), 1u);
  EXPECT_EQ(v.notes[0].rfind("frame 1: damaged capture header", 0), 0u) << v.notes[0];
  EXPECT_NE(v.notes[0].find(v.damage[0]), std::string::npos);
  EXPECT_EQ(v.counts.offered, 2u);
  EXPECT_EQ(v.counts.decoded, 1u);
}

std::string Text(wlandec_stats* s, int form) {
  std::size_t size = 0;
  char* text = wlandec_stats_text(s, form, &size);
  if (text == nullptr) return "(none)";
  EXPECT_EQ(std::strlen(text), size);
  std::string out(text, size);
  wlandec_string_free(text);
  return out;
}

// A statistics run of path: its statistics, and the parts it showed.
wlandec_stats* StatisticsOf(const std::string& path, int statistics, uint64_t* parts) {
  wlandec_capture_options o = Defaults();
  o.statistics = statistics;
  wlandec_capture* c = nullptr;
  char error[256] = "";
  if (wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error) != WLANDEC_CAPTURE_OK) return nullptr;
  Visit v;
  wlandec_visitor visitor = VisitorOf(&v);  // frame is not called: a statistics run shows parts only
  EXPECT_EQ(wlandec_capture_stats(c), nullptr);
  const int rc = wlandec_capture_run(c, &visitor);
  EXPECT_TRUE(rc == WLANDEC_CAPTURE_OK || rc == WLANDEC_CAPTURE_EDAMAGED) << rc;
  EXPECT_TRUE(v.text.empty());
  *parts = v.parts;
  wlandec_stats* s = wlandec_capture_stats(c);
  wlandec_capture_close(c);
  return s;
}

TEST(CaptureRun, StatisticsAreThoseOfTheStatisticsReaderInEveryForm) {
  for (const char* name : {"wiki-nokia-join.pcap", "wifite-handshake-1234.pcap", "wiki-win10-radiotap.pcapng"}) {
    SCOPED_TRACE(name);
    const std::string path = Corpus(name);
    uint64_t parts = 0;
    wlandec_stats* run = StatisticsOf(path, WLANDEC_CAPTURE_STATISTICS, &parts);
    ASSERT_NE(run, nullptr);
    EXPECT_GE(parts, 1u);
    wlandec_stats* read = nullptr;
    char error[256] = "";
    wlandec_capture_options o = Defaults();
    const int rc = wlandec_stats_open(path.c_str(), &o, &read, error, sizeof error);
    ASSERT_TRUE(rc == WLANDEC_CAPTURE_OK || rc == WLANDEC_CAPTURE_EDAMAGED) << error;
    EXPECT_EQ(wlandec_stats_frames(run), wlandec_stats_frames(read));
    char* json = wlandec_stats_json(read);
    EXPECT_EQ(Text(run, WLANDEC_STATS_JSON), json);
    wlandec_string_free(json);
    // The tool's texts are the library's.
    const std::string table = Text(run, WLANDEC_STATS_TABLE);
    EXPECT_EQ(table.rfind("Capture: " + path, 0), 0u) << table.substr(0, 200);
    EXPECT_EQ(Text(run, WLANDEC_STATS_APS_CSV).rfind("bssid,", 0), 0u);
    EXPECT_EQ(Text(run, WLANDEC_STATS_STATIONS_CSV).rfind("address,", 0), 0u);
    EXPECT_EQ(Text(run, 99), "(none)");
    // The report page over one value and over two (a file twice).
    wlandec_stats* report = StatisticsOf(path, WLANDEC_CAPTURE_REPORT, &parts);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(Text(report, WLANDEC_STATS_JSON), Text(run, WLANDEC_STATS_JSON));
    const wlandec_stats* both[] = {report, report};
    std::size_t size = 0;
    char* page = wlandec_report_page(both, 2, &size);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(std::string(page, size).rfind("<!DOCTYPE html>", 0), 0u);
    wlandec_string_free(page);
    EXPECT_EQ(wlandec_report_page(nullptr, 1, &size), nullptr);
    wlandec_stats_free(report);
    wlandec_stats_free(read);
    wlandec_stats_free(run);
  }
}

TEST(CaptureHandle, TellsItsCaptureAndTheLinkTypes) {
  // An Ethernet capture opens only for a caller that explains link types.
  static const uint8_t ether[] = {0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0, 0, 0, 0, 0, 0,    0,
                                  0,    0,    0xFF, 0xFF, 0, 0, 1, 0, 0, 0, 1, 0, 0,    0,
                                  0,    0,    0,    0,    2, 0, 0, 0, 2, 0, 0, 0, 0xAA, 0xBB};
  wlandec_capture_options o = Defaults();
  wlandec_capture* c = nullptr;
  char error[256] = "";
  EXPECT_EQ(wlandec_capture_open_memory(ether, sizeof ether, &o, &c, error, sizeof error), WLANDEC_CAPTURE_ELINK);
  o.any_linktype = 1;
  ASSERT_EQ(wlandec_capture_open_memory(ether, sizeof ether, &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK);
  ASSERT_EQ(wlandec_capture_interface_count(c), 1u);
  EXPECT_EQ(wlandec_capture_interface_linktype(c, 0), 1);
  EXPECT_EQ(wlandec_capture_interface_linktype(c, 1), 0);
  EXPECT_EQ(wlandec_capture_linktype(c), 1);
  EXPECT_EQ(wlandec_capture_size(c), sizeof ether);
  wlandec_batch* b = nullptr;
  int rc = 0;
  std::size_t rows = 0;
  while ((rc = wlandec_capture_read(c, &b)) == WLANDEC_CAPTURE_OK) {
    std::size_t count = 0;
    wlandec_batch_rows(b, &count);
    rows += count;
    wlandec_batch_free(b);
  }
  EXPECT_EQ(rc, WLANDEC_CAPTURE_END);
  EXPECT_EQ(rows, 0u);
  wlandec_capture_counts counts;
  wlandec_capture_get_counts_sized(c, &counts, sizeof counts);
  EXPECT_EQ(counts.skipped, 1u);
  EXPECT_EQ(counts.offered, 0u);
  std::size_t n = 0;
  const wlandec_skip* skips = wlandec_capture_skips(c, &n);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(skips[0].linktype, 1);
  EXPECT_EQ(skips[0].frames, 1u);
  EXPECT_EQ(skips[0].inside_ppi, 0);
  EXPECT_EQ(wlandec_capture_is_file(c, "/dev/null"), 0);  // a buffer is no file
  wlandec_capture_close(c);

  EXPECT_STREQ(wlandec_linktype_name(127), "IEEE802_11_RADIO");
  EXPECT_STREQ(wlandec_linktype_name(-5), "unknown");
  for (const int adapted : {105, 127, 163, 192}) EXPECT_EQ(wlandec_linktype_adapted(adapted), 1) << adapted;
  EXPECT_EQ(wlandec_linktype_adapted(1), 0);

  // A file is itself, through a symbolic link too; another file is not.
  const std::string path = Corpus("wiki-nokia-join.pcap");
  o = Defaults();
  ASSERT_EQ(wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK);
  char link[] = "/tmp/capture-run-test-XXXXXX";
  ASSERT_NE(mkdtemp(link), nullptr);
  const std::string linked = std::string(link) + "/capture.pcap";
  ASSERT_EQ(symlink(path.c_str(), linked.c_str()), 0);
  EXPECT_EQ(wlandec_capture_is_file(c, path.c_str()), 1);
  EXPECT_EQ(wlandec_capture_is_file(c, linked.c_str()), 1);
  EXPECT_EQ(wlandec_capture_is_file(c, Corpus("wiki-http-ppi.pcap").c_str()), 0);
  EXPECT_EQ(wlandec_capture_is_file(c, "/no/such/file"), 0);
  EXPECT_EQ(wlandec_capture_is_file(c, nullptr), 0);
  EXPECT_EQ(wlandec_capture_linktype(c), 105);
  wlandec_capture_close(c);
  unlink(linked.c_str());
  rmdir(link);
}

}  // namespace
