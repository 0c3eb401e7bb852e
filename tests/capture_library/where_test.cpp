// The --where filter on hand-made frames of every column kind: which of
// four frames each expression keeps, missing values as unknown, and the
// message (with its place) of each wrong expression.
#include "where.h"

#include "where_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace wlandec::capture {
namespace {

// One hand-made frame. TestColumns::Read casts the filter's untyped pointer back to this type, so
// with TestColumns each pointer given to Matches must point to a Frame. Absence is marked in three
// ways: a has_ flag for signal and ta, an empty string for ssid, and NaN for rate.
struct Frame {
  bool has_signal;
  int64_t signal;  // dBm
  uint64_t length;
  std::string ssid;  // empty: none
  uint8_t ta[6];
  bool has_ta;
  int64_t security;  // a code of kSecurity
  bool retry;
  int64_t time_ns;
  double rate;  // NaN: none
  // Has no absent state, unlike ssid: an empty string here is a present value of zero bytes, which
  // is why "data == ''" keeps frames 1, 2 and 3.
  std::string data;
};

// The codes match Frame::security. A wrong label's error message lists these labels in this order,
// so adding or moving one changes the expected texts in kErrorCases.
constexpr WhereLabel kSecurity[] = {
    {0, "open"}, {1, "WEP"}, {2, "WPA2-Personal"}, {3, "WPA3-Personal"}, {4, "WPA3-Transition"}, {5, "OWE"},
};

struct Entry {
  const char* name;
  WhereKind kind;
};
// An entry's index is its column id, and the switch in TestColumns::Read goes by that number.
// Moving an entry means moving its case too, or a column would read another one's field.
constexpr Entry kColumns[] = {
    {"signal", WhereKind::kInt}, {"length", WhereKind::kUint},   {"ssid", WhereKind::kText},
    {"ta", WhereKind::kMac},     {"security", WhereKind::kEnum}, {"retry", WhereKind::kBool},
    {"time", WhereKind::kTime},  {"rate", WhereKind::kFloat},    {"data", WhereKind::kBytes},
};

class TestColumns : public WhereColumns {
 public:
  // Names are compared exactly, case included. On an unknown name it returns false and leaves the
  // column untouched, which Compile reports as an unknown column.
  bool Find(std::string_view name, WhereColumn* column) const override {
    for (uint32_t i = 0; i < sizeof kColumns / sizeof kColumns[0]; ++i) {
      if (name != kColumns[i].name) continue;
      column->id = i;
      column->kind = kColumns[i].kind;
      // Set for each column whatever its kind; security is the one kEnum entry in the table.
      column->labels = kSecurity;
      column->label_count = sizeof kSecurity / sizeof kSecurity[0];
      return true;
    }
    return false;
  }
  // Returning false means the frame has no such value, so a comparison with it is unknown instead
  // of false. The member filled has to fit the column's kind: i for integers, enumerations and
  // times, u for unsigned integers and bools, f for floats, bytes with size for text, MAC
  // addresses and raw bytes.
  bool Read(uint32_t id, const void* frame, WhereValue* v) const override {
    const auto& f = *static_cast<const Frame*>(frame);
    switch (id) {
      case 0: v->i = f.signal; return f.has_signal;
      case 1: v->u = f.length; return true;
      // Text itself returns true even for an empty string, so the second half decides whether the
      // SSID counts as present.
      case 2: return Text(f.ssid, v) && !f.ssid.empty();
      case 3:
        v->bytes = f.ta;
        v->size = 6;
        return f.has_ta;
      case 4: v->i = f.security; return true;
      case 5: v->u = f.retry ? 1 : 0; return true;
      case 6: v->i = f.time_ns; return true;
      // Reported as present even when it is NaN. The filter has to take NaN as missing by itself:
      // with plain arithmetic "not rate > 5.5" would be true for frame 2, yet the float_missing
      // case expects "0001".
      case 7: v->f = f.rate; return true;
      case 8: return Text(f.data, v);
      default: return false;
    }
  }

