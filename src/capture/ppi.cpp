// PPI packet header (CACE Technologies Per-Packet Information, DLT 192) with
// one 802.11-Common field in front of the IEEE 802.11-2020 MAC frame, read
// in its fixed 32-byte form: the 8-byte packet header, then the 802.11-Common
// field's 4-byte field header and its 20 bytes of data. The length fields are
// shown but never steer the layout.
#include <string_view>

#include "bit_fields.h"
#include "capture_decoders.h"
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

}  // namespace

int32_t PpiChannelNumber(int32_t frequency_mhz) {
  for (const ChannelRun& run : kChannelRuns)
    if (InRun(run, frequency_mhz)) return run.first_channel + (frequency_mhz - run.first_mhz) / 5;
  return kUnknownChannel;
}

void DecodePpiHeader(FieldCursor& cursor, XmlText& xml, FrameHeader& header, const Records& rec) {
  const MessageInfoRecord mi = rec.mi;
  const AirpInfoRecord ai = rec.ai;

  xml.Open("PPIHeader");
  xml.Number("HeaderVersion", ReadField(&cursor, 1));
  xml.Number("AlignmentFlag", ReadField(&cursor, 1));
  xml.Number("HeaderLength", ReadField(&cursor, 2));
  xml.Number("DLT", ReadField(&cursor, 4));

  xml.Open("Common_802.11");
  xml.Number("FiledType", ReadField(&cursor, 2));
  xml.Number("FiledLength", ReadField(&cursor, 2));

  const uint64_t tsft = cursor.view.le64(cursor.pos);
  cursor.pos += 8;
  xml.Compose("TSFT", tsft);
  mi.Put64(mi::CaptureTimestamp, tsft);

  const int32_t flags = ReadField(&cursor, 2);
  for (int32_t bit = 0; bit < 4; ++bit) {
    const FlagText& f = kCommonFlags[bit];
    xml.Text(f.name, GetBits(flags, bit, 1) ? f.set : f.clear);
  }
  const int32_t fcs_invalid = GetBits(flags, kFcsInvalidBit, 1);
  header.fcs_present = GetBits(flags, kFcsPresentBit, 1);
  header.fcs_invalid = fcs_invalid;
  mi.Put32(mi::FcsStatus, fcs_invalid);
  ai.Put32(ai::FcsInvalid, fcs_invalid);
  if (fcs_invalid == 1) mi.Put32(mi::FcsErrorBytes, header.captured_length);

  // Above 128 the value carries bit 7 as a marker, as the rate bytes of the
  // Supported Rates element do, and the rate is shown without it; 128 itself
  // (64 Mbit/s) is kept. The record keeps the value as read.
  const int32_t rate = ReadField(&cursor, 2);
  mi.Put32(mi::CaptureRate, rate);
  const int32_t shown_rate = rate > 128 ? rate - 128 : rate;
  xml.Compose("Rate", HalfUnits{static_cast<uint32_t>(shown_rate)}, " Mbps");

  const int32_t frequency = ReadField(&cursor, 2);
  if (InRun(kUpperBand, frequency)) mi.Or32(mi::PhyFlags, kPhy5Ghz);
  const int32_t channel = PpiChannelNumber(frequency);
  mi.Put32(mi::CaptureChannelFrequency, frequency);
  mi.Put32(mi::CaptureChannelNumber, channel);
  ai.Put32(ai::ChannelNumber, channel);
  xml.Compose("ChannelFrequency", frequency, ", ChannelNo ", channel);

  const int32_t channel_flags = ReadField(&cursor, 2);
  if (GetBits(channel_flags, kSpectrum5GhzBit, 1)) mi.Or32(mi::PhyFlags, kPhy5Ghz);
  if (GetBits(channel_flags, kCckBit, 1)) mi.Or32(mi::PhyFlags, kPhyCck);
  if (GetBits(channel_flags, kOfdmBit, 1)) mi.Or32(mi::PhyFlags, kPhyOfdm);
  RenderBits(xml, channel_flags, kChannelFlags);

  xml.Number("FHSSHopset", ReadField(&cursor, 1));
  xml.Number("FHSSPattern", ReadField(&cursor, 1));

  const int32_t signal = static_cast<int8_t>(ReadField(&cursor, 1));
  xml.Compose("AntennaSignal", signal, " dBm");
  mi.Put32(mi::SignalDbm, signal);
  const int32_t noise = static_cast<int8_t>(ReadField(&cursor, 1));
  xml.Compose("AntennaNoise", noise, " dBm");
  mi.Put32(mi::NoiseDbm, noise);
  mi.Put32(mi::SignalToNoise, signal - noise);

  xml.Close("Common_802.11");
  xml.Close("PPIHeader");
}

}  // namespace wlandec
