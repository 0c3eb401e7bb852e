// Columns of a run (wlandec_capture_columns): requests outside the row
// refused, the values and the dictionary codes of every frame equal to the
// rows that batches give, the frames in front of damage kept.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "reading.h"
#include "wlandec/capture.h"

namespace {

using namespace capture_test;

// Owns the columns of one run and frees them when the test ends, also when a fatal assertion
// leaves it early. The pointer stays null where a run gave none. It is handed on by pointer,
// because a copy would hold the same columns and free them a second time.
struct Columns {
  int status = 0;
  wlandec_columns* columns = nullptr;
  ~Columns() { wlandec_columns_free(columns); }
};

// Opens a capture, runs the requests over it and closes it again. It returns void because
// ASSERT_EQ can only leave a void function, so results go through out. A failed open ends this
// function but not its caller, which then finds out unchanged.
void RunColumns(const std::string& path, int threads, const std::vector<wlandec_column_request>& requests,
                std::size_t request_size, Columns* out) {
  wlandec_capture_options o = Defaults();
  o.threads = threads;
  wlandec_capture* c = nullptr;
  ASSERT_EQ(wlandec_capture_open(path.c_str(), &o, &c, nullptr, 0), WLANDEC_CAPTURE_OK);
  // The status is stored and not checked, since a refusal and a damaged file are expected outcomes
  // for some callers. The handle is closed before anyone looks at the columns, so every test here
  // also relies on columns outliving their capture.
  out->status = wlandec_capture_columns(c, requests.data(), requests.size(), request_size, &out->columns);
  wlandec_capture_close(c);
}

// The initializer is positional: first range, second range (offset and length each), the flag for
// codes, then the text field. Zeros in the last four leave the plain bytes of one range, length
// bytes per frame.
wlandec_column_request Values(std::size_t offset, uint32_t length) {
  return {static_cast<uint32_t>(offset), length, 0, 0, 0, 0};
}
// The 1 asks for dictionary codes in place of the bytes. Two ranges form one key, laid end to end:
// 32 bytes and 2 bytes give dictionary values of 34 bytes. With length2 left at 0 the key is the
// first range alone.
wlandec_column_request Coded(std::size_t offset, uint32_t length, std::size_t offset2 = 0, uint32_t length2 = 0) {
  return {static_cast<uint32_t>(offset), length, static_cast<uint32_t>(offset2), length2, 1, 0};
}
// The field index is stored plus one, so that 0 can mean no text column: field 0 is sent as 1. The
// offsets and lengths stay zero, as the field alone names what is wanted.
wlandec_column_request Text(std::size_t field) { return {0, 0, 0, 0, 0, static_cast<uint32_t>(field + 1)}; }

// The index of a column of wlandec_frame_row_fields, by name.
std::size_t FieldIndex(const char* name) {
  std::size_t count = 0;
  const wlandec_field* fields = wlandec_frame_row_fields(&count);
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(fields[i].name, name) == 0) return i;
  // ADD_FAILURE marks the test failed but goes on, as a function that returns a value cannot use a
  // fatal assertion. The 0 below only gives the caller an index to continue with.
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// A request and the size the caller claims one request has. The size is part of the case because
// it can be the only thing wrong.
struct BadRequest {
  const char* desc;
  wlandec_column_request request;
  std::size_t request_size;
};

class RefusedRequest : public ::testing::TestWithParam<BadRequest> {};

TEST_P(RefusedRequest, IsUsageAndGivesNoColumns) {
  const BadRequest& b = GetParam();
  Columns got;
  // A good request stands in front of the bad one, so the test shows that one bad request refuses
  // the whole call and no column is given for the good one.
  RunColumns(Corpus("ac-wds.pcap"), 2, {Values(0, 8), b.request}, b.request_size, &got);
  EXPECT_EQ(got.status, WLANDEC_CAPTURE_EUSAGE);
  EXPECT_EQ(got.columns, nullptr);
}

// The edges are picked by arithmetic. end_past_row starts 4 bytes before the row's end and asks
// for 8, so it ends 4 past it. offset_wraps adds 2 to 0xFFFFFFFF, which is 1 in 32 bits and would
// look inside the row to a sum of that width. key_over_key_max counts both ranges together, 200 +
// 100 = 300 bytes. The size of 4 covers the offset but not the length behind it. The last entry
// looks up its field while the table is initialized, before any test runs.
const BadRequest kBadRequests[] = {
    {"length_zero", Values(0, 0), sizeof(wlandec_column_request)},
    {"offset_past_row", Values(WLANDEC_FRAME_ROW_SIZE + 1, 1), sizeof(wlandec_column_request)},
    {"end_past_row", Values(WLANDEC_FRAME_ROW_SIZE - 4, 8), sizeof(wlandec_column_request)},
    {"offset_wraps", Values(0xFFFFFFFFu, 2), sizeof(wlandec_column_request)},
    {"value_over_key_max", Values(0, WLANDEC_COLUMN_KEY_MAX + 1), sizeof(wlandec_column_request)},
    {"second_field_past_row", Coded(0, 8, WLANDEC_FRAME_ROW_SIZE, 1), sizeof(wlandec_column_request)},
    {"key_over_key_max", Coded(136, 200, 136, 100), sizeof(wlandec_column_request)},
    {"request_size_below_length", Values(0, 8), 4},
    {"text_field_past_the_table", Text(100000), sizeof(wlandec_column_request)},
    {"text_field_without_csv_text", Text(FieldIndex("xml_offset")), sizeof(wlandec_column_request)},
};

// The descriptions become test names, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Columns, RefusedRequest, ::testing::ValuesIn(kBadRequests),
                         [](const ::testing::TestParamInfo<BadRequest>& p) { return std::string(p.param.desc); });