 private:
  // Points into the string without copying it, so the frame must stay alive and unchanged while
  // the value is in use. The cast goes through void because static_cast cannot turn char pointers
  // into uint8_t pointers directly.
  static bool Text(const std::string& s, WhereValue* v) {
    v->bytes = static_cast<const uint8_t*>(static_cast<const void*>(s.data()));
    v->size = s.size();
    return true;
  }
};

const double kNone = std::nan("");

// Frame 0: a WPA2 beacon heard at -50 dBm; 1: a WPA3 one at -70 dBm with a
// 32-byte SSID; 2: an ACK without a transmitter, SSID or signal; 3: open,
// retried, -60 dBm, an SSID of bytes that are no text.
const std::vector<Frame>& Frames() {
  // Built once, on the first call, and const afterwards, so pointers to its elements stay valid
  // for the whole run. The threads of ManyThreadsTestOneProgram may call this together, since the
  // language guards the initialisation of a local static. Strings with raw bytes are given an
  // explicit length, which must be kept in step with the literal.
  static const std::vector<Frame> frames = {
      {true,
       -50,
       300,
       "home",
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x55},
       true,
       2,
       false,
       1700000000000000000,
       6.0,
       std::string("\x88\x8e\x01", 3)},
      {true,
       -70,
       1500,
       "abcdefghijklmnopqrstuvwxyz012345",
       {0x02, 0x00, 0x00, 0x00, 0x00, 0x01},
       true,
       3,
       false,
       1700000000500000000,
       54.0,
       ""},
      {false, 0, 14, "", {}, false, 0, false, 1700000001000000000, kNone, ""},
      {true,
       -60,
       0,
       std::string("a\"b\\\x01\xff", 6),
       {0x00, 0x11, 0x22, 0x33, 0x44, 0x56},
       true,
       0,
       true,
       1699999999000000000,
       1.5,
       ""},
  };
  return frames;
}

// Which frames the expression keeps, as "0110".
std::string Kept(const std::string& text) {
  static const TestColumns columns;
  WhereFilter filter;
  std::string error;
  // Returning the message in place of the pattern lets one helper serve both tables. A keep case
  // that fails to compile then shows its error as the actual value.
  if (!filter.Compile(text, columns, &error)) return error;
  std::string kept;
  for (const Frame& f : Frames()) kept += filter.Matches(&f) ? '1' : '0';
  return kept;
}

// The desc becomes part of the test's name, so it must be unique within the table and hold just
// letters, digits and underscores.
struct KeepCase {
  const char* desc;
  const char* expression;
  const char* kept;
};

