/*
 * Turns a compile-time list of rows, one per Element ID that has a decoder, into a 256-slot array,
 * so that finding a decoder is a single indexed load. The element walker passes the ID byte to
 * ElementDecoderFor, which reads this array; a null slot makes the walker show the element as
 * unknown, in hex. A new element needs its row in the list, at the place its ID gives it.
 */
#include "element_table.h"

namespace wlandec {
namespace {

struct ElementRow {
  uint8_t id;
  ElementDecoder decode;
};

// Every Element ID with a decoder of its own, in ID order; all others are
// unknown elements.
constexpr ElementRow kElementRows[] = {
    {0, DecodeSsid},
    {1, DecodeSupportedRates},
    {2, FixedElement<kFhParameterSet>},
    {3, DecodeDsParameterSet},
    {4, DecodeCfParameterSet},
    {5, DecodeTim},
    {6, FixedElement<kIbssParameterSet>},
    {7, DecodeCountry},
    {8, FixedElement<kHoppingPatternParameters>},
    {9, DecodeHoppingPatternTable},
    {10, DecodeRequest},
    {11, FixedElement<kBssLoad>},
    {12, DecodeEdcaParameterSet},
    {13, FixedElement<kTspec>},
    {14, DecodeTclas},
    {15, DecodeSchedule},
    {16, DecodeChallengeText},
    {32, FixedElement<kPowerConstraint>},
    {33, FixedElement<kPowerCapability>},
    {34, FixedElement<kTpcRequest>},
    {35, FixedElement<kTpcReport>},
    {36, FixedElement<kSupportedChannels>},
    {37, FixedElement<kChannelSwitch>},
    {38, DecodeMeasurementRequest},
    {39, DecodeMeasurementReport},
    {40, FixedElement<kQuiet>},
    {41, DecodeIbssDfs},
    {42, DecodeErpInformation},
    {43, FixedElement<kTsDelay>},
    {44, FixedElement<kTclasProcessing>},
    {45, DecodeHtCapabilities},
    {46, DecodeQosCapability},
    {48, DecodeRsn},
    {50, DecodeExtendedSupportedRates},
    {61, DecodeHtInformation},
    {62, DecodeSecondaryChannelOffset},
    {68, DecodeWapi},
    {127, DecodeExtendedCapabilities},
    {221, DecodeVendorSpecific},
};

// Starting at -1 lets ID 0 pass, and the <= test also rejects a repeated ID, which IndexById would
// otherwise settle silently in favour of the later row.
constexpr bool RowsInIdOrder() {
  int previous = -1;
  for (const ElementRow& row : kElementRows) {
    if (row.id <= previous) return false;
    previous = row.id;
  }
  return true;
}
static_assert(RowsInIdOrder(), "one row per Element ID, in ID order");

constexpr std::array<ElementDecoder, 256> IndexById() {
  // The braces set every slot to null, so IDs without a row stay null.
  std::array<ElementDecoder, 256> index{};
  for (const ElementRow& row : kElementRows) index[row.id] = row.decode;
  return index;
}

}  // namespace

const std::array<ElementDecoder, 256> kElementIndex = IndexById();

}  // namespace wlandec
