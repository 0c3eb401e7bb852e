// libFuzzer target over the capture tool's adaptation of real capture
// headers: Radiotap, PPI, AVS and Prism readers, the radio facts and the
// link adapter, then the library on what the adapter made. Input: 1 byte
// choosing the link type (bits 0-1, bit 3 for Prism) and the FCS policy, 2 bytes of original length beyond the captured
// one, then the packet. The records of a frame behind the adapter's PPI header, from the fields it wrote there, must be
// the export's reading them back. The packet's bytes are also shown as the texts for people show bytes from outside: no
// format character is left in them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "capture_headers.h"
#include "format_characters.h"
#include "link_adapter.h"
#include "records_entry.h"
#include "wlandec/wlandec.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

constexpr int kLinkTypes[] = {wlandec::capture::kLinkIeee80211, wlandec::capture::kLinkRadiotap,
                              wlandec::capture::kLinkAvs, wlandec::capture::kLinkPpi};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3 || size - 3 > 65535) return 0;
  wlandec::capture::AdapterConfig config;
  config.linktype = (data[0] & 8) != 0 ? wlandec::capture::kLinkPrism : kLinkTypes[data[0] & 3];
  config.silent_frames_have_fcs = (data[0] & 4) != 0;
  const auto extra = static_cast<uint32_t>(data[1] | (data[2] << 8));
  // Exact-size copy so that ASan sees any read past the packet.
  const std::vector<uint8_t> packet(data + 3, data + size);
  const auto caplen = static_cast<uint32_t>(packet.size());
  const uint8_t* bytes = packet.empty() ? data : packet.data();

  switch (config.linktype) {
    case wlandec::capture::kLinkRadiotap: {
      const wlandec::capture::RadioInfo info =
          wlandec::capture::ReadRadiotap(wlandec::capture::ByteSpan(bytes, caplen));
      Check(!info.damage.empty() || info.header_length <= caplen);
      break;
    }
    case wlandec::capture::kLinkPpi: {
      const wlandec::capture::RadioInfo info = wlandec::capture::ReadPpi(wlandec::capture::ByteSpan(bytes, caplen));
      Check(!info.damage.empty() || info.header_length <= caplen);
      break;
    }
    case wlandec::capture::kLinkAvs: {
      const wlandec::capture::RadioInfo info = wlandec::capture::ReadAvs(wlandec::capture::ByteSpan(bytes, caplen));
      Check(!info.damage.empty() || info.header_length <= caplen);
      break;
    }
    case wlandec::capture::kLinkPrism: {
      const wlandec::capture::RadioInfo info = wlandec::capture::ReadPrism(wlandec::capture::ByteSpan(bytes, caplen));
      Check(!info.damage.empty() || info.header_length <= caplen);
      break;
    }
    default: break;
  }
  (void)wlandec::capture::ProbeFcs(config.linktype, bytes, caplen, caplen + extra);

  std::string shown;
  wlandec::capture::AppendVisibleText(&shown, bytes, caplen);
  Check(shown.size() <= std::size_t{caplen} * wlandec::capture::kMaxVisibleTextPerByte);
  const auto* text_bytes = reinterpret_cast<const uint8_t*>(shown.data());
  for (std::size_t i = 0; i < shown.size(); ++i)
    Check(wlandec::capture::FormatCharacterLength(text_bytes + i, shown.size() - i) == 0);

  // Guard bytes behind the adapter's output catch a write past its capacity.
  std::vector<uint8_t> out(wlandec::capture::kAdaptedCapacity + 16, 0xA5);
  wlandec::capture::AdaptedFrame adapted;
  wlandec::capture::AdaptPacket(config, bytes, caplen, caplen + extra, out.data(), &adapted);
  for (std::size_t i = wlandec::capture::kAdaptedCapacity; i < out.size(); ++i) Check(out[i] == 0xA5);
  if (!adapted.damage.empty()) return 0;
  Check(adapted.length <= wlandec::capture::kAdaptedCapacity);
  // Whatever the header claims, the facts stay inside their tables.
  const wlandec::capture::RadioFacts& radio = adapted.radio;
  Check(static_cast<unsigned>(radio.phy) < wlandec::capture::kPhyCount);
  Check(radio.antenna_count <= wlandec::capture::kMaxAntennas);
  Check(radio.has_channel == (radio.channel != 0));
  // The fastest MCS rate of the tables (8 EHT streams at 320 MHz) is below
  // the largest legacy rate a 16-bit field can give.
  Check(radio.rate_kbps <= 65535u * 500u);

  std::vector<uint8_t> frame(out.begin(), out.begin() + adapted.length);
  static std::vector<char> text(WLANDEC_TEXT_CAPACITY);
  text[0] = '\0';
  int32_t text_length = 0;
  MessageInfo info;
  Check(GetMessageInfoAndXML(adapted.flags, static_cast<int32_t>(frame.size()),
                             frame.empty() ? out.data() : frame.data(), &text_length, text.data(), &info) == 1);
  if (adapted.has_ppi) {
    const uint8_t* bytes_out = frame.empty() ? out.data() : frame.data();
    const auto length = static_cast<int32_t>(frame.size());
    MessageInfo export_mi;
    AirpInfo export_ai;
    Check(GetMessageInfoAndAirpInfo(adapted.flags, length, bytes_out, &export_mi, &export_ai) == 1);
    MessageInfo mi;
    AirpInfo ai;
    std::memset(&mi, 0x5A, sizeof mi);
    std::memset(&ai, 0x5A, sizeof ai);
    Check(wlandec::RecordsBehindPpi(adapted.ppi, adapted.flags, length, bytes_out, &mi, &ai) == 1);
    Check(std::memcmp(&mi, &export_mi, sizeof mi) == 0);
    Check(std::memcmp(&ai, &export_ai, sizeof ai) == 0);
    Check(std::memcmp(&mi, &info, sizeof mi) == 0);
  }
  // The trailer keeps the counters on the original frame: never below what
  // the library was given less its own trailer.
  if (adapted.trailer) Check(adapted.data_text_size >= 0);
  return 0;
}