// Logic is three-valued, and a frame is kept when the result is true, not when it is unknown.
// Frame 2 has no signal: "signal > 0 and length == 1" is unknown and false, which is false, so its
// negation keeps the frame. With "length == 14" it is unknown and true, which stays unknown even
// under not, so the frame is dropped. Precedence shows on frame 0: -50 > -55 alone keeps it, but
// with the parentheses its length of 300 must also exceed 1000.
const KeepCase kKeepCases[] = {
    {"signal_above", "signal > -60", "1000"},
    {"signal_at_least", "signal >= -60", "1001"},
    {"signal_below", "signal<-60", "0100"},
    {"signal_at_most", "signal <= -60", "0101"},
    {"signal_equal", "signal == -60", "0001"},
    {"signal_not_equal_leaves_out_missing", "signal != -60", "1100"},
    {"not_equal_leaves_out_missing", "not signal == -60", "1100"},
    {"exists", "exists signal", "1101"},
    {"not_exists", "not exists signal", "0010"},
    {"missing_or_true_is_true", "signal > 0 or length == 14", "0010"},
    {"missing_and_false_is_false_under_not", "not (signal > 0 and length == 1)", "1111"},
    {"missing_and_true_is_unknown_under_not", "not (signal > 0 and length == 14)", "1101"},
    {"hex_integer", "length == 0x5dc", "0100"},
    {"plus_sign", "length > +299", "1100"},
    {"uint_in", "length in {14, 300}", "1010"},
    {"uint_in_without_commas", "length in {14 300}", "1010"},
    {"text_equal", "ssid == \"home\"", "1000"},
    {"text_word", "ssid == home", "1000"},
    {"text_single_quotes", "ssid == 'home'", "1000"},
    {"text_32_bytes", "ssid == \"abcdefghijklmnopqrstuvwxyz012345\"", "0100"},
    {"text_escapes", "ssid == \"a\\\"b\\\\\\x01\\xFF\"", "0001"},
    {"text_contains", "ssid contains \"xyz\"", "0100"},
    {"text_contains_escape", "ssid contains '\\xff'", "0001"},
    {"text_missing_not_equal", "ssid != home", "0101"},
    {"text_order", "ssid < \"b\"", "0101"},
    {"text_in", "ssid in {home, nothing}", "1000"},
    {"mac_equal", "ta == 00:11:22:33:44:55", "1000"},
    {"mac_dashes_upper", "ta == 00-11-22-33-44-56", "0001"},
    {"mac_quoted", "ta == \"02:00:00:00:00:01\"", "0100"},
    {"mac_in", "ta in {00:11:22:33:44:55, 02:00:00:00:00:01}", "1100"},
    {"mac_missing", "ta != 00:11:22:33:44:55", "0101"},
    {"enum_label", "security == \"WPA2-Personal\"", "1000"},
    {"enum_label_ignoring_case", "security == wpa3-personal", "0100"},
    {"enum_code", "security == 0", "0011"},
    {"enum_not", "security != open", "1100"},
    {"enum_in", "security in {open, OWE}", "0011"},
    {"enum_contains", "security contains WPA", "1100"},
    {"bool_true", "retry == true", "0001"},
    {"bool_false", "retry == FALSE", "1110"},
    {"bool_digit", "retry != 1", "1110"},
    {"time_seconds", "time >= 1700000000.5", "0110"},
    {"time_whole", "time < 1700000000", "0001"},
    {"float", "rate > 5.5", "1100"},
    {"float_missing", "not rate > 5.5", "0001"},
    {"float_exponent", "rate == 5.4e1", "0100"},
    {"bytes", "data contains \"\\x88\\x8e\"", "1000"},
    {"bytes_empty", "data == ''", "0111"},
    {"and_binds_tighter", "signal > -55 or signal < -65 and length > 1000", "1100"},
    {"parentheses", "(signal > -55 or signal < -65) and length > 1000", "0100"},
    {"symbols", "!(retry == true) && (length < 20 || ssid == home)", "1010"},
    {"keyword_chain", "length > 0 and length > 1 and length > 2 and length > 3 and length > 13", "1110"},
    {"not_not", "not not retry == true", "0001"},
    {"keyword_as_value", "ssid != and", "1101"},
    {"across_lines", "signal > -60\n or retry == true", "1001"},
};

class WhereKeeps : public ::testing::TestWithParam<KeepCase> {};

TEST_P(WhereKeeps, Frames) { EXPECT_EQ(Kept(GetParam().expression), GetParam().kept) << GetParam().expression; }

INSTANTIATE_TEST_SUITE_P(Table, WhereKeeps, ::testing::ValuesIn(kKeepCases),
                         [](const ::testing::TestParamInfo<KeepCase>& i) { return std::string(i.param.desc); });

// The message is the whole text Compile gives, with line and column counted from 1.
struct ErrorCase {
  const char* desc;
  const char* expression;
  const char* message;
};

