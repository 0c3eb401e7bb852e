// The HTML report: its time buckets, channels and signals gathered in
// batches and merged equal the same frames added one by one, in any order
// and at any split; the page is the same on 1 and on N threads; text from
// frames and file names cannot leave the element or attribute it is written
// into; the axes' ticks are ones people read; the inline script and style
// sheet are allowed by their own hashes; the tables' radio cells are the
// statistics' radio block of each access point and station.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "frame_facts.h"
#include "hex_fixture.h"
#include "report.h"
#include "report_svg.h"
#include "stats.h"

namespace wlandec::capture {
namespace {

using fixture::Hex;

// Writes 00:1b:63:00:group:last into mac, which must have room for six bytes. The tests use group
// 0xA0 for access points and 0x01 for stations, so the two kinds never share an address even when
// their last byte is equal.
void SetMac(uint8_t* mac, uint8_t group, uint8_t last) {
  const uint8_t m[6] = {0x00, 0x1B, 0x63, 0x00, group, last};
  std::memcpy(mac, m, 6);
}

// ---- frames for the merge properties ------------------------------------------------------------

struct Frame {
  // The two halves go together to ReportCollector::Add. The air half carries the capture channel,
  // the rate and the frame's bytes for the airtime.
  FrameSummary summary;
  FrameAir air;
};

// Frames of every kind the collector tells apart: each frame type, damaged
// and undecoded frames, retries and FCS errors, every event, beacons and
// probe responses of several access points (a mesh point among them) with
// and without a signal, channels from the capture header and from beacons,
// rates and none. first_second and spread_seconds set where they fall in
// time; jitter puts some out of order.
std::vector<Frame> MixedFrames(std::size_t count, uint64_t first_second, double spread_seconds, uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard, and the code takes remainders rather
  // than using the library's distributions, whose results differ between libraries. A seed
  // therefore gives the same frames everywhere. Adding, removing or moving a draw changes every
  // frame after it.
  std::mt19937 random(seed);
  std::vector<Frame> frames;
  for (std::size_t n = 0; n < count; ++n) {
    Frame f;
    FrameSummary& s = f.summary;
    s.number = n + 1;
    // Frames are spread evenly, and each 17th is pulled back by up to 0.99 % of the spread. With
    // 6000 frames one step is 1/6000 of the spread, so such a frame can land about 59 places
    // before its turn.
    const double at = spread_seconds * static_cast<double>(n) / static_cast<double>(count) +
                      (n % 17 == 0 ? -spread_seconds * 0.01 * static_cast<double>(random() % 100) / 100.0 : 0.0);
    // Frame 0 is one of those pulled back and can come out negative. It is held at 0, since
    // converting a negative double to an unsigned integer is undefined.
    const double whole = std::floor(std::max(0.0, at));
    // The latest spread starts 100000 s below the largest 64-bit second and runs 90000 s, so this
    // sum does not wrap. A new spread must keep that distance.
    s.seconds = first_second + static_cast<uint64_t>(whole);
    // The remainder keeps the nanoseconds below a full second whatever the floating-point product
    // comes to.
    s.nanoseconds = static_cast<uint32_t>((std::max(0.0, at) - whole) * 1e9) % 1000000000u;
    s.original = 40 + static_cast<uint32_t>(random() % 1400);
    s.damaged = n % 251 == 0;
    // Twelve equally likely kinds: three of them are beacons, 10 is a data frame with EAPOL, and
    // 11 takes the default branch and stays a plain data frame of type 2, subtype 0.
    const int kind = static_cast<int>(random() % 12);
    int type = 2;
    int subtype = 0;
    FrameFacts& x = s.facts;
    x.has_frame_control = true;
    uint8_t ap[6];
    uint8_t sta[6];
    // Seven access points, 0 to 6, against forty stations. Few access points mean that each gets
    // many signal samples and turns up in nearly every large batch, so merging has to join its
    // records.
    SetMac(ap, 0xA0, static_cast<uint8_t>(random() % 7));
    SetMac(sta, 0x01, static_cast<uint8_t>(random() % 40));
    x.has_ta = x.has_ra = x.has_bssid = true;
    // The access point is both transmitter and BSSID in each of these frames, whatever their kind.
    // The signal is therefore always one measured from the access point named by the BSSID.
    std::memcpy(x.bssid, ap, 6);
    std::memcpy(x.ta, ap, 6);
    std::memcpy(x.ra, sta, 6);
    switch (kind) {
      case 0:
      case 1:
      case 2:  // beacon, sometimes of a mesh point
        type = 0;
        subtype = mgmt::kBeacon;
        x.has_capability = true;
        // Access point 6 plays the mesh point: its beacons leave the ESS bit clear. Its probe
        // responses, in the next case, set the bit, so the same address is seen both ways.
        x.capability = ap[5] == 6 ? 0x0000 : kCapabilityEss;
        break;
      case 3:
        type = 0;
        subtype = mgmt::kProbeResponse;
        x.has_capability = true;
        x.capability = kCapabilityEss;
        break;
      case 4:
        type = 0;
        subtype = mgmt::kDeauthentication;
        break;
      case 5:
        type = 0;
        subtype = mgmt::kDisassociation;
        break;
      case 6:
        type = 0;
        subtype = mgmt::kAuthentication;
        break;
      case 7:
        type = 0;
        subtype = static_cast<int>(random() % 4);
        break;  // (re)association
      case 8:
        type = 1;
        subtype = 13;
        break;  // ACK
      case 9:
        type = 3;
        subtype = 0;
        break;  // DMG beacon
      case 10: x.eapol = true; break;
      default: break;
    }
    // The cast relies on FrameKind having the numeric values of the 802.11 type field, 0 to 3. The
    // same number goes into type_subtype_code below, so the two descriptions of the frame agree.
    x.kind = static_cast<FrameKind>(type);
    x.subtype = static_cast<uint8_t>(subtype);
    // The code holds 0x8000, the type and the subtype in its upper 16 bits. An ACK, type 1 and
    // subtype 13, gives 0x810D0000. Each 173rd frame gets 0, the undecoded case, while its facts
    // stay filled in.
    s.type_subtype_code =
        n % 173 == 0 ? 0 : (0x8000u | static_cast<uint32_t>(type << 8) | static_cast<uint32_t>(subtype)) << 16;
    s.retry = random() % 9 == 0 ? 1 : 0;
    // The retry is told twice, in the summary and in the frame control flags, and the two must
    // agree for the frame to be consistent.
    if (s.retry != 0) x.flags |= kFlagRetry;
    s.fcs_status = random() % 23 == 0 ? 1 : 0;
    // About one frame in five has no signal. signal_dbm is filled in all the same, so a collector
    // that ignored has_signal would count values it must not.
    s.has_signal = random() % 5 != 0;
    // Ordinary values lie between -30 and -89. Each 1009th frame is 500 lower, between -530 and
    // -589, far beyond what eight bits hold, so that merging is also tried with values off any
    // usual scale.
    s.signal_dbm = -30 - static_cast<int32_t>(random() % 60) - (n % 1009 == 0 ? 500 : 0);
    // Management frames announce channel 1, 6 or 11, fixed for each access point: number 4 gives 1
    // + (4 % 3) * 5 = 6. Other frames carry 0, meaning none was announced.
    s.ds_channel = type == 0 ? 1 + static_cast<int32_t>(ap[5] % 3) * 5 : 0;
    // A quarter of the frames name a capture channel, and it need not match the announced one. The
    // rest keep the default and can only be placed by what beacons say, which fills the
    // collector's unplaced list.
    if (random() % 4 == 0) f.air.capture_channel = random() % 2 == 0 ? 36 : 11;
    static const uint32_t kRates[] = {0, 2, 4, 11, 22, 12, 108};
    f.air.rate = kRates[random() % std::size(kRates)];
    // The original length is at least 40, so at least 20 bytes remain and the unsigned subtraction
    // cannot wrap.
    f.air.mpdu_bytes = s.original - 20;
    frames.push_back(f);
  }
  return frames;
}

// The reference for the merge tests: a single collector that sees each frame in turn, with neither
// Clear nor Merge involved.
ReportCollector OneByOne(const std::vector<Frame>& frames) {
  ReportCollector c;
  for (const Frame& f : frames) c.Add(f.summary, f.air);
  return c;
}

// Batches split at the given places, each gathered alone and merged in order.
ReportCollector Merged(const std::vector<Frame>& frames, const std::vector<std::size_t>& cuts) {
  // One batch collector is reused for all batches, so the comparison also fails if Clear leaves
  // something of the previous batch behind.
  ReportCollector all;
  ReportCollector part;
  std::size_t begin = 0;
  // Cuts must be ascending. Equal cuts, or a cut at 0, give an empty batch, which is merged like
  // the others. The end of the frames is added as the last cut, so with no cuts at all one batch
  // is merged into an empty collector.
  std::vector<std::size_t> ends = cuts;
  ends.push_back(frames.size());
  for (const std::size_t end : ends) {
    part.Clear();
    for (std::size_t i = begin; i < end && i < frames.size(); ++i) part.Add(frames[i].summary, frames[i].air);
    all.Merge(part);
    begin = end;
  }
  return all;
}

// Compares all that the collector exposes here: buckets, figures, channels, unplaced frames and
// signals. The ASSERT lines leave only this function, so the calling test goes on with its next
// split.
void ExpectSame(const ReportCollector& a, const ReportCollector& b, const std::string& what) {
  EXPECT_TRUE(a.buckets() == b.buckets())
      << what << ": buckets differ (level " << a.buckets().level() << " against " << b.buckets().level() << ", "
      << a.buckets().used() << " against " << b.buckets().used() << " used)";
  EXPECT_TRUE(a.figures() == b.figures()) << what << ": figures differ";
  // Each slot is compared, the unused ones too, so a count that a merge puts on a wrong channel
  // shows up on both.
  for (std::size_t c = 0; c < kChannelSlots; ++c)
    EXPECT_TRUE(a.channel(c) == b.channel(c)) << what << ": channel " << c << " differs";
  // In key order: merged in another order, they were first seen in another.
  auto by_key = [](std::vector<std::pair<UnplacedKey, ChannelUse>> v) {
    // The three parts of the key are compared in turn, so entries with different keys have one
    // definite order. The list was taken by value, which leaves the collector's own order as it
    // was.
    std::sort(v.begin(), v.end(), [](const auto& x, const auto& y) {
      return std::tie(x.first.first, x.first.second, x.first.own) <
             std::tie(y.first.first, y.first.second, y.first.own);
    });
    return v;
  };
  EXPECT_TRUE(by_key(a.unplaced()) == by_key(b.unplaced())) << what << ": frames without a capture channel differ";
  ASSERT_EQ(a.signals().size(), b.signals().size()) << what;
  ASSERT_EQ(a.signal_level(), b.signal_level()) << what;
  // The sizes are equal by now, so finding each access point of one side on the other is enough to
  // show that both hold the same set.
  for (const ApSignal& s : a.signals()) {
    const ApSignal* t = b.signal(s.bssid);
    ASSERT_NE(t, nullptr) << what;
    EXPECT_EQ(s.histogram, t->histogram) << what;
    // Each series is read at the collector's common level rather than at whatever level it is
    // kept. One level can serve both sides only because the levels were asserted equal above.
    EXPECT_EQ(s.series.At(a.signal_level()), t->series.At(a.signal_level())) << what << ": signal series differ";
  }
}

// The time range of one run of the merge tests: the second of the first frame and the length over
// which MixedFrames lays out the rest.
struct Spread {
  const char* desc;
  uint64_t first_second;
  double seconds;
};
class ReportMerge : public ::testing::TestWithParam<Spread> {};

// Gathers the same 6000 frames whole, in batches cut at many places and in reverse, and expects
// equal collectors. It then checks the buckets themselves, since two collectors could agree and
// both be wrong.
TEST_P(ReportMerge, SplitAnywhereAndMergedInOrderEqualsOneByOne) {
  const Spread& spread = GetParam();
  const std::vector<Frame> frames = MixedFrames(6000, spread.first_second, spread.seconds, 7);
  const ReportCollector whole = OneByOne(frames);
  std::mt19937 random(11);
  const std::vector<std::vector<std::size_t>> splits = [&] {
    // The edges first: no cut, a first batch of one frame, two near halves, and a last batch of
    // one frame.
    std::vector<std::vector<std::size_t>> s = {{}, {1}, {2999}, {5999}};
    std::vector<std::size_t> every_batch;
    // Cuts at 2048 and 4096, which leave batches of 2048, 2048 and 1904 frames.
    for (std::size_t at = 2048; at < frames.size(); at += 2048) every_batch.push_back(at);
    s.push_back(every_batch);
    std::vector<std::size_t> single;
    // 699 cuts make 699 batches of one frame and a last one of 5301. The merged collector starts
    // from a tiny time range and has to widen it again and again.
    for (std::size_t at = 1; at < 700; ++at) single.push_back(at);  // frames one at a time first
    s.push_back(single);
    for (int r = 0; r < 4; ++r) {
      std::vector<std::size_t> cuts;
      for (int k = 0; k < 12; ++k) cuts.push_back(random() % frames.size());
      // Merged needs ascending cuts: after a smaller one it would start again further back and
      // count frames twice. Repeated cuts are kept on purpose of the empty batches they make.
      std::sort(cuts.begin(), cuts.end());
      s.push_back(cuts);
    }
    return s;
  }();
  for (const std::vector<std::size_t>& cuts : splits)
    ExpectSame(whole, Merged(frames, cuts), std::string(spread.desc) + ", " + std::to_string(cuts.size()) + " cuts");
  // Frames in reverse: the same set, the same buckets.
  std::vector<Frame> reversed(frames.rbegin(), frames.rend());
  // Here the latest frames come first, so the buckets have to grow towards earlier times instead
  // of later ones.
  ExpectSame(whole, OneByOne(reversed), std::string(spread.desc) + ", reversed");

  // The buckets hold every frame, at the finest level at which they fit.
  const TimeBuckets& b = whole.buckets();
  // The sum must come to all 6000 frames, the damaged and undecoded ones included, so no rise of
  // the level may drop or double a count.
  uint64_t total = 0;
  for (std::size_t i = 0; i < b.used(); ++i) total += b.at(i).total();
  EXPECT_EQ(total, frames.size());
  EXPECT_LE(b.used(), TimeBuckets::kCount);
  // The used range is tight at both ends: its first and last buckets hold frames, though those
  // between may be empty.
  EXPECT_FALSE(b.at(0).empty());
  EXPECT_FALSE(b.at(b.used() - 1).empty());
  // A bucket at level L spans 2^L ns. If the level is above the finest, one level lower must not
  // have been enough: frames whose bucket numbers differ by kCount or more need at least kCount +
  // 1 buckets.
  if (b.level() > TimeBuckets::kFinestLevel) {
    const ReportTime earliest = whole.figures().first;
    const ReportTime latest = whole.figures().last;
    const unsigned finer = b.level() - 1;
    EXPECT_GE((latest >> finer) - (earliest >> finer), TimeBuckets::kCount) << "a finer level would have held them";
  }
  // first() is the number of the first used bucket counted from time 0, not from the first frame.
  // This fixed grid is what lets separately gathered batches line up when merged.
  EXPECT_EQ(b.first(), whole.figures().first >> b.level());
}

// The ranges run from one within a second to one of forty years. The last two starts exceed what
// signed 32-bit seconds hold, or nearly exhaust 64 bits; in nanoseconds the latter needs a time
// type wider than 64 bits.
INSTANTIATE_TEST_SUITE_P(Spreads, ReportMerge,
                         ::testing::Values(Spread{"half a second", 1700000000, 0.5}, Spread{"a second", 1700000000, 1},
                                           Spread{"an hour", 1700000000, 3600},
                                           Spread{"a week", 1700000000, 7 * 86400.0},
                                           Spread{"beyond 2038", 4102444800u, 86400},
                                           Spread{"from the epoch over decades", 0, 40 * 365.25 * 86400},
                                           Spread{"at the end of 64-bit seconds", UINT64_MAX - 100000, 90000}),
                         [](const ::testing::TestParamInfo<Spread>& param_info) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in a test name,
                           // so "half a second" becomes half_a_second. Descriptions must still
                           // differ after this replacement.
                           for (const char c : std::string(param_info.param.desc))
                             name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
                           return name;
                         });

TEST(ReportBuckets, FarApartFramesShareTheGridOfTheirSpan) {
  // Two frames 2^40 ns apart: the level rises until both fit in kCount
  // buckets, and each lands in its own bucket at either end.
  TimeBuckets b;
  const ReportTime t0 = TimeOf(1000, 0);
  const ReportTime t1 = t0 + (ReportTime{1} << 40);
  // The later time goes in first, so the second call has to extend the range backwards and raise
  // the level while moving the count already there.
  ++b.Slot(t1).frames[0];
  ++b.Slot(t0).frames[1];
  EXPECT_EQ(b.level(), 40u - 8u);  // 2^40 / 2^32 = 256 buckets apart, 2^31 would make 512
  // The times are exactly 256 buckets of 2^32 ns apart: 1000 s falls into bucket 232 and the other
  // into 488, which makes 257 used buckets with both ends counted.
  EXPECT_EQ(b.used(), (t1 >> b.level()) - (t0 >> b.level()) + 1);
  EXPECT_EQ(b.at(0).frames[1], 1u);
  EXPECT_EQ(b.at(b.used() - 1).frames[0], 1u);
  TimeBuckets empty;
  // An empty set has no time range. Merging it must not pull the range towards time 0 or change
  // the level.
  b.Merge(empty);
  EXPECT_EQ(b.used(), (t1 >> b.level()) - (t0 >> b.level()) + 1);
  TimeBuckets c;
  // The other direction: an empty set takes over the range and level of what is merged into it.
  c.Merge(b);
  EXPECT_TRUE(c == b);
  // Clear has to reset the level as well as the counts, or the next use would start on a grid that
  // is too coarse.
  b.Clear();
  EXPECT_TRUE(b == TimeBuckets{});
}

TEST(ReportSignal, MinimumLowerMedianMaximumAndSeriesMeans) {
  ReportCollector c;
  // Out of order, with one value twice, and an even number of samples so that the choice between
  // the two middle ones matters.
  const int32_t dbm[] = {-70, -40, -55, -55, -80, -62};
  for (std::size_t i = 0; i < std::size(dbm); ++i) {
    FrameSummary s;
    // One sample a second, so the series has a time range to spread over and does not collapse
    // into a single moment.
    s.seconds = 100 + i;
    s.original = 100;
    s.has_signal = true;
    s.signal_dbm = dbm[i];
    s.type_subtype_code = (0x8000u | mgmt::kBeacon) << 16;
    s.facts.has_frame_control = true;
    s.facts.has_bssid = s.facts.has_ta = true;
    SetMac(s.facts.bssid, 0xA0, 1);
    SetMac(s.facts.ta, 0xA0, 1);
    c.Add(s, FrameAir{});
  }
  uint8_t bssid[6];
  SetMac(bssid, 0xA0, 1);
  const ApSignal* s = c.signal(bssid);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->min(), -80);
  EXPECT_EQ(s->max(), -40);
  EXPECT_EQ(s->median(), -62);  // -80 -70 -62 | -55 -55 -40: the lower of the middle two
  EXPECT_EQ(s->samples(), 6u);
  // The series is checked by its totals only, which hold however the samples fall into points.
  // Sums and counts are kept apart, so the mean, here -362 / 6 = -60.3, is rounded only when it is
  // shown.
  int64_t sum = 0;
  uint64_t count = 0;
  for (const SignalPoint& p : s->series.At(c.signal_level())) {
    sum += p.sum;
    count += p.count;
  }
  EXPECT_EQ(sum, -362);
  EXPECT_EQ(count, 6u);
}

