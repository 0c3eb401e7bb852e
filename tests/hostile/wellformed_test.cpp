// Well-formed output under hostile input: every corpus frame under several
// DecodeFlags, every fuzz regression input and worst-case frames through
// every export; each text parsed by libxml2 without recovery; the capacity
// bound and the cut marker of the size-aware exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "export_checks.h"
#include "hostile_inputs.h"
#include "test_support.h"
#include "xml_strict.h"

namespace wlandec::hostile {
namespace {

using wlandec_check::CheckCut;
using wlandec_check::CheckFrame;
using wlandec_check::CheckWellFormed;
using wlandec_check::FrameResult;
using wlandec_check::kCutLine;
using wlandec_check::kMinCapacity;

const uint8_t* Bytes(const Input& in) {
  static const uint8_t kNone[1] = {0};
  return in.frame.empty() ? kNone : in.frame.data();
}

// Every export on one input, every text through libxml2; the failures of at
// most a few inputs are printed in full.
class ExportRunner {
 public:
  void Run(const Input& in, std::size_t capacity) {
    FrameResult r;
    std::string failure = CheckFrame(in.flags, Bytes(in), static_cast<int32_t>(in.frame.size()), capacity, false, &r);
    if (failure.empty()) failure = Strict("WLAN_Decode", r.text);
    if (failure.empty() && r.uncut != r.text) failure = Strict("uncut", r.uncut);
    if (failure.empty() && !r.small_text.empty())
      failure = Strict("capacity " + std::to_string(capacity), r.small_text);
    ++runs_;
    if (!failure.empty() && ++failures_ <= 10)
      ADD_FAILURE() << in.name << " flags 0x" << std::hex << in.flags << std::dec << ", " << in.frame.size()
                    << " bytes: " << failure;
  }
  int runs() const { return runs_; }
  int failures() const { return failures_; }