// The place names the part at fault. For a bad value it is the value's first character, as in
// "signal > -60.5" at 10; for an operator the kind does not allow, the operator; for unclosed
// text, the opening quote; for a bad escape, the backslash. Where the end comes too soon it is one
// past the last character: "signal >" has 8, so 9. A newline restarts the column, which puts sgnal
// at 2:5.
const ErrorCase kErrorCases[] = {
    {"unknown_column", "security == open and sgnal > -60", "where: 1:22: unknown column 'sgnal'"},
    {"unknown_column_shown_escaped", "s\xffg > 1", "where: 1:1: unknown column 's\\xffg'"},
    {"empty", "  ", "where: 1:1: the expression is empty"},
    {"no_operator", "signal -60",
     "where: 1:8: expected an operator after 'signal' (== != < <= > >= contains in), "
     "found '-60'"},
    {"no_value", "signal >", "where: 1:9: expected a value after '>', found the end"},
    {"not_an_integer", "signal > -60.5", "where: 1:10: 'signal' is an integer: '-60.5' is not one"},
    {"integer_overflow", "signal > 9223372036854775808",
     "where: 1:10: 'signal' is an integer: "
     "'9223372036854775808' is not one"},
    {"unsigned_negative", "length > -1", "where: 1:10: 'length' is an unsigned integer: '-1' is not one"},
    {"bad_mac", "ta == 00:11:22:33:44", "where: 1:7: 'ta' is a MAC address: '00:11:22:33:44' is not one"},
    {"mac_ordering", "ta < 00:11:22:33:44:55", "where: 1:4: 'ta' is a MAC address: < does not apply"},
    {"bool_ordering", "retry >= true", "where: 1:7: 'retry' is a bool: >= does not apply"},
    {"enum_ordering", "security > open", "where: 1:10: 'security' is an enumeration: > does not apply"},
    {"bad_bool", "retry == yes", "where: 1:10: 'retry' is a bool: 'yes' is not one"},
    {"no_label", "security == WPA9",
     "where: 1:13: 'security' has no label 'WPA9' (open, WEP, WPA2-Personal, WPA3-Personal, WPA3-Transition, OWE)"},
    {"no_label_containing", "security contains 7",
     "where: 1:19: 'security' has no label containing '7' (open, WEP, WPA2-Personal, WPA3-Personal, "
     "WPA3-Transition, OWE)"},
    {"contains_number", "signal contains 5",
     "where: 1:8: 'signal' is an integer: contains takes text, bytes or labels"},
    {"bad_time", "time > 1.0000000001", "where: 1:8: 'time' is a time: '1.0000000001' is not one"},
    {"float_not_finite", "rate < inf", "where: 1:8: 'rate' is a number: 'inf' is not one"},
    {"unclosed_text", "ssid == \"home", "where: 1:9: text without its closing quote"},
    {"bad_escape", "ssid == 'a\\qb'", "where: 1:11: unknown escape '\\q' (\\\\ \\\" \\' \\n \\r \\t \\0 \\xHH)"},
    {"short_hex_escape", "ssid == '\\x4'", "where: 1:10: unknown escape '\\x' (\\\\ \\\" \\' \\n \\r \\t \\0 \\xHH)"},
    {"unclosed_parenthesis", "(signal > 1 or retry == true",
     "where: 1:29: expected ')' to close the '(' at 1:1, found the end"},
    {"stray_close", "signal > 1)", "where: 1:11: expected 'and', 'or' or the end, found ')'"},
    {"single_equals", "signal = 1", "where: 1:8: unexpected '='"},
    {"in_without_brace", "length in 1", "where: 1:11: expected '{' after 'in', found '1'"},
    {"in_empty", "length in {}", "where: 1:12: 'in' takes at least one value"},
    {"in_unclosed", "length in {1, 2", "where: 1:16: expected a value after '{', found the end"},
    {"exists_no_column", "exists (", "where: 1:8: expected a column name, found '('"},
    {"dangling_and", "retry == true and", "where: 1:18: expected a column name, found the end"},
    {"second_line", "retry == true\nand sgnal > 1", "where: 2:5: unknown column 'sgnal'"},
};

class WhereErrors : public ::testing::TestWithParam<ErrorCase> {};

// If a wrong expression compiles after all, the pattern of kept frames appears here instead of a
// message.
TEST_P(WhereErrors, Message) { EXPECT_EQ(Kept(GetParam().expression), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(Table, WhereErrors, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.desc); });

// Parentheses and not are both limited. The error is placed at the token after the 64th opening:
// column 65 after 64 parentheses, column 257 after 64 times the four characters of "not ". The
// expected texts spell out 64, so they must change along with kMaxDepth.
TEST(WhereLimits, DeepNestingIsAnError) {
  std::string deep(WhereFilter::kMaxDepth, '(');
  deep += "retry == true" + std::string(WhereFilter::kMaxDepth, ')');
  EXPECT_EQ(Kept(deep), "where: 1:65: nested more than 64 deep");
  std::string nots;
  for (int i = 0; i < WhereFilter::kMaxDepth; ++i) nots += "not ";
  EXPECT_EQ(Kept(nots + "retry == true"), "where: 1:257: nested more than 64 deep");
  // One level fewer must still compile, which pins the limit from below; frame 3 is the one
  // retried frame.
  const std::string fine =
      std::string(WhereFilter::kMaxDepth - 1, '(') + "retry == true" + std::string(WhereFilter::kMaxDepth - 1, ')');
  EXPECT_EQ(Kept(fine), "0001");
}