// ---- airtime ----------------------------------------------------------------------------------

struct AirtimeCase {
  uint32_t bytes;
  uint32_t rate;  // 500 kbit/s units
  uint64_t ns;
};
class Airtime : public ::testing::TestWithParam<AirtimeCase> {};
// The data part is bytes * 8 bits at rate * 500 kbit/s, which is bytes * 16000 / rate in
// nanoseconds. For 100 bytes at rate 2 that is 800000, and the preamble is added to it.
TEST_P(Airtime, BitsOverRateBehindThePreamble) {
  EXPECT_EQ(AirtimeNanoseconds(GetParam().bytes, GetParam().rate), GetParam().ns);
}
// Fractions are cut off: 14 * 16000 / 12 = 18666.7 gives 18666. Rate 12 takes the short OFDM
// preamble although the higher rate 22 takes the long one, so the choice cannot be a plain
// threshold. Without a rate the result is 0, not the preamble alone.
INSTANTIATE_TEST_SUITE_P(Rates, Airtime,
                         ::testing::Values(AirtimeCase{100, 2, 192000 + 800000},    // 1 Mb/s, long preamble
                                           AirtimeCase{100, 22, 192000 + 72727},    // 11 Mb/s
                                           AirtimeCase{1500, 108, 20000 + 222222},  // 54 Mb/s OFDM
                                           AirtimeCase{14, 12, 20000 + 18666},      // an ACK at 6 Mb/s
                                           AirtimeCase{1500, 0, 0}));               // no rate: no estimate

