// Decoding from many threads at once: every call builds its own context, so
// eight threads decoding the corpus together must get exactly what one
// thread gets. Run it in a ThreadSanitizer build too (label "concurrency").
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hostile_inputs.h"
#include "wlandec/wlandec.h"

namespace wlandec::hostile {
namespace {

constexpr int kThreads = 8;

struct Result {
  int32_t result = -1;
  std::string text;
  MessageInfo mi{};
  AirpInfo ai{};
};

// Text and both records of one frame, through the text, records-only and
// size-aware exports; each caller passes buffers of its own.
Result DecodeAll(const Input& in, std::vector<char>& text, std::vector<char>& small) {
  static const uint8_t kNone[1] = {0};
  const uint8_t* bytes = in.frame.empty() ? kNone : in.frame.data();
  const auto length = static_cast<int32_t>(in.frame.size());
  Result r;
  int32_t n = -1;
  text[0] = '\0';
  r.result = WLAN_Decode(in.flags, length, bytes, &n, text.data());
  r.text.assign(text.data(), static_cast<std::size_t>(n > 0 ? n : 0));
  MessageInfo mi;
  text[0] = '\0';
  GetMessageInfoAndXML(in.flags, length, bytes, &n, text.data(), &mi);
  if (r.text != text.data()) r.result = -100;  // the two text exports disagree
  GetMessageInfo(in.flags, length, bytes, &r.mi);
  if (std::memcmp(&mi, &r.mi, sizeof mi) != 0) r.result = -101;
  GetAirpInfo(in.flags, length, bytes, &r.ai);
  small[0] = '\0';
  GetMessageInfoAndXMLEx(in.flags, length, bytes, &n, small.data(), static_cast<int32_t>(small.size()), &mi);
  if (std::memcmp(&mi, &r.mi, sizeof mi) != 0) r.result = -102;
  r.text += small.data();  // the cut text belongs to the result too
  return r;
}

bool Same(const Result& a, const Result& b) {
  return a.result == b.result && a.text == b.text && std::memcmp(&a.mi, &b.mi, sizeof a.mi) == 0 &&
         std::memcmp(&a.ai, &b.ai, sizeof a.ai) == 0;
}

std::vector<Input> AllInputs() {
  std::vector<Input> inputs = CorpusFrames();
  for (Input& in : WorstCaseFrames()) inputs.push_back(std::move(in));
  for (Input& in : RegressionInputs()) inputs.push_back(std::move(in));
  return inputs;
}

// Runs body(thread index) on kThreads threads released at the same moment.
template <typename Body>
void OnThreads(Body body) {
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      body(t);
    });
  }
  for (std::thread& th : threads) th.join();
}

TEST(Concurrency, EightThreadsDecodingTheCorpusGetTheSingleThreadedResults) {
  const std::vector<Input> inputs = AllInputs();
  ASSERT_GT(inputs.size(), 10000u);
  std::vector<char> text(WLANDEC_TEXT_CAPACITY);
  std::vector<char> small(700);
  std::vector<Result> expected;
  expected.reserve(inputs.size());
  for (const Input& in : inputs) expected.push_back(DecodeAll(in, text, small));

  std::atomic<int> mismatches{0};
  std::mutex first_mutex;
  std::string first;
  OnThreads([&](int t) {
    std::vector<char> my_text(WLANDEC_TEXT_CAPACITY);
    std::vector<char> my_small(700);
    // Each thread starts elsewhere in the list, so that different frames
    // and the same frames both meet at the same time.
    const std::size_t n = inputs.size();
    const std::size_t start = n * static_cast<std::size_t>(t) / (kThreads * 2);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (start + k) % n;
      if (!Same(DecodeAll(inputs[i], my_text, my_small), expected[i])) {
        mismatches.fetch_add(1);
        std::lock_guard<std::mutex> lock(first_mutex);
        if (first.empty()) first = inputs[i].name;
      }
    }
  });
  EXPECT_EQ(0, mismatches.load()) << "first: " << first;
}

TEST(Concurrency, EightThreadsDecodingOneFrameAtOnce) {
  // The longest text there is, and a PPI frame with every record field set.
  std::vector<Input> frames;
  frames.push_back(Input{"rates beacon", WLANDEC_KIND_NONE, RatesBeacon(), 0});
  for (Input& in : WorstCaseFrames())
    if (in.name == "rsn_ppi_fcs" || in.name == "qos_data_ppi_bad_fcs_trailer") frames.push_back(std::move(in));
  ASSERT_EQ(3u, frames.size());
  for (const Input& in : frames) {
    std::vector<char> text(WLANDEC_TEXT_CAPACITY);
    std::vector<char> small(700);
    const Result expected = DecodeAll(in, text, small);
    std::atomic<int> mismatches{0};
    OnThreads([&](int) {
      std::vector<char> my_text(WLANDEC_TEXT_CAPACITY);
      std::vector<char> my_small(700);
      for (int k = 0; k < 20; ++k)
        if (!Same(DecodeAll(in, my_text, my_small), expected)) mismatches.fetch_add(1);
    });
    EXPECT_EQ(0, mismatches.load()) << in.name;
  }
}

}  // namespace
}  // namespace wlandec::hostile
