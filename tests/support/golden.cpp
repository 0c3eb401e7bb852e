/*
 * Reads golden frames from disk and checks that each still decodes to its stored text. GoldenNames
 * yields "SUITE/NAME" strings as test parameters; the test splits one at its slash, LoadGolden
 * reads the pair of files, and Decode supplies the text to compare.
 */
#include "golden.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace wlandec::test {
namespace {

std::string Folder(const std::string& suite) { return std::string(WLANDEC_TESTS_DIR) + "/" + suite + "/golden"; }

// Binary mode keeps line endings as stored, which the exact comparison needs. An unreadable file
// records a test failure and yields empty text.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Golden LoadGolden(const std::string& suite, const std::string& name) {
  const std::string base = Folder(suite) + "/" + name;
  Golden g;
  int32_t kind = WLANDEC_KIND_NONE;
  int32_t trailer_mode = 0;
  std::string digits;
  std::istringstream lines(ReadFile(base + ".hex"));
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string key;
    words >> key;
    // A line that starts with neither key counts as frame bytes, so the hex may span many lines; a
    // key that is absent leaves its default of 0 or WLANDEC_KIND_NONE.
    if (key == "kind")
      words >> kind;
    else if (key == "trailer-mode")
      words >> trailer_mode;
    else
      digits += line;
  }
  g.flags = WLANDEC_FLAGS(kind, trailer_mode);
  g.bytes = Hex(digits);
  g.xml = ReadFile(base + ".xml");
  return g;
}

std::vector<std::string> GoldenNames(const std::string& suite) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder(suite)))
    if (entry.path().extension() == ".hex") names.push_back(suite + "/" + entry.path().stem().string());
  // Directory iteration has no defined order; sorting keeps the test order stable.
  std::sort(names.begin(), names.end());
  return names;
}

// Drops the suite, so "beacon/two-ssids" becomes "two_ssids". Names within a suite must still
// differ after this replacement, because GoogleTest rejects duplicates.
std::string GoldenTestName(const ::testing::TestParamInfo<std::string>& p) {
  return TestNameOf(p.param.substr(p.param.find('/') + 1));
}

TEST_P(GoldenFrame, DecodesToItsText) {
  const std::string& param = GetParam();
  const std::size_t slash = param.find('/');
  const Golden g = LoadGolden(param.substr(0, slash), param.substr(slash + 1));
  EXPECT_EQ(g.xml, Decode(g.flags, g.bytes).text) << "scripts/regen-goldens shows the change and rewrites the file";
}
// Lets a test program link this file without instantiating the suite, which GoogleTest would
// otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GoldenFrame);

}  // namespace wlandec::test