// ---- escaping ---------------------------------------------------------------------------------

struct EscapeCase {
  // The input is given in hex so that it can hold NUL bytes and broken UTF-8. The expected text
  // needs neither and can be an ordinary string.
  const char* desc;
  const char* hex;
  const char* text;
};
class HtmlText : public ::testing::TestWithParam<EscapeCase> {};
// AppendHtmlText adds to what the string already holds, so it starts empty here and the whole
// result is compared.
TEST_P(HtmlText, MarkupCharactersAsReferencesOtherBytesAsHex) {
  const std::vector<uint8_t> bytes = Hex(GetParam().hex);
  std::string out;
  AppendHtmlText(&out, bytes.data(), bytes.size());
  EXPECT_EQ(out, GetParam().text);
}
// Besides markup the cases cover bytes that cannot stand as text: controls, an overlong NUL (c0
// 80), a surrogate (ed a0 80) and a three-byte sequence missing its last byte. Each such byte
// becomes \xNN on its own. A backslash in the input is doubled, so the text \xFF and the byte 0xFF
// stay distinguishable.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlText,
    ::testing::Values(
        // <script>alert(1)</script>
        EscapeCase{"script", "3c7363726970743e616c6572742831293c2f7363726970743e",
                   "&lt;script&gt;alert(1)&lt;/script&gt;"},
        // "><img src=x onerror=alert(1)>
        EscapeCase{"attribute_break", "223e3c696d67207372633d78206f6e6572726f723d616c6572742831293e",
                   "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
        EscapeCase{"single_quote_and_ampersand", "27262374", "&#39;&amp;#t"},   // '&#t
        EscapeCase{"svg_end", "3c2f7376673e", "&lt;/svg&gt;"},                  // </svg>
        EscapeCase{"javascript_url", "6a6176617363726970743a", "javascript:"},  // plain text, harmless as text
        EscapeCase{"nul_inside", "61006200", "a\\x00b\\x00"},
        EscapeCase{"controls", "1b5b316d0a09", "\\x1B[1m\\x0A\\x09"},
        EscapeCase{"invalid_utf8", "ff fe c0 80", "\\xFF\\xFE\\xC0\\x80"},
        EscapeCase{"surrogate", "eda080", "\\xED\\xA0\\x80"}, EscapeCase{"cut_sequence", "63616fe282", "cao\\xE2\\x82"},
        EscapeCase{"utf8_as_itself", "636166c3a920e29c93", "caf\xC3\xA9 \xE2\x9C\x93"},
        // the text \xFF, apart from the byte 0xFF
        EscapeCase{"backslash_text_apart_from_its_byte", "5c784646", "\\\\xFF"}),
    [](const ::testing::TestParamInfo<EscapeCase>& param_info) { return std::string(param_info.param.desc); });