 private:
  static std::string Strict(const std::string& which, const std::string& text) {
    const std::string e = ParseStrict(text);
    return e.empty() ? e : which + " text rejected by libxml2: " + e;
  }
  int runs_ = 0;
  int failures_ = 0;
};

// Capacities the size-aware exports get, in turn: just enough for an empty
// text, a few lines, a short frame, a long one.
constexpr std::size_t kCapacities[] = {kMinCapacity, 300, 1000, 2048, 4096, kMinCapacity - 1};

// ---------------------------------------------------------------------------
// The checks themselves: each rejects the fault it exists for.

struct BadText {
  const char* desc;
  const char* text;
};

void PrintTo(const BadText& t, std::ostream* os) { *os << t.desc; }

class CheckerRejects : public ::testing::TestWithParam<BadText> {};

TEST_P(CheckerRejects, MalformedText) {
  EXPECT_NE("", CheckWellFormed(GetParam().text));
  EXPECT_NE("", ParseStrict(GetParam().text)) << "libxml2 agrees";
}

INSTANTIATE_TEST_SUITE_P(Texts, CheckerRejects,
                         ::testing::Values(BadText{"unclosed", "<Message>\n<A>\n</Message>\n"},
                                           BadText{"crossed", "<Message>\n<A>\n<B>\n</A>\n</B>\n</Message>\n"},
                                           BadText{"raw_ampersand", "<Message>\n<A>x & y</A>\n</Message>\n"},
                                           BadText{"raw_less_than", "<Message>\n<A>x < y</A>\n</Message>\n"},
                                           BadText{"control_character", "<Message>\n<A>\x01</A>\n</Message>\n"},
                                           BadText{"invalid_utf8", "<Message>\n<A>\xC3</A>\n</Message>\n"},
                                           BadText{"blank_in_name", "<Message>\n<A B>1</A B>\n</Message>\n"},
                                           BadText{"two_roots", "<Message>\n</Message>\n<Message>\n</Message>\n"}),
                         [](const auto& p) { return std::string(p.param.desc); });

TEST(Checker, CutTooEarlyOrMissingIsRejected) {
  const std::string a = "<A>" + std::string(100, 'x') + "</A>\n";
  const std::string uncut = "<Message>\n" + a + "<B>" + std::string(100, 'y') + "</B>\n</Message>\n";
  const std::string cut_first = "<Message>\n" + std::string(kCutLine) + "</Message>\n";
  // Line A with the marker and "</Message>" needs 10 + 108 + 85 + 11 + 1.
  EXPECT_EQ("", CheckCut(cut_first, uncut, 214));
  EXPECT_NE("", CheckCut(cut_first, uncut, 215)) << "line A would have fit";
  EXPECT_EQ("", CheckCut("<Message>\n" + a + std::string(kCutLine) + "</Message>\n", uncut, 215));
  EXPECT_NE("", CheckCut(cut_first, uncut, uncut.size() + 1)) << "the uncut text fits";
  EXPECT_EQ("", CheckCut(uncut, uncut, uncut.size() + 1));
  EXPECT_NE("", CheckCut(uncut, uncut, uncut.size())) << "no room for the NUL";
  EXPECT_NE("", CheckCut("<Message>\n" + a + "</Message>\n", uncut, 215)) << "shortened without a marker";
}

// ---------------------------------------------------------------------------
// The capture corpus, one test per capture file so that CTest spreads them.

class CorpusFile : public ::testing::TestWithParam<std::string> {};

TEST_P(CorpusFile, EveryFrameUnderSeveralFlagsGivesWellFormedText) {
  std::vector<Input> frames;
  for (Input& in : CorpusFrames())
    if (in.name.compare(0, GetParam().size() + 1, GetParam() + "#") == 0) frames.push_back(std::move(in));
  const std::vector<Input> inputs = WithFlagVariants(frames);
  ExportRunner runner;
  std::size_t i = 0;
  for (const Input& in : inputs) runner.Run(in, kCapacities[i++ % std::size(kCapacities)]);
  EXPECT_EQ(0, runner.failures()) << "of " << runner.runs() << " decodes";
}

std::vector<std::string> CorpusFileNames() {
  std::vector<std::string> names;
  for (const Input& in : CorpusFrames()) {
    const std::string file = in.name.substr(0, in.name.find('#'));
    if (std::find(names.begin(), names.end(), file) == names.end()) names.push_back(file);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Captures, CorpusFile, ::testing::ValuesIn(CorpusFileNames()),
                         [](const auto& p) { return wlandec::test::TestNameOf(p.param); });

TEST(Corpus, HoldsTheCaptures) {
  // Guards the tests above against an empty or misplaced corpus folder.
  EXPECT_GE(CorpusFileNames().size(), 20u);
  EXPECT_GE(CorpusFrames().size(), 10000u);
}

TEST(Corpus, EveryPrefixOfTheFirstFramesOfEachCaptureGivesWellFormedText) {
  // Frames cut short at every byte: in the capture header, in frame
  // control, in the addresses, inside an element header.
  const std::vector<Input> inputs = Prefixes(CorpusFrames(), 3);
  ASSERT_GT(inputs.size(), 5000u);
  ExportRunner runner;
  std::size_t i = 0;
  for (const Input& in : inputs) runner.Run(in, kCapacities[i++ % std::size(kCapacities)]);
  EXPECT_EQ(0, runner.failures()) << "of " << runner.runs() << " decodes";
}

// ---------------------------------------------------------------------------
// Inputs the fuzzers once failed on or found slowest (fuzz/regressions, named
// after what they hold), at their own capacity and two others.

TEST(FuzzRegressions, EveryInputGivesWellFormedText) {
  const std::vector<Input> inputs = RegressionInputs();
  ExportRunner runner;
  for (const Input& in : inputs) {
    for (std::size_t capacity : {in.capacity, kMinCapacity, std::size_t{4096}}) runner.Run(in, capacity);
  }
  EXPECT_EQ(0, runner.failures()) << "of " << runner.runs() << " decodes";
}

// ---------------------------------------------------------------------------
// Worst-case frames: the working copy full of one element kind, behind every
// capture header kind, at capacities around every boundary of the cut.

class WorstCase : public ::testing::TestWithParam<Input> {};

TEST_P(WorstCase, TextIsWellFormedAndCutOnlyWhenItDoesNotFit) {
  const Input& in = GetParam();
  const auto length = static_cast<int32_t>(in.frame.size());
  ASSERT_EQ(WLANDEC_MAX_CAPTURED_LENGTH, length) << "the frame fills the working copy";
  FrameResult r;
  ASSERT_EQ("", CheckFrame(in.flags, Bytes(in), length, 4096, false, &r));
  ASSERT_EQ("", ParseStrict(r.uncut));
  ASSERT_EQ("", ParseStrict(r.text));
  ASSERT_EQ("", ParseStrict(r.small_text));

  const std::size_t u = r.uncut.size();
  // Around the smallest usable buffer, a few lines, the uncut text's own
  // size (cut) and one more byte (not cut), and the default capacity.
  const std::size_t capacities[] = {
      0, 1,     kMinCapacity - 1, kMinCapacity,         kMinCapacity + 1, kMinCapacity + 40, 1000, u - 1,
      u, u + 1, u + 100,          WLANDEC_TEXT_CAPACITY};
  for (std::size_t capacity : capacities) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    std::vector<char> buf(capacity + 1, '#');  // one guard byte past the capacity
    if (capacity > 0) buf[0] = '\0';
    int32_t text_length = -1;
    MessageInfo mi;
    std::memset(&mi, 0xEE, sizeof mi);
    ASSERT_EQ(1, GetMessageInfoAndXMLEx(in.flags, length, Bytes(in), &text_length, buf.data(),
                                        static_cast<int32_t>(capacity), &mi));
    EXPECT_EQ('#', buf[capacity]) << "written past the capacity";
    const std::string text = capacity > 0 ? std::string(buf.data()) : std::string();
    if (capacity > 0) {
      EXPECT_EQ(static_cast<std::size_t>(text_length), text.size());
    }
    EXPECT_EQ("", CheckCut(text, r.uncut, capacity));
    EXPECT_EQ(0, std::memcmp(&mi, &r.mi, sizeof mi)) << "records depend on the text capacity";
    if (capacity >= kMinCapacity) {
      EXPECT_EQ("", ParseStrict(text));
      EXPECT_EQ(u + 1 > capacity, text.find(kCutLine) != std::string::npos);
      EXPECT_EQ("</Message>\n", text.substr(text.size() - 11));
    } else {
      EXPECT_EQ("", text) << "a buffer too small for the empty Message group and the marker stays empty";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, WorstCase, ::testing::ValuesIn(WorstCaseFrames()),
                         [](const auto& p) { return wlandec::test::TestNameOf(p.param.name); });

TEST(Cut, TwentyKilobytesOfRatesGiveAbout480KilobytesOfUncutText) {
  const std::vector<uint8_t> frame = RatesBeacon();
  ASSERT_EQ(20480u, frame.size());
  FrameResult r;
  ASSERT_EQ("", CheckFrame(WLANDEC_KIND_NONE, frame.data(), 20480, 2000, false, &r));
  // 79 full elements of 255 rates plus a shorter last one, one line each.
  EXPECT_GT(r.uncut.size(), 450000u);
  EXPECT_LT(r.uncut.size(), 520000u);
  EXPECT_EQ("", ParseStrict(r.uncut));
  const std::vector<std::string> lines = test::Lines(r.uncut);
  // 36 bytes of header and fixed fields, 79 elements of 255 rates, one of 139.
  EXPECT_EQ(79 * 255 + 139,
            std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("<Rate>", 0) == 0; }));

  // The default buffer holds the first fifth of it, then the marker and the
  // closing lines of the elements open at the cut.
  ASSERT_LT(r.text.size(), static_cast<std::size_t>(WLANDEC_TEXT_CAPACITY));
  EXPECT_GT(r.text.size(), static_cast<std::size_t>(WLANDEC_TEXT_CAPACITY) - 200);
  EXPECT_EQ("", ParseStrict(r.text));
  const std::vector<std::string> tail = test::Lines(r.text.substr(r.text.find(kCutLine)));
  EXPECT_EQ((std::vector<std::string>{std::string(kCutLine.substr(0, kCutLine.size() - 1)), "</SupportedRates>",
                                      "</InformationElements>", "</Beacon_Frame>", "</Message>"}),
            tail);
  // The records still see the whole frame: 22 rates stored.
  EXPECT_EQ(22, r.mi.RateCount);
}

TEST(Cut, EveryCapacityAroundARealBeacon) {
  // The first beacon of the Nokia capture: SSID, rates, DS, TIM, ERP, ...
  Input beacon;
  for (const Input& in : CorpusFrames())
    if (in.name.rfind("wiki-nokia-join.pcap#", 0) == 0 && !in.frame.empty() && in.frame[0] == 0x80) {
      beacon = in;
      break;
    }
  ASSERT_FALSE(beacon.frame.empty());
  FrameResult r;
  ASSERT_EQ("", CheckFrame(beacon.flags, beacon.frame.data(), static_cast<int32_t>(beacon.frame.size()), 0, false, &r));
  ASSERT_GT(r.uncut.size(), 500u);
  for (std::size_t capacity = 0; capacity <= r.uncut.size() + 2; ++capacity) {
    std::vector<char> buf(capacity > 0 ? capacity : 1);
    if (capacity > 0) buf[0] = '\0';
    int32_t n = -1;
    WLAN_DecodeEx(beacon.flags, static_cast<int32_t>(beacon.frame.size()), beacon.frame.data(), &n,
                  capacity > 0 ? buf.data() : nullptr, static_cast<int32_t>(capacity));
    const std::string text = capacity > 0 ? std::string(buf.data()) : std::string();
    const std::string e = CheckCut(text, r.uncut, capacity);
    if (!e.empty()) {
      ADD_FAILURE() << "capacity " << capacity << ": " << e;
      break;
    }
  }
}

TEST(Cut, TextAlreadyInTheBufferCountsAgainstTheCapacity) {
  const std::vector<uint8_t> frame = RatesBeacon();
  for (std::size_t capacity : {kMinCapacity + 10, std::size_t{5000}}) {
    std::vector<char> buf(capacity, '\0');
    std::memcpy(buf.data(), "0123456789", 10);
    int32_t n = -1;
    WLAN_DecodeEx(WLANDEC_KIND_NONE, 20480, frame.data(), &n, buf.data(), static_cast<int32_t>(capacity));
    const std::string text(buf.data());
    ASSERT_EQ(0u, text.rfind("0123456789", 0));
    EXPECT_EQ(static_cast<std::size_t>(n), text.size());
    EXPECT_LT(text.size(), capacity);
    EXPECT_EQ("", CheckWellFormed(text.substr(10)));
    EXPECT_NE(std::string::npos, text.find(kCutLine));
  }
  // Already too full for the empty Message group: nothing is added.
  std::vector<char> full(kMinCapacity + 9, 'x');
  full.back() = '\0';
  int32_t n = -1;
  WLAN_DecodeEx(WLANDEC_KIND_NONE, 20480, frame.data(), &n, full.data(), static_cast<int32_t>(full.size()));
  EXPECT_EQ(full.size() - 1, static_cast<std::size_t>(n));
  EXPECT_EQ(std::string(full.size() - 1, 'x'), std::string(full.data()));
}

// ---------------------------------------------------------------------------
// SSIDs: every byte value and malformed UTF-8 reach the text escaped, and the
// records keep the raw bytes.

std::string Shown(uint8_t b) {
  if (b >= 0x20 && b <= 0x7E) return std::string(1, static_cast<char>(b));
  static constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("\\x") + kDigits[b >> 4] + kDigits[b & 0x0F];
}

TEST(Ssid, EveryByteValueIsShownAsAnXmlCharacterOrEscaped) {
  for (int v = 0; v < 256; ++v) {
    const auto b = static_cast<uint8_t>(v);
    SCOPED_TRACE("byte " + std::to_string(v));
    // "ab", the byte, "cd", the byte twice, "z": 8 bytes.
    const std::vector<uint8_t> ssid = {'a', 'b', b, 'c', 'd', b, b, 'z'};
    const std::vector<uint8_t> frame = ProbeRequestWithSsid(ssid);
    FrameResult r;
    ASSERT_EQ("", CheckFrame(WLANDEC_KIND_NONE, frame.data(), static_cast<int32_t>(frame.size()), 300, false, &r));
    ASSERT_EQ("", ParseStrict(r.text));
    // The value of the "SSID" line, read back as the host's parser reads it.
    const std::string value = test::Field(r.text, "SSID");
    const std::string expected = b == 0 ? "ab" : "ab" + Shown(b) + "cd" + Shown(b) + Shown(b) + "z";
    const std::vector<std::string> parsed = ElementTexts("<Message><v>" + value + "</v></Message>", "v");
    ASSERT_EQ(1u, parsed.size()) << value;
    EXPECT_EQ(expected, parsed[0]);
    EXPECT_EQ(0, std::memcmp(r.mi.Ssid, ssid.data(), ssid.size())) << "the record keeps the raw bytes";
    EXPECT_EQ(0, std::memcmp(r.ai.Ssid, ssid.data(), ssid.size()));
  }
}

struct Utf8Case {
  const char* desc;
  const char* hex;
  const char* shown;  // the SSID as the XML parser reads it
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.desc; }

class SsidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(SsidUtf8, WellFormedUtf8PassesAndEverythingElseIsEscaped) {
  const std::vector<uint8_t> ssid = test::Hex(GetParam().hex);
  const std::vector<uint8_t> frame = ProbeRequestWithSsid(ssid);
  FrameResult r;
  ASSERT_EQ("", CheckFrame(WLANDEC_KIND_NONE, frame.data(), static_cast<int32_t>(frame.size()), 250, false, &r));
  ASSERT_EQ("", ParseStrict(r.text));
  ASSERT_EQ("", ParseStrict(r.small_text));
  const std::string value = test::Field(r.text, "SSID");
  const std::vector<std::string> parsed = ElementTexts("<Message><v>" + value + "</v></Message>", "v");
  ASSERT_EQ(1u, parsed.size()) << value;
  EXPECT_EQ(GetParam().shown, parsed[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SsidUtf8,
    ::testing::Values(
        // e-acute, euro sign, U+1F600: well-formed, passed unchanged
        Utf8Case{"two_byte", "41 C3A9 42",
                 "A\xC3\xA9"
                 "B"},
        Utf8Case{"three_byte", "E282AC 31",
                 "\xE2\x82\xAC"
                 "1"},
        Utf8Case{"four_byte", "F09F9880", "\xF0\x9F\x98\x80"},
        Utf8Case{"last_code_point", "F48FBFBF", "\xF4\x8F\xBF\xBF"}, Utf8Case{"lone_lead_byte", "41 C3 42", "A\\xC3B"},
        Utf8Case{"lone_continuation", "80 BF", "\\x80\\xBF"}, Utf8Case{"overlong_nul", "C080", "\\xC0\\x80"},
        Utf8Case{"overlong_slash", "E080AF", "\\xE0\\x80\\xAF"}, Utf8Case{"surrogate", "EDA080", "\\xED\\xA0\\x80"},
        Utf8Case{"not_a_character_fffe", "EFBFBE", "\\xEF\\xBF\\xBE"},
        Utf8Case{"not_a_character_ffff", "EFBFBF", "\\xEF\\xBF\\xBF"},
        Utf8Case{"beyond_10ffff", "F4908080", "\\xF4\\x90\\x80\\x80"},
        Utf8Case{"lead_f5", "F5808080", "\\xF5\\x80\\x80\\x80"}, Utf8Case{"cut_at_the_end", "41 E282", "A\\xE2\\x82"},
        Utf8Case{"markup", "3C 2F 53 53 49 44 3E 26 23 78 30 3B", "</SSID>&#x0;"},
        Utf8Case{"control_and_del", "09 0A 0D 7F", "\\x09\\x0A\\x0D\\x7F"}),
    [](const auto& p) { return std::string(p.param.desc); });

}  // namespace
}  // namespace wlandec::hostile
