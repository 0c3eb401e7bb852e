// The element decoders: free functions over a small context, one per
// Element ID with a layout of its own, grouped by the file that holds them;
// an element that is nothing but a fixed run of numbers has its layout
// instead, decoded by FixedElement<layout> (fixed_layout.h).
#pragma once

#include <cstdint>

#include "bytes.h"
#include "element_context.h"
#include "fixed_layout.h"

namespace wlandec {

// Basic elements (ssid_rates.cpp, parameter_sets.cpp, country_hopping.cpp)
bool DecodeSsid(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeSupportedRates(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeExtendedSupportedRates(const ElementContext& ctx, FieldCursor pos, int32_t length);
extern const FixedLayout kFhParameterSet;
bool DecodeDsParameterSet(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeCfParameterSet(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeTim(const ElementContext& ctx, FieldCursor pos, int32_t length);
extern const FixedLayout kIbssParameterSet;
bool DecodeErpInformation(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeCountry(const ElementContext& ctx, FieldCursor pos, int32_t length);
extern const FixedLayout kHoppingPatternParameters;
bool DecodeHoppingPatternTable(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeRequest(const ElementContext& ctx, FieldCursor pos, int32_t length);
// Spectrum management (spectrum.cpp)
extern const FixedLayout kPowerConstraint;
extern const FixedLayout kPowerCapability;
extern const FixedLayout kTpcRequest;
extern const FixedLayout kTpcReport;
extern const FixedLayout kSupportedChannels;
extern const FixedLayout kChannelSwitch;
bool DecodeMeasurementRequest(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeMeasurementReport(const ElementContext& ctx, FieldCursor pos, int32_t length);
extern const FixedLayout kQuiet;
bool DecodeIbssDfs(const ElementContext& ctx, FieldCursor pos, int32_t length);
// Security (security.cpp)
bool DecodeChallengeText(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeRsn(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeWapi(const ElementContext& ctx, FieldCursor pos, int32_t length);
// QoS (qos.cpp)
extern const FixedLayout kBssLoad;
bool DecodeEdcaParameterSet(const ElementContext& ctx, FieldCursor pos, int32_t length);
extern const FixedLayout kTspec;
bool DecodeTclas(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeSchedule(const ElementContext& ctx, FieldCursor pos, int32_t length);
extern const FixedLayout kTsDelay;
extern const FixedLayout kTclasProcessing;
bool DecodeQosCapability(const ElementContext& ctx, FieldCursor pos, int32_t length);
// HT (ht.cpp); extended capabilities and vendor (vendor_extended.cpp)
bool DecodeHtCapabilities(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeHtInformation(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeSecondaryChannelOffset(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeExtendedCapabilities(const ElementContext& ctx, FieldCursor pos, int32_t length);
bool DecodeVendorSpecific(const ElementContext& ctx, FieldCursor pos, int32_t length);

}  // namespace wlandec
