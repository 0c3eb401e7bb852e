#include "elements/element_table.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

namespace wlandec {
namespace {

using D = ManagementFrameDecoder;

struct ElementRow {
  uint8_t id;
  D::ElementMember decode;
};

// Every Element ID with a decoder of its own; all others are unknown elements.
constexpr ElementRow kRows[] = {
    {0, &D::DecodeSsid},
    {1, &D::DecodeSupportedRates},
    {2, &D::DecodeFhParameterSet},
    {3, &D::DecodeDsParameterSet},
    {4, &D::DecodeCfParameterSet},
    {5, &D::DecodeTim},
    {6, &D::DecodeIbssParameterSet},
    {7, &D::DecodeCountry},
    {8, &D::DecodeHoppingPatternParameters},
    {9, &D::DecodeHoppingPatternTable},
    {10, &D::DecodeRequest},
    {11, &D::DecodeBssLoad},
    {12, &D::DecodeEdcaParameterSet},
    {13, &D::DecodeTspec},
    {14, &D::DecodeTclas},
    {15, &D::DecodeSchedule},
    {16, &D::DecodeChallengeText},
    {32, &D::DecodePowerConstraint},
    {33, &D::DecodePowerCapability},
    {34, &D::DecodeTpcRequest},
    {35, &D::DecodeTpcReport},
    {36, &D::DecodeSupportedChannels},
    {37, &D::DecodeChannelSwitchAnnouncement},
    {38, &D::DecodeMeasurementRequest},
    {39, &D::DecodeMeasurementReport},
    {40, &D::DecodeQuiet},
    {41, &D::DecodeIbssDfs},
    {42, &D::DecodeErpInformation},
    {43, &D::DecodeTsDelay},
    {44, &D::DecodeTclasProcessing},
    {45, &D::DecodeHtCapabilities},
    {46, &D::DecodeQosCapability},
    {48, &D::DecodeRsn},
    {50, &D::DecodeExtendedSupportedRates},
    {61, &D::DecodeHtInformation},
    {62, &D::DecodeSecondaryChannelOffset},
    {68, &D::DecodeWapi},
    {127, &D::DecodeExtendedCapabilities},
    {221, &D::DecodeVendorSpecific},
};

// The plain-function form of one row's member: a jump to the member, so the
// table stays one list of {id, member} rows.
template <std::size_t Row>
int32_t CallRow(D& decoder, FieldCursor pos, XmlText& xml, int32_t length) {
  return (decoder.*kRows[Row].decode)(pos, xml, length);
}

template <std::size_t... Row>
constexpr std::array<D::ElementDecoder, 256> BuildIndex(std::index_sequence<Row...>) {
  std::array<D::ElementDecoder, 256> index{};
  ((index[kRows[Row].id] = &CallRow<Row>), ...);
  return index;
}

}  // namespace

const std::array<D::ElementDecoder, 256> kElementDecoders = BuildIndex(std::make_index_sequence<std::size(kRows)>());

}  // namespace wlandec
