// The two summary records as the decoders write them: packed little-endian
// bytes at the offsets of the public structs, written through helpers that
// store each value with memcpy (no pointer casts at odd offsets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wlandec/wlandec.h"

namespace wlandec {

// A handle to the caller's record bytes: copying it copies the pointer, and
// its const methods still write the record, as a span's would.
//
// Decoders copy the handles they store through into locals first. Record
// bytes may alias anything, so a handle reached through memory (a member, a
// reference) is loaded again after every store; a local one stays in a
// register.
template <std::size_t N>
class Record {
 public:
  explicit Record(uint8_t* bytes) : bytes_(bytes) {}

  uint8_t* bytes() const { return bytes_; }

  // Records are little-endian; so are all hosts we build for, where one
  // memcpy is one unaligned load or store (byte-wise stores followed by a
  // word load of the same field would stall store forwarding).
  void Put32(std::size_t off, int32_t v) const {
    const uint32_t u = ToLittle(static_cast<uint32_t>(v));
    std::memcpy(bytes_ + off, &u, 4);
  }
  int32_t Get32(std::size_t off) const {
    uint32_t u;
    std::memcpy(&u, bytes_ + off, 4);
    return static_cast<int32_t>(ToLittle(u));
  }
  void Add32(std::size_t off, int32_t d) const {
    Put32(off, static_cast<int32_t>(static_cast<uint32_t>(Get32(off)) + static_cast<uint32_t>(d)));
  }
  void Or32(std::size_t off, uint32_t bits) const {
    Put32(off, static_cast<int32_t>(static_cast<uint32_t>(Get32(off)) | bits));
  }
  void Put64(std::size_t off, uint64_t v) const {
    Put32(off, static_cast<int32_t>(static_cast<uint32_t>(v)));
    Put32(off + 4, static_cast<int32_t>(static_cast<uint32_t>(v >> 32)));
  }
  void PutBytes(std::size_t off, const uint8_t* src, std::size_t n) const { std::memcpy(bytes_ + off, src, n); }
  void Fill(std::size_t off, uint8_t value, std::size_t n) const { std::memset(bytes_ + off, value, n); }

 private:
  static uint32_t ToLittle(uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap32(v);
#else
    return v;
#endif
  }

