// The golden frames of this suite, golden/NAME.hex: each decodes to NAME.xml.
#include "golden.h"

namespace wlandec::test {
namespace {

INSTANTIATE_TEST_SUITE_P(Api, GoldenFrame, ::testing::ValuesIn(GoldenNames("api")), GoldenTestName);

}  // namespace
}  // namespace wlandec::test