// Every tag of a page and every attribute in it, by name: what a page of
// hostile texts must not gain.
struct Markup {
  // Multisets keep repeats, so a test can require exactly one script element rather than merely
  // its presence. ok turns false at the first malformed place, and what was gathered up to there
  // is then incomplete.
  std::multiset<std::string> tags;
  std::multiset<std::string> attributes;
  bool ok = true;
};
// Not a general HTML parser: it accepts only the strict form the page is written in, with names
// followed by double-quoted values and no stray '<'. Anything else is reported as malformed, so
// text that escapes its place shows up either as a new name or as a failed scan.
Markup ScanMarkup(const std::string& page) {
  Markup m;
  std::size_t i = 0;
  // The '!' lets the doctype pass as a tag of its own instead of as a '<' that opens nothing.
  auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '!'; };
  while ((i = page.find('<', i)) != std::string::npos) {
    std::size_t j = i + 1;
    if (j < page.size() && page[j] == '/') ++j;
    const std::size_t name_start = j;
    while (j < page.size() && name_char(page[j])) ++j;
    const std::string tag = page.substr(name_start, j - name_start);
    if (tag.empty()) {
      m.ok = false;  // a '<' that opens nothing: never written
      return m;
    }
    // Takes the first '>' even if it lies inside a quoted value. Such a value would then close
    // beyond the end of the tag, which the check below reports, so a raw '>' in a value is a
    // failure too.
    const std::size_t end = page.find('>', j);
    if (end == std::string::npos) {
      m.ok = false;
      return m;
    }
    // Only opening tags are counted, so an element with an end tag counts once.
    if (page[i + 1] != '/') m.tags.insert(tag);
    // Attributes: name="value" pairs; values hold no quote of their own.
    std::size_t k = j;
    // A raw quote inside a value would end it early, and the rest of the text would be read here
    // as further attribute names. That is how an injected onerror becomes visible to the test.
    while (k < end) {
      while (k < end && (page[k] == ' ' || page[k] == '/')) ++k;
      const std::size_t a = k;
      while (k < end && page[k] != '=' && page[k] != ' ' && page[k] != '>') ++k;
      if (k > a) m.attributes.insert(page.substr(a, k - a));
      if (k < end && page[k] == '=') {
        ++k;
        // If the '=' is the last character of the tag, this looks at the '>' itself and fails, as
        // an unquoted value does.
        if (page[k] != '"') {
          m.ok = false;
          return m;
        }
        const std::size_t close = page.find('"', k + 1);
        if (close == std::string::npos || close > end) {
          m.ok = false;
          return m;
        }
        k = close + 1;
      }
    }
    // Noted before i moves past the tag. Only an opening script or style has a body to skip, since
    // its code may hold '<' freely. The text of title, table and SVG elements is scanned, so
    // markup let through there is counted.
    const bool closing = page[i + 1] == '/';
    i = end + 1;
    // The script and style bodies are the page's own constants.
    if (!closing && (tag == "script" || tag == "style")) i = page.find("</" + tag + ">", i);
  }
  return m;
}

// Each text tries another way out: a new element, a double- or single-quoted attribute, the end of
// an SVG, title or style element, a script URL. The last holds ready-made references, whose
// ampersands need escaping again.
const char* const kHostile[] = {
    "<script>document.title='owned'</script>",
    "\"><img src=x onerror=alert(1)>",
    "'><svg onload=alert(1)>",
    "</svg><script>alert(2)</script>",
    "javascript:alert(3)",
    "</title></style></textarea><b>",
    "&lt;entity&amp;",
};

