// The tool's report run: one page whatever the number of threads, the same
// capture twice is one report of both, and no page is written over a capture
// or left behind by a run that failed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hex_fixture.h"
#include "options.h"
#include "report_run.h"

namespace wlandec_tool {
namespace {

using wlandec::capture::fixture::Hex;

// A Radiotap capture of beacons of several access points (with rate,
// channel and signal), data frames, ACKs, deauthentications and EAPOL, over
// about two hours, some records out of time order.
std::string WriteCapture(const std::string& path, std::size_t frames) {
  std::string file;
  // Low byte first whatever the host's order, and the masks drop all but 16 bits, so u32 can pass
  // its halves on.
  auto u16 = [&file](uint32_t v) {
    file.push_back(static_cast<char>(v & 0xFF));
    file.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // The 24-byte pcap file header: this magic means microsecond timestamps, then version 2.4, two
  // zero fields, the snapshot length and link type 127, Radiotap. CaptureReader takes this magic
  // and version for its block reading.
  u32(0xA1B2C3D4);
  u16(2);
  u16(4);
  u32(0);
  u32(0);
  u32(65535);
  u32(127);
  // Radiotap: Flags, Rate, Channel, dBm signal (15 bytes).
  const std::vector<uint8_t> beacon =
      Hex("80000000ffffffffffff001b6300a000001b6300a0001000"
          "00000000000000006400110000046e657430010482848b96030106");
  const std::vector<uint8_t> data = Hex("08010000001b6300a000001b630001aa001b6300a0002000aaaa030000000800");
  const std::vector<uint8_t> eapol = Hex("08020000001b630001aa001b6300a000001b6300a0003000aaaa03000000888e0103005f");
  const std::vector<uint8_t> ack = Hex("d4000000001b630001aa");
  const std::vector<uint8_t> deauth = Hex("c0000000001b630001aa001b6300a000001b6300a000400007000000");
  // The seed is fixed and the standard defines the sequence, so the same frame count writes the
  // same bytes on every run.
  std::mt19937 random(5);
  for (std::size_t n = 0; n < frames; ++n) {
    std::vector<uint8_t> frame;
    // The rare kinds need both remainders to agree: deauthentications fall on n = 4, 354, 704 and
    // so on, EAPOL on n = 5, 635, 1265. Even the 50-frame capture holds one of each.
    switch (n % 7) {
      case 0:
      case 1: frame = beacon; break;
      case 2: frame = data; break;
      case 3: frame = ack; break;
      case 4: frame = n % 50 == 4 ? deauth : ack; break;
      case 5: frame = n % 90 == 5 ? eapol : data; break;
      default: frame = data; break;
    }
    const auto ap = static_cast<uint8_t>(n % 5);
    // Only beacons are patched. Bytes 15 and 21 end the transmitter address and the BSSID, which
    // must stay equal, and byte 41 is the last character of the SSID, giving net0 to net4.
    if (frame[0] == 0x80) {
      frame[15] = ap;
      frame[21] = ap;
      frame[41] = static_cast<uint8_t>('0' + ap);
    }
    // Radiotap counts rates in units of 500 kb/s, so these are 1, 11, 6 and 54 Mb/s.
    const uint8_t rates[] = {2, 22, 12, 108};
    const uint16_t mhz = ap < 3 ? 2437 : 5180;
    // The random part is cast to int before the subtraction so that it stays signed. Access point
    // 4 with a remainder of 4 gives -72 dBm, stored as the byte 184.
    const auto signal = static_cast<uint8_t>(-40 - static_cast<int>(ap) * 7 - static_cast<int>(random() % 5));
    const uint8_t radiotap[15] = {0,
                                  0,
                                  15,
                                  0,
                                  0x2E,
                                  0,
                                  0,
                                  0,
                                  0x00,
                                  rates[n % 4],
                                  static_cast<uint8_t>(mhz & 0xFF),
                                  static_cast<uint8_t>(mhz >> 8),
                                  0xA0,
                                  0x00,
                                  signal};
    // Of 40000 frames, number 9700 would fall at 1746 s but is written at 1716 s, behind its
    // neighbours. Near the start the result is negative, as for frame 97, and is clamped to zero
    // below.
    const double t = 7200.0 * static_cast<double>(n) / static_cast<double>(frames) - (n % 97 == 0 ? 30.0 : 0.0);
    u32(1700000000u + static_cast<uint32_t>(std::max(0.0, t)));
    u32(static_cast<uint32_t>(std::fmod(std::max(0.0, t), 1.0) * 1e6));
    u32(static_cast<uint32_t>(sizeof radiotap + frame.size()));
    u32(static_cast<uint32_t>(sizeof radiotap + frame.size()));
    file.append(reinterpret_cast<const char*>(radiotap), sizeof radiotap);
    file.append(reinterpret_cast<const char*>(frame.data()), frame.size());
  }
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the caller gets its path.
  std::ofstream(path, std::ios::binary) << file;
  return path;
}

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so callers comparing contents need
  // their own check that something was there.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int Report(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"wlandec", "report", "-q"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  // Pointers are taken only after the last insertion, because a growing vector would move its
  // strings.
  for (std::string& a : argv) pointers.push_back(a.data());
  Options options;
  std::string error;
  EXPECT_TRUE(ParseOptions(static_cast<int>(pointers.size()), pointers.data(), &options, &error)) << error;
  return wlandec_tool::RunReport(options);
}

TEST(ReportRun, SamePageOnOneAndOnManyThreads) {
  const std::string dir = ::testing::TempDir();
  const std::string capture = WriteCapture(dir + "/report_threads.pcap", 40000);
  std::vector<std::string> pages;
  for (const char* jobs : {"1", "2", "5", "16"}) {
    const std::string out = dir + "/report_threads_" + jobs + ".html";
    ASSERT_EQ(Report({"-j", jobs, "-o", out, capture}), 0) << jobs;
    pages.push_back(ReadFile(out));
    std::remove(out.c_str());
  }
  // Without a minimum size, pages that were all empty would pass the comparison below.
  ASSERT_GT(pages[0].size(), 10000u);
  // Compared inside EXPECT_TRUE so that a failure does not print two whole pages.
  for (std::size_t i = 1; i < pages.size(); ++i) EXPECT_TRUE(pages[i] == pages[0]) << "page " << i << " differs";
  // The figures the page shows are the capture's: its frames, its five
  // access points with signal, its events.
  EXPECT_NE(pages[0].find("<dt>Frames</dt><dd>40\xE2\x80\xAF"
                          "000</dd>"),
            std::string::npos);
  EXPECT_NE(pages[0].find("Access points (5)"), std::string::npos);
  std::size_t charts = 0;
  for (std::size_t at = 0; (at = pages[0].find("<svg class=\"chart\"", at)) != std::string::npos; ++at) ++charts;
  EXPECT_EQ(charts, 8u);
  // The same capture twice is one report of both: twice the frames.
  const std::string twice = dir + "/report_twice.html";
  ASSERT_EQ(Report({"-j", "3", "-o", twice, capture, capture}), 0);
  // The literal is split because a hex escape swallows every hex digit after it, here the zeros.
  // The three bytes are U+202F, a narrow no-break space.
  EXPECT_NE(ReadFile(twice).find("<dt>Frames</dt><dd>80\xE2\x80\xAF"
                                 "000</dd>"),
            std::string::npos);
  std::remove(twice.c_str());
  std::remove(capture.c_str());
}

TEST(ReportRun, RefusesToWriteOverACapture) {
  const std::string dir = ::testing::TempDir();
  const std::string capture = WriteCapture(dir + "/report_self.pcap", 50);
  const std::string before = ReadFile(capture);
  EXPECT_EQ(Report({"-o", capture, capture}), 2);
  const std::string other = WriteCapture(dir + "/report_other.pcap", 60);
  // Here the capture at risk is the second input, so comparing the output with the first alone
  // would not be enough.
  EXPECT_EQ(Report({"-o", capture, other, capture}), 2);
  EXPECT_EQ(ReadFile(capture), before);
  EXPECT_EQ(Report({"-o", dir + "/report_missing.html", other, dir + "/no_such_capture.pcap"}), 2);
  EXPECT_FALSE(std::ifstream(dir + "/report_missing.html").good());
  std::remove(capture.c_str());
  std::remove(other.c_str());
}

}  // namespace
}  // namespace wlandec_tool
