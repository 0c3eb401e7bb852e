// libFuzzer target over every export. Input: 4 bytes of DecodeFlags
// (little-endian), 2 bytes of text capacity for the size-aware exports, then
// the captured bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wlandec/wlandec.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The text ends in the "</Message>" line and its length is what was reported.
void CheckText(const char* text, int32_t length, std::size_t capacity) {
  const std::size_t n = std::strlen(text);
  Check(n == static_cast<std::size_t>(length));
  Check(n < capacity);
  static constexpr char kEnd[] = "</Message>\n";
  if (n > 0) Check(n >= sizeof kEnd - 1 && std::memcmp(text + n - (sizeof kEnd - 1), kEnd, sizeof kEnd - 1) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  int32_t flags;
  std::memcpy(&flags, data, 4);
  const auto capacity = static_cast<int32_t>(data[4] | (data[5] << 8));
  // Exact-size copy so that ASan sees any read past the captured bytes.
  std::vector<uint8_t> frame(data + 6, data + size);
  const auto length = static_cast<int32_t>(frame.size());
  const uint8_t* bytes = frame.empty() ? data : frame.data();

  static std::vector<char> text(WLANDEC_TEXT_CAPACITY);
  text[0] = '\0';
  int32_t text_length = -1;
  MessageInfo mi;
  const int32_t result = WLAN_Decode(flags, length, bytes, &text_length, text.data());
  CheckText(text.data(), text_length, WLANDEC_TEXT_CAPACITY);

  text[0] = '\0';
  Check(GetMessageInfoAndXML(flags, length, bytes, &text_length, text.data(), &mi) == 1);
  CheckText(text.data(), text_length, WLANDEC_TEXT_CAPACITY);
  MessageInfo only;
  Check(GetMessageInfo(flags, length, bytes, &only) == 1);
  Check(std::memcmp(&only, &mi, sizeof mi) == 0);
  AirpInfo ai;
  Check(GetAirpInfo(flags, length, bytes, &ai) == 1);
  (void)result;

  std::vector<char> small(static_cast<std::size_t>(capacity) + 1, '#');
  if (capacity > 0) small[0] = '\0';
  WLAN_DecodeEx(flags, length, bytes, &text_length, small.data(), capacity);
  Check(small[static_cast<std::size_t>(capacity)] == '#');
  if (capacity > 0) CheckText(small.data(), text_length, static_cast<std::size_t>(capacity));

  int32_t name_length;
  const char* name = GetSubtypeName(flags, &name_length);
  Check(std::strlen(name) == static_cast<std::size_t>(name_length));
  return 0;
}