// A flat chain must not count as nesting. The text is 11 + 4000 * 15 + 16 = 60027 bytes, under the
// 65536 limit. Frame 2, with length 14, matches the last term alone, so the result depends on the
// test reaching the chain's end.
TEST(WhereLimits, LongChainsTestWithoutDeepRecursion) {
  std::string chain = "length == 1";
  for (int i = 0; i < 4000; ++i) chain += " or length == 1";
  chain += " or length == 14";
  EXPECT_EQ(Kept(chain), "0010");
  // One byte over the limit. Blank text would otherwise give the error for an empty expression, so
  // this also shows that the length is checked first.
  EXPECT_EQ(Kept(std::string(WhereFilter::kMaxText + 1, ' ')), "where: the expression is longer than 65536 bytes");
}

TEST(WhereFilter, UncompiledOrFailedKeepsEverything) {
  static const TestColumns columns;
  WhereFilter filter;
  EXPECT_FALSE(filter.active());
  EXPECT_TRUE(filter.Matches(&Frames()[2]));
  std::string error;
  ASSERT_TRUE(filter.Compile("length == 0", columns, &error));
  EXPECT_TRUE(filter.active());
  // A failed Compile must also drop the program compiled before it. Frame 2 has length 14, so the
  // old "length == 0" would reject it, and the last expectation holds only if that program is
  // gone.
  EXPECT_FALSE(filter.Compile("length ==", columns, &error));
  EXPECT_FALSE(filter.active());
  EXPECT_TRUE(filter.Matches(&Frames()[2]));
}

TEST(WhereFilter, ManyThreadsTestOneProgram) {
  static const TestColumns columns;
  WhereFilter filter;
  std::string error;
  // Keeps two of the four frames: frame 0 by its signal of -50, and frame 1, at -70, by the "xyz"
  // in its SSID. Frames 2 and 3 are open and fail the first half.
  ASSERT_TRUE(filter.Compile("security contains WPA and (signal > -65 or ssid contains xyz)", columns, &error));
  std::vector<std::thread> threads;
  // Sized before a thread starts and never resized, so each thread can add to its own element
  // without a lock.
  std::vector<int> kept(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value because the loop goes on changing t; the filter and the
    // counters are shared by reference, so the threads must be joined before those go out of
    // scope.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10000; ++i)
        for (const Frame& f : Frames()) kept[static_cast<std::size_t>(t)] += filter.Matches(&f) ? 1 : 0;
    });
  }
  for (std::thread& t : threads) t.join();
  // Two kept frames in each of 10000 rounds.
  for (int k : kept) EXPECT_EQ(k, 20000);
}

// ---- the frame row's columns -------------------------------------------------------