  uint8_t* bytes_;
};

using MessageInfoRecord = Record<sizeof(MessageInfo)>;
using AirpInfoRecord = Record<sizeof(AirpInfo)>;

// The two records of one decoding call. Whoever keeps them beyond a call
// holds them by reference: a copy of the pair is one 16-byte load of the two
// 8-byte stores that made it, a stalled store forward on every frame (bench
// ACK, GetMessageInfo 28.7 ns with a copy in the frame decoder, 26.9 without).
struct Records {
  MessageInfoRecord mi;
  AirpInfoRecord ai;
};

// Field offsets, named as the public structs name them.
#define WLANDEC_FIELD(rec, name) inline constexpr std::size_t name = offsetof(rec, name);
namespace mi {
WLANDEC_FIELD(MessageInfo, CaptureTimestamp)
WLANDEC_FIELD(MessageInfo, TypeSubtypeCode)
WLANDEC_FIELD(MessageInfo, PhyFlags)
WLANDEC_FIELD(MessageInfo, DsChannelFrequency)
WLANDEC_FIELD(MessageInfo, DsChannel)
WLANDEC_FIELD(MessageInfo, CaptureChannelFrequency)
WLANDEC_FIELD(MessageInfo, CaptureChannelNumber)
WLANDEC_FIELD(MessageInfo, CaptureRate)
WLANDEC_FIELD(MessageInfo, SourceAddress)
WLANDEC_FIELD(MessageInfo, DestinationAddress)
WLANDEC_FIELD(MessageInfo, ReasonCode)
WLANDEC_FIELD(MessageInfo, UnicastFlag)
WLANDEC_FIELD(MessageInfo, MulticastFlag)
WLANDEC_FIELD(MessageInfo, BroadcastFlag)
WLANDEC_FIELD(MessageInfo, RetryFlag)
WLANDEC_FIELD(MessageInfo, ValidRetryFlag)
WLANDEC_FIELD(MessageInfo, FcsStatus)
WLANDEC_FIELD(MessageInfo, ManagementFlag)
WLANDEC_FIELD(MessageInfo, ControlFlag)
WLANDEC_FIELD(MessageInfo, DataFlag)
WLANDEC_FIELD(MessageInfo, UnicastBytes)
WLANDEC_FIELD(MessageInfo, MulticastBytes)
WLANDEC_FIELD(MessageInfo, BroadcastBytes)
WLANDEC_FIELD(MessageInfo, RetryBytes)
WLANDEC_FIELD(MessageInfo, FcsErrorBytes)
WLANDEC_FIELD(MessageInfo, ValidRetryBytes)
WLANDEC_FIELD(MessageInfo, ManagementBytes)
WLANDEC_FIELD(MessageInfo, ControlBytes)
WLANDEC_FIELD(MessageInfo, DataBytes)
WLANDEC_FIELD(MessageInfo, TotalBytes)
WLANDEC_FIELD(MessageInfo, DataSubtype)
WLANDEC_FIELD(MessageInfo, EssBeaconFlag)
WLANDEC_FIELD(MessageInfo, IbssBeaconFlag)
WLANDEC_FIELD(MessageInfo, UplinkFlag)
WLANDEC_FIELD(MessageInfo, TransmitterAddress)
WLANDEC_FIELD(MessageInfo, Bssid)
WLANDEC_FIELD(MessageInfo, Ssid)
WLANDEC_FIELD(MessageInfo, SignalDbm)
WLANDEC_FIELD(MessageInfo, NoiseDbm)
WLANDEC_FIELD(MessageInfo, SignalToNoise)
WLANDEC_FIELD(MessageInfo, NetworkType)
WLANDEC_FIELD(MessageInfo, PrivacyFlag)
WLANDEC_FIELD(MessageInfo, SecurityType)
WLANDEC_FIELD(MessageInfo, BeaconInterval)
WLANDEC_FIELD(MessageInfo, ShortPreambleFlag)
WLANDEC_FIELD(MessageInfo, CfParameterSetFlag)
WLANDEC_FIELD(MessageInfo, WdsFlag)
WLANDEC_FIELD(MessageInfo, RateCount)
WLANDEC_FIELD(MessageInfo, Rates)
WLANDEC_FIELD(MessageInfo, HtChannelWidth)
WLANDEC_FIELD(MessageInfo, HtShortGi20)
WLANDEC_FIELD(MessageInfo, HtShortGi40)
WLANDEC_FIELD(MessageInfo, HtMaxAmpduFactor)
WLANDEC_FIELD(MessageInfo, HtMinMpduSpacing)
WLANDEC_FIELD(MessageInfo, HtRxMcsBitmask)
inline constexpr std::size_t kSsidSize = sizeof(MessageInfo::Ssid);
inline constexpr int32_t kMaxRates = static_cast<int32_t>(sizeof(MessageInfo::Rates));
}  // namespace mi
namespace ai {
WLANDEC_FIELD(AirpInfo, SourceAddress)
WLANDEC_FIELD(AirpInfo, DestinationAddress)
WLANDEC_FIELD(AirpInfo, Bssid)
WLANDEC_FIELD(AirpInfo, ProtocolVersion)
WLANDEC_FIELD(AirpInfo, ChannelNumber)
WLANDEC_FIELD(AirpInfo, Ssid)
WLANDEC_FIELD(AirpInfo, FrameType)
WLANDEC_FIELD(AirpInfo, FrameSubtype)
WLANDEC_FIELD(AirpInfo, SequenceNumber)
WLANDEC_FIELD(AirpInfo, FragmentNumber)
WLANDEC_FIELD(AirpInfo, BeaconInterval)
WLANDEC_FIELD(AirpInfo, FrameControlFlags)
WLANDEC_FIELD(AirpInfo, FcsInvalid)
WLANDEC_FIELD(AirpInfo, DataTextSize)
}  // namespace ai
#undef WLANDEC_FIELD

}  // namespace wlandec
