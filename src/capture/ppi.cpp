// PPI packet header (CACE Technologies Per-Packet Information, DLT 192) with
// one 802.11-Common field in front of the IEEE 802.11-2020 MAC frame, read
// in its fixed 32-byte form: the 8-byte packet header, then the 802.11-Common
// field's 4-byte field header and its 20 bytes of data. The length fields are
// shown but never steer the layout.
#include <string_view>

#include "bit_fields.h"
#include "capture_decoders.h"
#include "line_out.h"
#include "number_format.h"

namespace wlandec {
namespace {

// 802.11-Common flags: only bits 0 to 3 carry meaning for the host.
struct FlagText {
  std::string_view name;
  std::string_view clear;
  std::string_view set;
};
constexpr FlagText kCommonFlags[] = {
    {"FCSPresent", "No Present", "Present"},
    {"TSFTFlag", "microseconds", "seconds"},
    {"FCSValidity", "valid", "Invalid"},
    {"PHYErrorFlag", "No error", "error"},
};
constexpr int32_t kFcsPresentBit = 0;
constexpr int32_t kFcsInvalidBit = 2;

constexpr BitField kChannelFlags[] = {
    {"Turbo", 4, 1},
    {"CCK", 5, 1},
    {"OFDM", 6, 1},
    {"Spectrum_2GHZ", 7, 1},
    {"Spectrum_5GHZ", 8, 1},
    {"Passive", 9, 1},
    {"DynamicCCK_OFDM", 10, 1},
    {"GFSK", 11, 1},
};
constexpr int32_t kCckBit = 5;
constexpr int32_t kOfdmBit = 6;
constexpr int32_t kSpectrum5GhzBit = 8;

// PhyFlags bits of MessageInfo.
constexpr uint32_t kPhy5Ghz = 1;
constexpr uint32_t kPhyCck = 2;
constexpr uint32_t kPhyOfdm = 4;

// Channel numbers by centre frequency: each row is a run of channels, one
// every step_mhz, numbered by their distance in 5 MHz units from the run's
// first. Frequencies off a run's steps or outside every run are not channels
// the host tracks and get channel 1.
struct ChannelRun {
  int32_t first_mhz;
  int32_t last_mhz;
  int32_t step_mhz;
  int32_t first_channel;
};
constexpr ChannelRun kChannelRuns[] = {
    {2412, 2472, 5, 1},     // 2.4 GHz, channels 1 to 13
    {2484, 2484, 5, 14},    // Japan's channel 14, off the 5 MHz grid
    {5170, 5240, 10, 34},   // U-NII-1, channels 34 to 48
    {5260, 5320, 20, 52},   // U-NII-2A, channels 52 to 64
    {5500, 5700, 20, 100},  // U-NII-2C, channels 100 to 140
    {5745, 5825, 20, 149},  // U-NII-3, channels 149 to 165
};
// The U-NII-3 run is the one frequency test for 5 GHz: the lower 5 GHz bands
// count only through the channel flags.
constexpr const ChannelRun& kUpperBand = kChannelRuns[5];
constexpr int32_t kUnknownChannel = 1;

bool InRun(const ChannelRun& run, int32_t mhz) {
  return mhz >= run.first_mhz && mhz <= run.last_mhz && (mhz - run.first_mhz) % run.step_mhz == 0;
}

// The fixed form's fields, in frame order.
struct PpiFields {
  int32_t version = 0;
  int32_t alignment = 0;
  int32_t header_length = 0;
  int32_t dlt = 0;
  int32_t field_type = 0;
  int32_t field_length = 0;
  uint64_t tsft = 0;
  int32_t flags = 0;
  int32_t rate = 0;
  int32_t frequency = 0;
  int32_t channel = 0;
  int32_t channel_flags = 0;
  int32_t hopset = 0;
  int32_t pattern = 0;
  int32_t signal = 0;
  int32_t noise = 0;
};

PpiFields ReadPpiFields(const ByteView& b) {
  PpiFields f;
  f.version = b.u8(0);
  f.alignment = b.u8(1);
  f.header_length = static_cast<int32_t>(b.le16(2));
  f.dlt = static_cast<int32_t>(b.le32(4));
  f.field_type = static_cast<int32_t>(b.le16(8));
  f.field_length = static_cast<int32_t>(b.le16(10));
  f.tsft = b.le64(12);
  f.flags = static_cast<int32_t>(b.le16(20));
  // Above 128 the value carries bit 7 as a marker, as the rate bytes of the
  // Supported Rates element do, and the rate is shown without it; 128 itself
  // (64 Mbit/s) is kept. The record keeps the value as read.
  f.rate = static_cast<int32_t>(b.le16(22));
  f.frequency = static_cast<int32_t>(b.le16(24));
  f.channel = PpiChannelNumber(f.frequency);
  f.channel_flags = static_cast<int32_t>(b.le16(26));
  f.hopset = b.u8(28);
  f.pattern = b.u8(29);
  f.signal = static_cast<int8_t>(b.u8(30));
  f.noise = static_cast<int8_t>(b.u8(31));
  return f;
}

struct PpiLayout {
  template <class Out>
  static constexpr void Lines(Out& out, const PpiFields& f) {
    out.Open("PPIHeader");
    out.Number("HeaderVersion", f.version);
    out.Number("AlignmentFlag", f.alignment);
    out.Number("HeaderLength", f.header_length);
    out.Number("DLT", f.dlt);
    out.Open("Common_802.11");
    out.Number("FiledType", f.field_type);
    out.Number("FiledLength", f.field_length);
    out.Compose("TSFT", f.tsft);
    for (int32_t bit = 0; bit < 4; ++bit) {
      const FlagText& flag = kCommonFlags[bit];
      out.Choice(flag.name, GetBits(f.flags, bit, 1) != 0, flag.set, flag.clear);
    }
    out.Compose("Rate", HalfUnits{static_cast<uint32_t>(f.rate > 128 ? f.rate - 128 : f.rate)}, " Mbps");
    out.Compose("ChannelFrequency", f.frequency, ", ChannelNo ", f.channel);
    out.Bits(f.channel_flags, kChannelFlags);
    out.Number("FHSSHopset", f.hopset);
    out.Number("FHSSPattern", f.pattern);
    out.Compose("AntennaSignal", f.signal, " dBm");
    out.Compose("AntennaNoise", f.noise, " dBm");
    out.Close("Common_802.11");
    out.Close("PPIHeader");
  }
};

}  // namespace

int32_t PpiChannelNumber(int32_t frequency_mhz) {
  for (const ChannelRun& run : kChannelRuns)
    if (InRun(run, frequency_mhz)) return run.first_channel + (frequency_mhz - run.first_mhz) / 5;
  return kUnknownChannel;
}

namespace {

// The channel is the one the text shows beside the frequency.
void ApplyFields(const PpiCommon& c, int32_t channel, FrameHeader& header, const Records& rec) {
  const MessageInfoRecord mi = rec.mi;
  const AirpInfoRecord ai = rec.ai;
  mi.Put64(mi::CaptureTimestamp, c.tsft);
  const int32_t fcs_invalid = GetBits(c.flags, kFcsInvalidBit, 1);
  header.fcs_present = GetBits(c.flags, kFcsPresentBit, 1);
  header.fcs_invalid = fcs_invalid;
  mi.Put32(mi::FcsStatus, fcs_invalid);
  ai.Put32(ai::FcsInvalid, fcs_invalid);
  if (fcs_invalid == 1) mi.Put32(mi::FcsErrorBytes, header.captured_length);
  mi.Put32(mi::CaptureRate, c.rate);

  if (InRun(kUpperBand, c.frequency)) mi.Or32(mi::PhyFlags, kPhy5Ghz);
  mi.Put32(mi::CaptureChannelFrequency, c.frequency);
  mi.Put32(mi::CaptureChannelNumber, channel);
  ai.Put32(ai::ChannelNumber, channel);
  if (GetBits(c.channel_flags, kSpectrum5GhzBit, 1)) mi.Or32(mi::PhyFlags, kPhy5Ghz);
  if (GetBits(c.channel_flags, kCckBit, 1)) mi.Or32(mi::PhyFlags, kPhyCck);
  if (GetBits(c.channel_flags, kOfdmBit, 1)) mi.Or32(mi::PhyFlags, kPhyOfdm);

  mi.Put32(mi::SignalDbm, c.signal);
  mi.Put32(mi::NoiseDbm, c.noise);
  mi.Put32(mi::SignalToNoise, c.signal - c.noise);
}

}  // namespace

void ApplyPpiCommon(const PpiCommon& common, FrameHeader& header, const Records& rec) {
  ApplyFields(common, PpiChannelNumber(common.frequency), header, rec);
}

void DecodePpiHeader(FieldCursor& cursor, XmlText& xml, FrameHeader& header, const Records& rec) {
  // The whole fixed form at once: zeros where the frame is shorter, as the
  // bounded reads would give.
  uint8_t bytes[kPpiHeaderSize];
  cursor.view.copy(cursor.pos, bytes, kPpiHeaderSize);
  cursor.pos += kPpiHeaderSize;
  const PpiFields f = ReadPpiFields(ByteView{bytes, kPpiHeaderSize});

  PpiCommon common;
  common.tsft = f.tsft;
  common.flags = f.flags;
  common.rate = f.rate;
  common.frequency = f.frequency;
  common.channel_flags = f.channel_flags;
  common.signal = f.signal;
  common.noise = f.noise;
  ApplyFields(common, f.channel, header, rec);

  xml.Block<PpiLayout>(f);
}

}  // namespace wlandec