// A beacon of "lab\0x" heard at -42 dBm on 2437 MHz at 1 Mb/s, and a
// frame whose capture header is damaged.
struct Rows {
  wlandec_frame_row beacon;
  wlandec_frame_row damaged;
  // The row holds the SSID's length but not its bytes, so these travel beside it in WhereFrame.
  // The zero byte inside means the length of 5 has to be used, not a terminator.
  uint8_t ssid[5] = {'l', 'a', 'b', 0x00, 'x'};
  Rows() {
    // Zeroing first leaves the has_ flags that are not set below at 0, so ra, da, sa and noise are
    // missing from the beacon.
    std::memset(&beacon, 0, sizeof beacon);
    beacon.number = 7;
    beacon.seconds = 1700000000;
    beacon.nanoseconds = 250000000;
    beacon.has_time = 1;
    beacon.original_length = 120;
    beacon.captured_length = 100;
    const int32_t code = static_cast<int32_t>(0x80080000u);  // frame control read, management, beacon
    // The four bytes are copied in, so the value needs no conversion to the field's own type. The
    // "type == 0 and subtype == 8" case expects this code to split that way.
    std::memcpy(&beacon.info.TypeSubtypeCode, &code, sizeof code);
    beacon.info.SignalDbm = -42;
    beacon.has_signal = 1;
    beacon.info.CaptureChannelFrequency = 2437;
    beacon.info.CaptureChannelNumber = 6;
    beacon.has_channel = 1;
    // In steps of half a megabit: the "info.CaptureRate == 1.0" case expects this 2 to read as 1
    // Mb/s, the same speed as the 1000 kb/s in rate_kbps below.
    beacon.info.CaptureRate = 2;
    // The capture library's own radio facts of the same header.
    beacon.radio_frequency = 2437;
    beacon.radio_channel = 6;
    beacon.has_radio_frequency = beacon.has_radio_channel = 1;
    beacon.rate_kbps = 1000;
    beacon.has_rate = 1;
    beacon.has_ta = beacon.has_bssid = 1;
    const uint8_t ap[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(beacon.ta, ap, 6);
    std::memcpy(beacon.bssid, ap, 6);
    beacon.has_ssid = 1;
    beacon.ssid_length = 5;
    beacon.fcs_present = 1;
    beacon.has_frame_control = 1;
    // Apart from its number and the damaged mark this row stays all zero, so its signal, SSID and
    // type must count as missing, not as 0.
    std::memset(&damaged, 0, sizeof damaged);
    damaged.number = 8;
    damaged.damaged = 1;
  }
};

// A known column that holds a list gets a different message from an unknown name. The second half
// shows that names are case-sensitive, as "signal" is a column and "Signal" is not.
TEST(WhereRowColumns, ListsAreNoValues) {
  WhereFilter filter;
  std::string error;
  EXPECT_FALSE(filter.Compile("info.Rates > 1", RowColumns::Get(), &error));
  EXPECT_EQ(error, "where: 1:1: column 'info.Rates' cannot be tested: a list or a value the filter cannot read");
  EXPECT_FALSE(filter.Compile("Signal > 1", RowColumns::Get(), &error));
  EXPECT_EQ(error, "where: 1:1: unknown column 'Signal'");
}

TEST(WhereRowColumns, ReadTheRowAsCsvWritesIt) {
  const Rows rows;
  const WhereFrame beacon{&rows.beacon, rows.ssid};
  // Gets the same SSID bytes as the beacon on purpose: "not exists ssid" must still hold, so
  // presence has to come from the row and not from this pointer.
  const WhereFrame damaged{&rows.damaged, rows.ssid};
  // Each expression is tested on both rows. The named columns can be missing, so "retry == false"
  // rejects the damaged row. Record fields such as info.SecurityType and decode.kind have a value
  // even there, and their zeros match in both rows. The time case joins 1700000000 s and 250000000
  // ns into 1700000000.25.
  const struct {
    const char* expression;
    bool beacon;
    bool damaged;
  } cases[] = {
      {"frame == 7", true, false},
      {"time == 1700000000.25", true, false},
      {"type == 0 and subtype == 8", true, false},
      {"message == Management_Beacon_Messages", true, false},
      {"ta == 00:11:22:33:44:55 and bssid == 00:11:22:33:44:55", true, false},
      {"exists ra or exists da or exists sa", false, false},
      {"ssid == \"lab\\0x\"", true, false},
      {"ssid_hex contains 'b\\x00'", true, false},
      {"channel == 6 and frequency == 2437", true, false},
      {"signal == -42 and rate == 1", true, false},
      {"exists noise", false, false},
      {"retry == false", true, false},
      {"fcs_status == good", true, false},
      {"length == 120 and captured == 100", true, false},
      {"sequence == 0", true, false},
      {"not exists signal and not exists ssid and not exists type", false, true},
      {"frame == 8 or frame == 7", true, true},
      // Record fields by the table's names and labels.
      {"info.SignalDbm == -42 and info.CaptureChannelFrequency == 2437", true, false},
      {"info.SecurityType == none and airp.FrameType == management", true, true},
      {"info.CaptureRate == 1.0", true, false},
      {"decode.kind == 0", true, true},
  };
  for (const auto& c : cases) {
    WhereFilter filter;
    std::string error;
    // Has to stop the test on failure: a filter that did not compile keeps everything, so the
    // expectations of true below would pass for the wrong reason.
    ASSERT_TRUE(filter.Compile(c.expression, RowColumns::Get(), &error)) << error;
    EXPECT_EQ(filter.Matches(&beacon), c.beacon) << c.expression;
    EXPECT_EQ(filter.Matches(&damaged), c.damaged) << c.expression;
  }
}

}  // namespace
}  // namespace wlandec::capture
