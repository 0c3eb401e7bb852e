/*
 * Checks the exported GetSubtypeName: which name a subtype code maps to, and that the length it
 * reports equals the string's own. A table covers chosen codes, then a sweep covers the low 12
 * bits.
 */
#include <gtest/gtest.h>

#include <string>

#include "wlandec/wlandec.h"

namespace {

TEST(GetSubtypeName, NamesByCode) {
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {
      {0x8008, "Management_Beacon_Messages"},
      {0x0008, "Management_Beacon_Messages"},
      {0x0000, "Management_Association_Request_Messages"},
      {0x000F, "Management_Aruba_Messages"},
      {0x0007, "Reserved_Messages"},
      {0x0020, "Reserved_Messages"},
      {0x810D, "Control_ACK_Messages"},
      {0x0103, "Reserved_Messages"},
      {0x0107, "Control_Wrapper_Messages"},
      {0x010F, "Control_CF_END_AND_CF_ACK_Messages"},
      {0x0206, "CF_Poll_Messages"},
      {0x0208, "QoS_Data_Frame"},
      {0x020D, "Reserved_Messages"},
      {0x020F, "QoS_CF_ACK_CF_Poll_no_data"},
      {0x0300, "Reserved_Message"},
      {0x0F05, "Reserved_Message"},
      {static_cast<int32_t>(0xFFFF0208u), "QoS_Data_Frame"},
  };
  // 0x8008 and 0xFFFF0208 show that the bits above the type are ignored, while 0x0020 shows that
  // the subtype is not cut to four bits. Types from 3 up give "Reserved_Message", without the
  // final s.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    int32_t length = -1;
    const char* name = GetSubtypeName(c.code, &length);
    EXPECT_STREQ(c.name, name);
    EXPECT_EQ(static_cast<int32_t>(std::string(c.name).size()), length);
  }
}

TEST(GetSubtypeName, EveryCodeHasANameOfTheStatedLength) {
  for (int32_t code = 0; code < 0x1000; ++code) {
    int32_t length = -1;
    const char* name = GetSubtypeName(code, &length);
    // Must be an ASSERT: the next line builds a std::string from the pointer, which must not be
    // null.
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(static_cast<int32_t>(std::string(name).size()), length);
  }
  EXPECT_NE(nullptr, GetSubtypeName(0x0008, nullptr));
}

}  // namespace