TEST(ReportPage, HostileSsidsAndFileNamesStayText) {
  // Beacons of access points whose SSIDs try to break out of their
  // element, and of one with a NUL and invalid UTF-8; a file name that does
  // the same.
  StatsCollector stats;
  stats.UseManufacturers(nullptr);
  ReportCollector report;
  std::vector<std::string> ssids(std::begin(kHostile), std::end(kHostile));
  // The length is given because the constructor from a plain C string would stop at the NUL.
  ssids.push_back(std::string("nul\0inside\xFF\xC0", 13));
  for (std::size_t i = 0; i < ssids.size(); ++i) {
    FrameSummary s;
    s.seconds = 1700000000 + i;
    s.original = 120;
    s.has_signal = true;
    s.signal_dbm = -40 - static_cast<int32_t>(i);
    s.type_subtype_code = (0x8000u | mgmt::kBeacon) << 16;
    std::memcpy(s.ssid, ssids[i].data(), std::min(ssids[i].size(), sizeof s.ssid - 1));
    FrameFacts& x = s.facts;
    x.has_frame_control = true;
    x.kind = FrameKind::kManagement;
    x.subtype = mgmt::kBeacon;
    x.has_bssid = x.has_ta = x.has_ra = true;
    // Each SSID gets an access point of its own, so none replaces another and all of them have a
    // row in the table.
    SetMac(x.bssid, 0xA0, static_cast<uint8_t>(i));
    SetMac(x.ta, 0xA0, static_cast<uint8_t>(i));
    std::memset(x.ra, 0xFF, 6);
    x.has_capability = true;
    x.capability = kCapabilityEss;
    x.has_ssid = true;
    x.ssid_length = static_cast<uint8_t>(ssids[i].size());
    std::memcpy(x.ssid, ssids[i].data(), ssids[i].size());
    // Both collectors must see each frame: WriteReport takes the tables' statistics from one and
    // the time and signal data from the other.
    stats.Add(s);
    report.Add(s, FrameAir{});
  }
  ReportFile file;
  file.name = std::string("</title><script>alert(4)</script>\xFF.pcap");
  file.linktypes = {{105, "IEEE802_11"}};
  file.figures = report.figures();
  std::string page;
  WriteReport(&page, {file}, stats, report);

  const Markup m = ScanMarkup(page);
  // A hard stop, because the counts below mean nothing for a scan that was broken off.
  ASSERT_TRUE(m.ok) << "a '<' or a quote out of place";
  EXPECT_EQ(m.tags.count("script"), 1u);
  EXPECT_EQ(m.tags.count("style"), 1u);
  // Elements the page itself never uses, so a single one must come from a hostile text. svg is
  // left out; the injected one would be caught below by its onload attribute.
  for (const char* absent : {"img", "b", "textarea", "iframe", "object", "embed", "a", "form", "input", "base", "link"})
    EXPECT_EQ(m.tags.count(absent), 0u) << absent;
  for (const std::string& a : m.attributes) {
    // rfind from position 0 matches only at the start, so this asks whether the name begins with
    // "on" without searching the rest of it.
    EXPECT_NE(a.rfind("on", 0), 0u) << "event handler attribute " << a;
    EXPECT_NE(a, "href");
    EXPECT_NE(a, "src");
    // The policy's hash covers the style element, not style attributes, so browsers would drop
    // these anyway.
    EXPECT_NE(a, "style");
  }
  // Each SSID's text, escaped, in the access point table.
  EXPECT_NE(page.find("&lt;script&gt;document.title=&#39;owned&#39;&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  EXPECT_NE(page.find("nul\\x00inside\\xFF\\xC0"), std::string::npos);
  // The file name reaches the title, where an unescaped end tag would close the element and let
  // the script follow as markup.
  EXPECT_NE(page.find("<title>wlandec report: &lt;/title&gt;&lt;script&gt;alert(4)&lt;/script&gt;\\xFF.pcap</title>"),
            std::string::npos);
}

// The encryption breakdown counts the access points by the label of their
// last beacon, in the labels' order, those that announced none last.
TEST(ReportPage, EncryptionBreakdownCountsAccessPointsByLabel) {
  StatsCollector stats;
  stats.UseManufacturers(nullptr);
  ReportCollector report;
  // Access points 0 to 3 get the first four labels, and the fifth goes to access point 0 again,
  // which changes from OWE to WPA2-Personal. That leaves three with WPA2-Personal and one with
  // OWE.
  const SecurityLabel labels[] = {SecurityLabel::kOwe, SecurityLabel::kWpa2Personal, SecurityLabel::kWpa2Personal,
                                  SecurityLabel::kOwe, SecurityLabel::kWpa2Personal};
  for (std::size_t i = 0; i < 5; ++i) {
    FrameSummary s;
    s.seconds = 1700000000 + i;
    s.original = 120;
    s.type_subtype_code = (0x8000u | mgmt::kBeacon) << 16;
    FrameFacts& x = s.facts;
    x.has_frame_control = true;
    x.kind = FrameKind::kManagement;
    x.subtype = mgmt::kBeacon;
    x.has_bssid = x.has_ta = x.has_ra = true;
    // The fifth beacon is the first access point's: its label wins.
    SetMac(x.bssid, 0xA0, static_cast<uint8_t>(i == 4 ? 0 : i));
    SetMac(x.ta, 0xA0, static_cast<uint8_t>(i == 4 ? 0 : i));
    std::memset(x.ra, 0xFF, 6);
    x.has_capability = true;
    x.capability = kCapabilityEss;
    x.has_security = true;
    x.security = SecurityFacts{};
    x.security.label = labels[i];
    stats.Add(s);
    report.Add(s, FrameAir{});
  }
  // A fifth access point named by a data frame only.
  FrameSummary d;
  d.original = 60;
  // Type 2, subtype 0 gives 0x82000000. The frame brings neither capability nor security facts, so
  // access point 9 is counted under "none announced".
  d.type_subtype_code = (0x8000u | 0x200u) << 16;
  d.facts.has_frame_control = true;
  d.facts.kind = FrameKind::kData;
  d.facts.has_bssid = d.facts.has_ta = d.facts.has_ra = true;
  SetMac(d.facts.bssid, 0xA0, 9);
  SetMac(d.facts.ta, 0xA0, 9);
  SetMac(d.facts.ra, 0xB0, 1);
  stats.Add(d);
  report.Add(d, FrameAir{});
  std::string page;
  WriteReport(&page, {}, stats, report);
  const std::size_t at = page.find("<table id=\"encryption-table\">");
  ASSERT_NE(at, std::string::npos);
  // Cut down to this one table, so that rows of another cannot satisfy the check and a failure
  // prints only what matters.
  const std::string table = page.substr(at, page.find("</table>", at) - at);
  // The whole body is compared, so an extra row or one with a zero count fails as well.
  // WPA2-Personal comes first although OWE was seen first, which shows that the order is that of
  // the labels and not of arrival.
  EXPECT_NE(table.find("<tbody><tr><td>WPA2-Personal</td><td class=\"n\" data-v=\"3\">3</td></tr><tr><td>OWE</td>"
                       "<td class=\"n\" data-v=\"1\">1</td></tr><tr><td>none announced</td><td class=\"n\" "
                       "data-v=\"1\">1</td></tr></tbody>"),
            std::string::npos)
      << table;
}

// ---- the radio columns of the tables ----------------------------------------------------------

// A management frame from ta to ra in the BSS of bssid (00:1b:63:00:a0:NN for
// the access point, 00:1b:63:00:01:NN for a station, 0xFF broadcast), with
// the capture header's and the elements' radio facts left for the caller.
FrameSummary Management(int subtype, uint8_t ta, uint8_t ra, uint8_t bssid, uint64_t second) {
  // The quarter of a second set here reappears in the expected "Last seen" cell, 22:13:23.250.
  FrameSummary s;
  s.seconds = second;
  s.nanoseconds = 250000000;
  s.original = 120;
  s.type_subtype_code = (0x8000u | static_cast<uint32_t>(subtype)) << 16;
  FrameFacts& x = s.facts;
  x.has_frame_control = true;
  x.kind = FrameKind::kManagement;
  x.subtype = static_cast<uint8_t>(subtype);
  x.has_bssid = x.has_ta = x.has_ra = true;
  if (bssid == 0xFF)
    std::memset(x.bssid, 0xFF, 6);
  else
    SetMac(x.bssid, 0xA0, bssid);
  // An address belongs to the access point when its number equals the BSSID's, and otherwise to a
  // station. An association request with ta 7, ra 1 and bssid 1 goes from station 01:07 to access
  // point a0:01, so a station must not share its access point's number.
  SetMac(x.ta, ta == bssid ? 0xA0 : 0x01, ta);
  if (ra == 0xFF)
    std::memset(x.ra, 0xFF, 6);
  else
    SetMac(x.ra, ra == bssid ? 0xA0 : 0x01, ra);
  if (subtype == mgmt::kBeacon) {
    x.has_capability = true;
    x.capability = kCapabilityEss;
  }
  return s;
}

// The signal stands in the summary itself and in its radio facts, and both are set so that the two
// collectors see the same value. ReportSignal above gets by with the summary's alone, as only the
// report's collector is used there.
void WithSignal(FrameSummary* s, int8_t dbm) {
  s->has_signal = s->radio.has_signal = true;
  s->signal_dbm = s->radio.signal_dbm = dbm;
}

// The cells of the row of table_id whose cell of class "mac" is address,
// by the text of their column's header.
std::vector<std::pair<std::string, std::string>> RowCells(const std::string& page, const std::string& table_id,
                                                          const std::string& address) {
  // Finds cells by the column's header rather than by its position, so the tests outlast a
  // reordering of columns. The result is empty if the table or the address is missing.
  std::vector<std::pair<std::string, std::string>> cells;
  const std::size_t table = page.find("id=\"" + table_id + "\"");
  if (table == std::string::npos) return cells;
  const std::size_t body = page.find("<tbody>", table);
  std::vector<std::string> heads;
  for (std::size_t at = page.find("<th", table); at < body; at = page.find("<th", at + 1)) {
    // "<th" is also the beginning of "<thead", so the character after it decides whether this is a
    // header cell.
    if (page[at + 3] != '>' && page[at + 3] != ' ') continue;  // <thead>
    const std::size_t open = page.find('>', at) + 1;
    heads.push_back(page.substr(open, page.find("</th>", open) - open));
  }
  const std::size_t mac = page.find("<td class=\"mac\">" + address + "</td>", body);
  // An address may stand in several tables. A match beyond the end of this one belongs to another
  // and counts as not found.
  if (mac == std::string::npos || mac > page.find("</table>", table)) return cells;
  // Goes back from the address to the beginning of its row and steps over the four characters of
  // the tag, so the first cell is included wherever the address column stands.
  std::size_t at = page.rfind("<tr>", mac) + 4;
  const std::size_t end = page.find("</tr>", at);
  for (std::size_t h = 0; at < end && h < heads.size(); ++h) {
    // The cut includes the cell's own tags, so the tests compare the class and data-v along with
    // the text. Cells are matched to headers by order, which needs one cell for each column.
    const std::size_t close = page.find("</td>", at) + 5;
    cells.emplace_back(heads[h], page.substr(at, close - at));
    at = close;
  }
  return cells;
}

// A column that does not exist gives a text no cell can equal, so the failure message names the
// missing header.
std::string CellOf(const std::vector<std::pair<std::string, std::string>>& cells, const std::string& head) {
  for (const auto& c : cells)
    if (c.first == head) return c.second;
  return "(no column " + head + ")";
}

struct RadioCellCase {
  const char* desc;
  const char* table;
  const char* address;
  std::vector<std::pair<std::string, std::string>> cells;  // header, whole cell
};

// Access points: one on a captured channel 36 announcing 40, whose ten
// beacons' mean signal is -48.9; one that only announces channel 11 and has
// no signal; one whose beacons announce 6 twice and 1 twice (the lower of the
// tie). Stations: one whose association request says Wi-Fi 6 with one
// stream at 20 MHz (its action frames' capabilities count for nothing), one of
// no signal and no request.
class ReportRadio : public ::testing::TestWithParam<RadioCellCase> {
 public:
  // The page is built once, on the first call, and shared by all cases. They only read it, so
  // their order does not matter. Each expected value in the table below follows from the frames
  // added here.
  static std::string& Page() {
    static std::string page = [] {
      StatsCollector stats;
      stats.UseManufacturers(nullptr);
      ReportCollector report;
      auto add = [&](const FrameSummary& s) {
        stats.Add(s);
        report.Add(s, FrameAir{});
      };
      for (int i = 0; i < 10; ++i) {
        FrameSummary b = Management(mgmt::kBeacon, 1, 0xFF, 1, 1700000000 + static_cast<uint64_t>(i));
        // One beacon at -48 and nine at -49 sum to -489, which puts the mean between two whole
        // values and tests how it is rounded.
        WithSignal(&b, i == 0 ? -48 : -49);
        b.has_channel = b.radio.has_channel = b.radio.has_frequency = true;
        b.capture_frequency = 5180;
        b.radio.channel = 36;
        b.radio.frequency = 5180;
        // Differs from the captured channel 36 on purpose: the cell must show 36, the channel the
        // frame was received on.
        b.ds_channel = 40;
        b.facts.elements.read = b.facts.elements.has_ds_channel = true;
        b.facts.elements.ds_channel = 40;
        b.facts.elements.generation = 5;
        b.facts.elements.max_streams = 2;
        b.facts.elements.max_width = 80;
        add(b);
      }
      FrameSummary announced = Management(mgmt::kBeacon, 2, 0xFF, 2, 1700000000);
      // With no capture channel the announced one is the only source, and the band has to follow
      // from it.
      announced.ds_channel = 11;
      announced.facts.elements.read = announced.facts.elements.has_ds_channel = true;
      announced.facts.elements.ds_channel = 11;
      add(announced);
      // Two of each, with 6 first, so keeping the first of equal counts would give 6 instead of
      // the expected 1.
      for (const int channel : {6, 1, 6, 1}) {
        FrameSummary tie = Management(mgmt::kProbeResponse, 3, 0xFF, 3, 1700000001);
        tie.ds_channel = channel;
        tie.facts.elements.read = tie.facts.elements.has_ds_channel = true;
        tie.facts.elements.ds_channel = static_cast<uint8_t>(channel);
        add(tie);
      }
      FrameSummary request = Management(mgmt::kAssociationRequest, 7, 1, 1, 1700000005);
      WithSignal(&request, -60);
      request.facts.elements.read = true;
      request.facts.elements.generation = 6;
      request.facts.elements.max_streams = 1;
      request.facts.elements.max_width = 20;
      add(request);
      // Together with the request's -60 these give a minimum of -70, a median of -65 and a maximum
      // of -60, three different values that cannot be mistaken for each other.
      for (const int dbm : {-70, -65}) {
        FrameSummary action = Management(mgmt::kAction, 7, 1, 1, 1700000009);
        action.nanoseconds = 500000000;
        WithSignal(&action, static_cast<int8_t>(dbm));
        action.facts.elements.generation = 7;  // not a request: not the station's
        action.facts.elements.max_streams = 4;
        add(action);
      }
      // A probe request to everyone, so station 8 appears with no access point of its own, no
      // signal and no association request.
      add(Management(mgmt::kProbeRequest, 8, 0xFF, 0xFF, 1700000003));
      std::string out;
      WriteReport(&out, {}, stats, report);
      return out;
    }();
    return page;
  }
};

TEST_P(ReportRadio, CellsOfTheStatisticsRadioBlock) {
  const RadioCellCase& c = GetParam();
  const auto cells = RowCells(Page(), c.table, c.address);
  // Without this a missing row would be reported once for every column instead of once by its
  // address.
  ASSERT_FALSE(cells.empty()) << c.address << " not in " << c.table;
  // Only the listed columns are compared, so a case names just those it is about.
  for (const auto& [head, cell] : c.cells) EXPECT_EQ(CellOf(cells, head), cell) << c.desc << ": " << head;
}

// An empty numeric cell is muted and has no data-v. Text columns such as the generation show a
// plain dash cell instead, which the cases spell out.
const char* const kNone = "<td class=\"n muted\">-</td>";

// The times can be checked by hand: 1700000000 is 2023-11-14 22:13:20 UTC, so the last action
// frame, at 9.5 s after it, is seen at 22:13:29.500.
INSTANTIATE_TEST_SUITE_P(
    Tables, ReportRadio,
    ::testing::Values(RadioCellCase{"captured_channel_over_announced_and_mean_rounded",
                                    "ap-table",
                                    "00:1b:63:00:a0:01",
                                    {{"Channel", "<td class=\"n\" data-v=\"36\">36</td>"},
                                     {"Band", "<td>5 GHz</td>"},
                                     {"Generation", "<td>Wi-Fi 5</td>"},
                                     {"Width (MHz)", "<td class=\"n\" data-v=\"80\">80</td>"},
                                     {"Streams", "<td class=\"n\" data-v=\"2\">2</td>"},
                                     {"Beacons", "<td class=\"n\" data-v=\"10\">10</td>"},
                                     {"Signal min (dBm)", "<td class=\"n\" data-v=\"-49\">-49</td>"},
                                     {"Median", "<td class=\"n\" data-v=\"-49\">-49</td>"},
                                     {"Max", "<td class=\"n\" data-v=\"-48\">-48</td>"},
                                     // -489 / 10 = -48.9: -49, where truncation would say -48
                                     {"Mean", "<td class=\"n\" data-v=\"-49\">-49</td>"}}},
                      RadioCellCase{"announced_channel_only_and_no_signal",
                                    "ap-table",
                                    "00:1b:63:00:a0:02",
                                    {{"Channel", "<td class=\"n\" data-v=\"11\">11</td>"},
                                     {"Band", "<td>2.4 GHz</td>"},
                                     {"Generation", "<td>-</td>"},
                                     {"Width (MHz)", kNone},
                                     {"Streams", kNone},
                                     {"Signal min (dBm)", kNone},
                                     {"Median", kNone},
                                     {"Max", kNone},
                                     {"Mean", kNone}}},
                      RadioCellCase{"announced_tie_gives_the_lower_channel",
                                    "ap-table",
                                    "00:1b:63:00:a0:03",
                                    {{"Channel", "<td class=\"n\" data-v=\"1\">1</td>"}, {"Band", "<td>2.4 GHz</td>"}}},
                      RadioCellCase{"station_capabilities_from_its_association_request",
                                    "station-table",
                                    "00:1b:63:00:01:07",
                                    {{"Generation", "<td>Wi-Fi 6</td>"},
                                     {"Width (MHz)", "<td class=\"n\" data-v=\"20\">20</td>"},
                                     {"Streams", "<td class=\"n\" data-v=\"1\">1</td>"},
                                     {"Signal min (dBm)", "<td class=\"n\" data-v=\"-70\">-70</td>"},
                                     {"Median", "<td class=\"n\" data-v=\"-65\">-65</td>"},
                                     {"Max", "<td class=\"n\" data-v=\"-60\">-60</td>"},
                                     {"Last seen (UTC)", "<td>2023-11-14 22:13:29.500</td>"}}},
                      RadioCellCase{"station_of_no_signal_and_no_request",
                                    "station-table",
                                    "00:1b:63:00:01:08",
                                    {{"Generation", "<td>-</td>"},
                                     {"Width (MHz)", kNone},
                                     {"Streams", kNone},
                                     {"Signal min (dBm)", kNone},
                                     {"Median", kNone},
                                     {"Max", kNone},
                                     {"Last seen (UTC)", "<td>2023-11-14 22:13:23.250</td>"}}}),
    [](const ::testing::TestParamInfo<RadioCellCase>& param_info) { return std::string(param_info.param.desc); });

TEST(ReportPage, ContentSecurityPolicyAllowsExactlyItsOwnScriptAndStyle) {
  StatsCollector stats;
  ReportCollector report;
  std::string page;
  // No files and no frames: this also shows that a page is written from empty collectors.
  WriteReport(&page, {}, stats, report);
  // Returns the exact bytes between the tags, skipping the name and its two angle brackets.
  // Browsers hash the same bytes, line breaks included, and refuse the script or style if one
  // differs. The tags must be bare, as an attribute would keep them from being found.
  auto body = [&page](const std::string& tag) {
    const std::size_t open = page.find("<" + tag + ">");
    const std::size_t close = page.find("</" + tag + ">");
    EXPECT_NE(open, std::string::npos) << tag;
    EXPECT_NE(close, std::string::npos) << tag;
    return page.substr(open + tag.size() + 2, close - open - tag.size() - 2);
  };
  const std::size_t csp = page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"");
  ASSERT_NE(csp, std::string::npos);
  // Reads up to the first '>', so the policy text must not contain one.
  const std::string policy = page.substr(csp, page.find('>', csp) - csp);
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
  EXPECT_NE(policy.find("script-src 'sha256-" + Sha256Base64(body("script")) + "'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("style-src 'sha256-" + Sha256Base64(body("style")) + "'"), std::string::npos) << policy;
  // Rules out all the keywords that would loosen the policy, such as unsafe-inline and
  // unsafe-eval, without listing them.
  EXPECT_EQ(policy.find("unsafe"), std::string::npos);
  // Before anything the policy must govern.
  EXPECT_LT(csp, page.find("<style>"));
  // The page must load and name nothing from outside. An xmlns attribute with the SVG namespace
  // would fail here too, and inline SVG does not need one.
  EXPECT_EQ(page.find("http:"), std::string::npos);
  EXPECT_EQ(page.find("https:"), std::string::npos);
}

struct DigestCase {
  std::string text;
  const char* base64;
};
class Sha256 : public ::testing::TestWithParam<DigestCase> {};
// SHA-256 adds one byte and an eight-byte length and fills up to 64. A text of 55 bytes just fits
// one block, 56 spill into a second, and 64 leave a block of padding alone. The million bytes test
// many blocks in a row.
TEST_P(Sha256, DigestInBase64) { EXPECT_EQ(Sha256Base64(GetParam().text), GetParam().base64); }
INSTANTIATE_TEST_SUITE_P(
    Vectors, Sha256,
    ::testing::Values(DigestCase{"", "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU="},
                      DigestCase{"abc", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
                      DigestCase{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                                 "JI1qYdIGOLjlwCaTDD5gOaM85Flk/yFn9uzt1BnbBsE="},
                      // The padding's edges: 55, 56 and 64 bytes.
                      DigestCase{std::string(55, 'x'), "1eKFaDzU78AtAhpcYgFGlJWJAQBdb3HongmJ+sd+QHI="},
                      DigestCase{std::string(56, 'x'), "BMJiYTcO51QVSdFt7jIMcj4/0UZx5moJmv4KN3wWiI4="},
                      DigestCase{std::string(64, 'x'), "fOEAlx9k5wAej+WlGXPs3+HO1Cvv5+6NX9YhlQa1OTw="},
                      DigestCase{std::string(1000000, 'a'), "zcduXJkU+5KBocfihNc+Z/GAmkiklyAOBG05zMcRLNA="}));

// ---- axes -------------------------------------------------------------------------------------

std::vector<std::string> Labels(const std::vector<Tick>& ticks) {
  std::vector<std::string> out;
  for (const Tick& t : ticks) out.push_back(t.label);
  return out;
}

struct TimeAxisCase {
  const char* desc;
  // In seconds, whatever unit the labels are in.
  double span;
  const char* unit;
  std::vector<std::string> labels;
};
class TimeAxis : public ::testing::TestWithParam<TimeAxisCase> {};
TEST_P(TimeAxis, StepsPeopleCountInLabelledInTheirUnit) {
  // Six is the most ticks allowed, so the step is the finest familiar one that stays within it.
  const TimeScale scale = TimeTicks(GetParam().span, 6);
  EXPECT_STREQ(scale.unit, GetParam().unit);
  EXPECT_EQ(Labels(scale.ticks), GetParam().labels);
  // From 0, a step apart, the last within the span and the next beyond it.
  ASSERT_GE(scale.ticks.size(), 2u);
  EXPECT_EQ(scale.ticks.front().at, 0);
  // The margin allows for rounding, as when five steps of 0.2 ms come out slightly above a span of
  // 1 ms.
  EXPECT_LE(scale.ticks.back().at, GetParam().span * (1 + 1e-9));
  EXPECT_GT(scale.ticks.back().at + scale.step_seconds, GetParam().span);
  for (std::size_t i = 1; i < scale.ticks.size(); ++i)
    EXPECT_NEAR(scale.ticks[i].at - scale.ticks[i - 1].at, scale.step_seconds, scale.step_seconds * 1e-9);
}
// An hour at steps of 10 minutes would need seven ticks, so it gets 15 and five ticks. A month
// gets weeks, and 208 days get 60-day steps, since 30 would again make seven. The digits after the
// point follow the step, so the labels of one axis look alike.
INSTANTIATE_TEST_SUITE_P(
    Spans, TimeAxis,
    ::testing::Values(TimeAxisCase{"millisecond", 1e-3, "ms", {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
                      TimeAxisCase{"second", 1, "ms", {"0", "200", "400", "600", "800", "1000"}},
                      TimeAxisCase{"seven_seconds", 7, "s", {"0", "2", "4", "6"}},
                      TimeAxisCase{"minute", 60, "s", {"0", "15", "30", "45", "60"}},
                      TimeAxisCase{"hour", 3600, "min", {"0", "15", "30", "45", "60"}},
                      TimeAxisCase{"ninety_minutes", 5400, "min", {"0", "30", "60", "90"}},
                      TimeAxisCase{"day", 86400, "h", {"0", "6", "12", "18", "24"}},
                      TimeAxisCase{"week", 7 * 86400.0, "d", {"0", "2", "4", "6"}},
                      TimeAxisCase{"month", 30 * 86400.0, "d", {"0", "7", "14", "21", "28"}},
                      TimeAxisCase{"half_a_year", 208 * 86400.0, "d", {"0", "60", "120", "180"}},
                      TimeAxisCase{"ten_years", 10 * 365.25 * 86400, "years", {"0", "2", "4", "6", "8", "10"}}),
    [](const ::testing::TestParamInfo<TimeAxisCase>& param_info) { return std::string(param_info.param.desc); });

TEST(TimeAxisSweep, TwoToSixShortDistinctLabelsForEverySpanFromAMillisecondToCenturies) {
  // Growing by 7 % at a time takes about 460 spans over the whole range, close enough together to
  // meet each step and unit near its limits.
  for (double span = 1e-3; span < 1000 * 365.25 * 86400; span *= 1.07) {
    const TimeScale scale = TimeTicks(span, 6);
    ASSERT_GE(scale.ticks.size(), 2u) << span;
    ASSERT_LE(scale.ticks.size(), 6u) << span;
    std::set<std::string> labels;
    for (const Tick& t : scale.ticks) {
      EXPECT_LE(t.label.size(), 6u) << span << ": " << t.label;
      labels.insert(t.label);
    }
    // The set drops repeats, so equal sizes mean that no two ticks were rounded to the same label.
    EXPECT_EQ(labels.size(), scale.ticks.size()) << span;
  }
}

struct ValueAxisCase {
  double lo;
  double hi;
  std::vector<std::string> labels;
};
class ValueAxis : public ::testing::TestWithParam<ValueAxisCase> {};
// Unlike the time axis, this one must enclose the range: the first tick is at or below lo and the
// last at or above hi, still with no more than six ticks.
TEST_P(ValueAxis, CoveringTheRangeAtOneTwoOrFiveTimesAPowerOfTen) {
  const std::vector<Tick> ticks = ValueTicks(GetParam().lo, GetParam().hi, 6);
  EXPECT_EQ(Labels(ticks), GetParam().labels);
  ASSERT_GE(ticks.size(), 2u);
  EXPECT_LE(ticks.size(), 6u);
  EXPECT_LE(ticks.front().at, GetParam().lo);
  EXPECT_GE(ticks.back().at, GetParam().hi);
}
// For 0 to 47 a step of 10 gives six ticks up to 50, where 5 would need eleven. For -91.5 to -33 a
// step of 10 would need eight, so it is 20, from -100 to -20. An empty range still gets an axis,
// from 0 to 1.
INSTANTIATE_TEST_SUITE_P(Ranges, ValueAxis,
                         ::testing::Values(ValueAxisCase{0, 47, {"0", "10", "20", "30", "40", "50"}},
                                           ValueAxisCase{0, 1234, {"0", "500", "1000", "1500"}},
                                           ValueAxisCase{0, 12000, {"0", "5k", "10k", "15k"}},
                                           ValueAxisCase{0, 3.2e6, {"0", "1M", "2M", "3M", "4M"}},
                                           ValueAxisCase{0, 0.3, {"0.0", "0.1", "0.2", "0.3"}},
                                           ValueAxisCase{0, 0, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
                                           ValueAxisCase{
                                               0, 0.0042, {"0.000", "0.001", "0.002", "0.003", "0.004", "0.005"}},
                                           ValueAxisCase{-86, -76, {"-86", "-84", "-82", "-80", "-78", "-76"}},
                                           ValueAxisCase{-91.5, -33, {"-100", "-80", "-60", "-40", "-20"}}));

TEST(ReportTexts, TimesAndDurations) {
  EXPECT_EQ(UtcText(TimeOf(0, 0)), "1970-01-01 00:00:00.000");
  EXPECT_EQ(UtcText(TimeOf(4102444800u, 250000000)), "2100-01-01 00:00:00.250");
  // Too far away for a calendar date, so the seconds are written as a number. It also shows that
  // TimeOf loses nothing at the largest second.
  EXPECT_EQ(UtcText(TimeOf(UINT64_MAX, 999999999)), "18446744073709551615.999 s after 1970");
  EXPECT_EQ(DurationText(TimeOf(0, 850000000)), "850 ms");
  EXPECT_EQ(DurationText(TimeOf(12, 500000000)), "12.5 s");
  EXPECT_EQ(DurationText(TimeOf(200, 0)), "3 min 20 s");
  // From a minute upwards two neighbouring units are shown: 7500 s is 2 * 3600 + 5 * 60.
  EXPECT_EQ(DurationText(TimeOf(7500, 0)), "2 h 5 min");
  EXPECT_EQ(DurationText(TimeOf(6 * 86400 + 4 * 3600, 0)), "6 d 4 h");
}

}  // namespace
}  // namespace wlandec::capture