TEST(Columns, NoRequestsCountTheFramesAndNullColumnsAreRefused) {
  Columns got;
  RunColumns(Corpus("ac-wds.pcap"), 3, {}, sizeof(wlandec_column_request), &got);
  ASSERT_EQ(got.status, WLANDEC_CAPTURE_OK);
  EXPECT_EQ(wlandec_columns_rows(got.columns), ReadAll(Corpus("ac-wds.pcap"), Defaults()).rows.size());
  // Starts at 1 so that the check below proves the call wrote the 0.
  std::size_t size = 1;
  EXPECT_EQ(wlandec_columns_data(got.columns, 0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(wlandec_capture_columns(nullptr, nullptr, 0, 0, nullptr), WLANDEC_CAPTURE_EUSAGE);
}

// Every frame's number, TotalBytes and two fields of bytes as codes (the
// transmitter address alone, the SSID field with its length and presence)
// against the rows of batches, on one thread and on several; the frames of
// a file damaged after frame 20056 end there.
struct ColumnCase {
  const char* name;
  int threads;
  // The status expected of the run. Even where it is not OK, the columns are compared with the
  // rows in full.
  int status;
};

class ColumnsEqualRows : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(ColumnsEqualRows, ValuesAndCodes) {
  const ColumnCase& k = GetParam();
  const std::string path = Corpus(k.name);
  const Reading rows = ReadAll(path, Defaults());
  const std::vector<wlandec_column_request> requests = {
      Values(offsetof(wlandec_frame_row, number), 8),
      Values(offsetof(wlandec_frame_row, info) + offsetof(MessageInfo, TotalBytes), 4),
      Coded(offsetof(wlandec_frame_row, ta), 6),
      Coded(offsetof(wlandec_frame_row, ssid), 32, offsetof(wlandec_frame_row, ssid_length), 2),
  };
  Columns got;
  RunColumns(path, k.threads, requests, sizeof(wlandec_column_request), &got);
  ASSERT_EQ(got.status, k.status);
  const std::size_t n = rows.rows.size();
  ASSERT_EQ(wlandec_columns_rows(got.columns), n);
  std::size_t size = 0;
  // Column data is taken as bytes and each value copied out with memcpy, so nothing here depends
  // on the alignment of the buffers.
  const auto* numbers = static_cast<const uint8_t*>(wlandec_columns_data(got.columns, 0, &size));
  ASSERT_EQ(size, n * 8);
  const auto* totals = static_cast<const uint8_t*>(wlandec_columns_data(got.columns, 1, &size));
  ASSERT_EQ(size, n * 4);
  const auto* ta = static_cast<const uint8_t*>(wlandec_columns_data(got.columns, 2, &size));
  ASSERT_EQ(size, n * 4);
  const auto* ssid = static_cast<const uint8_t*>(wlandec_columns_data(got.columns, 3, &size));
  ASSERT_EQ(size, n * 4);
  std::size_t ta_count = 0;
  std::size_t ssid_count = 0;
  const uint8_t* ta_values = wlandec_columns_values(got.columns, 2, &ta_count);
  const uint8_t* ssid_values = wlandec_columns_values(got.columns, 3, &ssid_count);
  // A column of plain values has no dictionary; size only serves as a place for the count.
  EXPECT_EQ(wlandec_columns_values(got.columns, 0, &size), nullptr);
  std::vector<bool> seen(ta_count);
  for (std::size_t i = 0; i < n; ++i) {
    const wlandec_frame_row& r = rows.rows[i];
    uint64_t number = 0;
    std::memcpy(&number, numbers + 8 * i, 8);
    ASSERT_EQ(number, r.number) << i;
    int32_t total = 0;
    std::memcpy(&total, totals + 4 * i, 4);
    ASSERT_EQ(total, r.info.TotalBytes) << i;
    uint32_t code = 0;
    std::memcpy(&code, ta + 4 * i, 4);
    ASSERT_LT(code, ta_count);
    ASSERT_EQ(std::memcmp(ta_values + 6 * code, r.ta, 6), 0) << i;
    // Codes in order of first appearance.
    if (!seen[code]) {
      // A code seen for the first time must be 0 or follow one already seen: 0, 1, 0, 2 passes,
      // while 0, 2 fails at the 2. This holds in file order, whichever thread decoded the frame.
      ASSERT_TRUE(code == 0 || seen[code - 1]) << i;
      seen[code] = true;
    }
    std::memcpy(&code, ssid + 4 * i, 4);
    ASSERT_LT(code, ssid_count);
    // Values lie 34 bytes apart, so code 2 starts at byte 68: the SSID in bytes 0-31, its length
    // at 32, its presence at 33.
    const uint8_t* v = ssid_values + 34 * code;
    ASSERT_EQ(std::memcmp(v, r.ssid, 32), 0) << i;
    ASSERT_EQ(v[32], r.ssid_length) << i;
    ASSERT_EQ(v[33], r.has_ssid) << i;
  }
}

const ColumnCase kColumnCases[] = {
    {"ac-wds.pcap", 1, WLANDEC_CAPTURE_OK},
    {"ac-wpa3-sae.pcap", 4, WLANDEC_CAPTURE_OK},
    {"pyrit-virgin-broadband.pcap", 3, WLANDEC_CAPTURE_OK},
    {"ac-pmkid-big-truncated.pcap", 5, WLANDEC_CAPTURE_EDAMAGED},
};

INSTANTIATE_TEST_SUITE_P(Columns, ColumnsEqualRows, ::testing::ValuesIn(kColumnCases),
                         [](const ::testing::TestParamInfo<ColumnCase>& p) {
                           // FileTestName takes the parameter info of a plain file name, so one is
                           // built from this case's name and index. The thread count is added
                           // behind it.
                           return FileTestName(::testing::TestParamInfo<const char*>(p.param.name, p.index)) + "_j" +
                                  std::to_string(p.param.threads);
                         });

// Text columns: the codes of each frame name the text the tool's csv writes
// in that column of that frame (the tool formats the frame it reads, the
// columns the rows of the decoding threads), and the row's own text
// (wlandec_frame_row_text) of the batches' rows says the same.
TEST(Columns, TextColumnsAreTheCsvTextOfEveryFrame) {
  const std::string path = Corpus("wiki-wpa2-linkup-5ghz.pcap");
  // The order must match the --fields list given to the tool, because the texts are joined in this
  // order and compared with whole lines.
  const char* names[] = {"security", "akm_names", "pairwise", "fcs_status"};
  std::vector<wlandec_column_request> requests;
  for (const char* name : names) requests.push_back(Text(FieldIndex(name)));
  Columns got;
  RunColumns(path, 3, requests, sizeof(wlandec_column_request), &got);
  ASSERT_EQ(got.status, WLANDEC_CAPTURE_OK);
  FILE* tool =
      popen((std::string(WLANDEC_TOOL) + " csv --fields security,akm_names,pairwise,fcs_status " + path).c_str(), "r");
  ASSERT_NE(tool, nullptr);
  std::vector<std::string> lines;
  char line[4096];
  while (std::fgets(line, sizeof line, tool) != nullptr) lines.emplace_back(line);
  // Every line was read before this, so the tool is not cut off while writing, and a zero status
  // means it ended normally.
  ASSERT_EQ(pclose(tool), 0);
  const Reading rows = ReadAll(path, Defaults());
  const std::size_t n = wlandec_columns_rows(got.columns);
  ASSERT_EQ(n, rows.rows.size());
  // The csv has one header line in front, which is why frame i is compared with lines[i + 1].
  ASSERT_EQ(lines.size(), n + 1);
  std::size_t secured = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::string texts;
    for (std::size_t c = 0; c < requests.size(); ++c) {
      std::size_t size = 0;
      std::size_t count = 0;
      const auto* codes = static_cast<const uint8_t*>(wlandec_columns_data(got.columns, c, &size));
      const uint8_t* values = wlandec_columns_values(got.columns, c, &count);
      uint32_t code = 0;
      std::memcpy(&code, codes + 4 * i, 4);
      ASSERT_LT(code, count);
      // Every value of a text column takes WLANDEC_COLUMN_KEY_MAX bytes however short its text is:
      // one byte of length, then the text.
      const uint8_t* v = values + std::size_t{WLANDEC_COLUMN_KEY_MAX} * code;
      const std::string text(reinterpret_cast<const char*>(v + 1), v[0]);
      char own[WLANDEC_COLUMN_KEY_MAX];
      const int length = wlandec_frame_row_text(&rows.rows[i], FieldIndex(names[c]), own, sizeof own);
      ASSERT_EQ(std::string(own, static_cast<std::size_t>(length)), text) << names[c] << " frame " << i + 1;
      // The texts are joined without quoting, so the comparison holds for these four fields as
      // long as none of their texts needs csv quotes.
      texts += (c > 0 ? "," : "") + text;
      // Counts frames whose security is neither empty nor "open", so that the test cannot pass on
      // a capture where this column says nothing.
      if (c == 0 && !text.empty() && text != "open") ++secured;
    }
    ASSERT_EQ(texts + "\r\n", lines[i + 1]) << "frame " << i + 1;
  }
  EXPECT_GT(secured, 0u);
  // An index past the field table gives -1, which keeps it apart from 0, the length of an empty
  // text.
  EXPECT_EQ(wlandec_frame_row_text(&rows.rows[0], 100000, nullptr, 0), -1);
  // Every csv column has its text, also of a row of zeros.
  std::size_t count = 0;
  const wlandec_field* fields = wlandec_frame_row_fields(&count);
  wlandec_frame_row zero{};
  for (std::size_t i = 0; i < count; ++i) {
    if ((fields[i].flags & WLANDEC_FIELD_CSV) != 0) {
      // With no buffer and size 0 only the returned length matters; any value from 0 up means the
      // field has a text form.
      EXPECT_GE(wlandec_frame_row_text(&zero, i, nullptr, 0), 0) << fields[i].name;
    }
  }
}

// A text column's dictionary holds each text once (texts that begin
// another, "1" and "10", the empty text and a text of zeros apart), each as
// its length, its bytes and zeros to the key's size; the parts' codes,
// formed on several threads, say the frame's own text.
TEST(Columns, TextDictionariesHoldEachTextOncePaddedWithZeros) {
  const char* names[] = {"rate", "reason", "status", "frame_name", "antennas"};
  for (const char* file : {"wiki-wpa2-linkup-5ghz.pcap", "wiki-mesh-80211s.pcap", "ac-wep-shared-key-auth.pcap"}) {
    const std::string path = Corpus(file);
    std::vector<wlandec_column_request> requests;
    for (const char* name : names) requests.push_back(Text(FieldIndex(name)));
    Columns got;
    RunColumns(path, 4, requests, sizeof(wlandec_column_request), &got);
    ASSERT_EQ(got.status, WLANDEC_CAPTURE_OK) << file;
    const Reading rows = ReadAll(path, Defaults());
    const std::size_t n = wlandec_columns_rows(got.columns);
    ASSERT_EQ(n, rows.rows.size()) << file;
    for (std::size_t c = 0; c < requests.size(); ++c) {
      std::size_t count = 0;
      const uint8_t* values = wlandec_columns_values(got.columns, c, &count);
      std::vector<std::string> texts;
      for (std::size_t j = 0; j < count; ++j) {
        const uint8_t* v = values + std::size_t{WLANDEC_COLUMN_KEY_MAX} * j;
        // One byte of the key holds the length, so a text has at most WLANDEC_COLUMN_KEY_MAX - 1
        // bytes.
        ASSERT_LT(v[0], WLANDEC_COLUMN_KEY_MAX) << names[c];
        // Padding starts after the length byte and the text: for "10" the length is 2, the text is
        // in bytes 1 and 2, and zeros must run from byte 3.
        for (std::size_t k = 1u + v[0]; k < WLANDEC_COLUMN_KEY_MAX; ++k)
          ASSERT_EQ(v[k], 0) << names[c] << " value " << j << " byte " << k;
        const std::string text(reinterpret_cast<const char*>(v + 1), v[0]);
        for (const std::string& other : texts) ASSERT_NE(other, text) << names[c] << " in " << file;
        // Pushed in dictionary order, so texts[code] below is the value of that code.
        texts.push_back(text);
      }
      std::size_t size = 0;
      const auto* codes = static_cast<const uint8_t*>(wlandec_columns_data(got.columns, c, &size));
      ASSERT_EQ(size, 4 * n);
      for (std::size_t i = 0; i < n; ++i) {
        uint32_t code = 0;
        std::memcpy(&code, codes + 4 * i, 4);
        ASSERT_LT(code, texts.size());
        char own[WLANDEC_COLUMN_KEY_MAX];
        const int length = wlandec_frame_row_text(&rows.rows[i], FieldIndex(names[c]), own, sizeof own);
        ASSERT_EQ(std::string(own, static_cast<std::size_t>(length)), texts[code])
            << names[c] << " frame " << i + 1 << " of " << file;
      }
    }
  }
}

// A text column whose presence byte is zero is missing: its csv text is
// empty whatever the rest of the row holds (the columns take it so without
// forming the text). Each such column on a row of 0x5A bytes but for that
// byte, and on every frame of captures of reasons, statuses, security,
// antennas and damage.
TEST(Columns, ATextWhosePresenceByteIsZeroIsEmpty) {
  std::size_t count = 0;
  const wlandec_field* fields = wlandec_frame_row_fields(&count);
  std::vector<std::size_t> present;
  for (std::size_t i = 0; i < count; ++i)
    if ((fields[i].flags & WLANDEC_FIELD_CSV) != 0 && fields[i].presence >= 0) present.push_back(i);
  ASSERT_FALSE(present.empty());
  char text[WLANDEC_COLUMN_KEY_MAX];
  for (const std::size_t i : present) {
    wlandec_frame_row row;
    // Every other byte is nonzero, so a text formed from the rest of the row without looking at
    // the presence byte would very likely not be empty.
    std::memset(&row, 0x5A, sizeof row);
    reinterpret_cast<unsigned char*>(&row)[fields[i].presence] = 0;
    EXPECT_EQ(wlandec_frame_row_text(&row, i, text, sizeof text), 0) << fields[i].name;
  }
  for (const char* file : {"wiki-wpa2-linkup-5ghz.pcap", "wiki-mesh-80211s.pcap", "ac-wep-shared-key-auth.pcap",
                           "wiki-win10-radiotap.pcapng", "ac-pmkid-big-truncated.pcap", "td-htc-5ghz.pcap"}) {
    const Reading rows = ReadAll(Corpus(file), Defaults());
    ASSERT_FALSE(rows.rows.empty()) << file;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(&rows.rows[r]);
      for (const std::size_t i : present) {
        // Only missing fields are checked; a field that is present may have any text.
        if (bytes[fields[i].presence] != 0) continue;
        ASSERT_EQ(wlandec_frame_row_text(&rows.rows[r], i, text, sizeof text), 0)
            << fields[i].name << " frame " << r + 1 << " of " << file;
      }
    }
  }
}

TEST(Columns, TheDamagedFileEndsAtItsDamage) {
  Columns got;
  RunColumns(Corpus("ac-pmkid-big-truncated.pcap"), 4, {Values(0, 8)}, sizeof(wlandec_column_request), &got);
  ASSERT_EQ(got.status, WLANDEC_CAPTURE_EDAMAGED);
  // A fixed count, since the comparison with batches above would also pass if both ways of reading
  // stopped at the same wrong frame.
  EXPECT_EQ(wlandec_columns_rows(got.columns), 20056u);
}

}  // namespace
