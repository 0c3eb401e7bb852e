// The decode path allocates nothing: every export on every corpus frame and
// worst-case frame runs without a single operator new. (The library holds
// no malloc either; this binary counts what C++ code could add unnoticed.)
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "hostile_inputs.h"
#include "wlandec/wlandec.h"

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace wlandec::hostile {
namespace {

TEST(Allocation, NoExportAllocates) {
  std::vector<Input> inputs = CorpusFrames();
  for (Input& in : WorstCaseFrames()) inputs.push_back(std::move(in));
  ASSERT_GT(inputs.size(), 10000u);
  std::vector<char> text(WLANDEC_TEXT_CAPACITY);
  std::vector<char> small(500);
  MessageInfo mi;
  AirpInfo ai;
  int32_t n = 0;
  // The counter sees what the standard library allocates.
  const long probe = g_allocations.load();
  ::operator delete(::operator new(16));
  ASSERT_EQ(1, g_allocations.load() - probe);

  const long before = g_allocations.load();
  for (const Input& in : inputs) {
    static const uint8_t kNone[1] = {0};
    const uint8_t* bytes = in.frame.empty() ? kNone : in.frame.data();
    const auto length = static_cast<int32_t>(in.frame.size());
    text[0] = '\0';
    WLAN_Decode(in.flags, length, bytes, &n, text.data());
    text[0] = '\0';
    GetMessageInfoAndXML(in.flags, length, bytes, &n, text.data(), &mi);
    GetMessageInfo(in.flags, length, bytes, &mi);
    GetAirpInfo(in.flags, length, bytes, &ai);
    GetMessageInfoAndAirpInfo(in.flags, length, bytes, &mi, &ai);
    small[0] = '\0';
    WLAN_DecodeEx(in.flags, length, bytes, &n, small.data(), static_cast<int32_t>(small.size()));
    small[0] = '\0';
    GetMessageInfoAndXMLEx(in.flags, length, bytes, &n, small.data(), static_cast<int32_t>(small.size()), &mi);
    GetSubtypeName(mi.TypeSubtypeCode >> 16, &n);
  }
  EXPECT_EQ(0, g_allocations.load() - before);
}

}  // namespace
}  // namespace wlandec::hostile
