// The golden frames of this suite, golden/NAME.hex: each decodes to NAME.xml.
#include "golden.h"

namespace wlandec::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Management, GoldenFrame, ::testing::ValuesIn(GoldenNames("management")), GoldenTestName);

}  // namespace
}  // namespace wlandec::test
