#include "hostile_inputs.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

#include "test_support.h"
#include "wlandec/wlandec.h"

namespace wlandec::hostile {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFrame = WLANDEC_MAX_CAPTURED_LENGTH;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// Management header: frame control, Duration, DA broadcast, SA, BSSID,
// sequence control.
std::vector<uint8_t> ManagementHeader(int subtype) {
  std::vector<uint8_t> f = test::Hex("0000 3A01 FFFFFFFFFFFF 0013A3C0FF01 0013A3C0FF01 1000");
  f[0] = static_cast<uint8_t>(subtype << 4);
  return f;
}

// Beacon fixed fields: timestamp, beacon interval 100, capability ESS.
std::vector<uint8_t> BeaconHeader() {
  std::vector<uint8_t> f = ManagementHeader(8);
  Append(f, test::Hex("0011223344556677 6400 0104"));
  return f;
}

// Appends copies of one element until the frame holds exactly room bytes.
void FillElements(std::vector<uint8_t>& f, std::size_t room, uint8_t id, const std::vector<uint8_t>& info,
                  bool shorten_last) {
  while (f.size() + 2 + info.size() <= room) {
    f.push_back(id);
    f.push_back(static_cast<uint8_t>(info.size()));
    Append(f, info);
  }
  if (f.size() + 3 <= room) {
    // The rest as one more element: a shorter copy, or an unknown element
    // where the decoder wants an exact Length.
    const std::size_t n = room - f.size() - 2;
    f.push_back(shorten_last ? id : uint8_t{222});
    f.push_back(static_cast<uint8_t>(n));
    if (shorten_last)
      f.insert(f.end(), info.begin(), info.begin() + static_cast<std::ptrdiff_t>(n));
    else
      f.insert(f.end(), n, 0x33);
  }
  // One or two bytes: too few for an element, the walk ends on them.
  f.resize(room, 0);
}

std::vector<uint8_t> Pattern(std::size_t n, uint8_t first, uint8_t step) {
  std::vector<uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(first + step * i);
  return out;
}

struct Wrapper {
  const char* name;
  int32_t kind;
  int32_t trailer_mode;
  uint16_t ppi_flags;  // PPI 802.11 flags: bit 0 FCS present, bit 2 FCS invalid
};

// Every capture header kind; PPI with and without an FCS, and with one
// flagged invalid and a DataTextSize trailer behind it.
constexpr Wrapper kWrappers[] = {
    {"none", WLANDEC_KIND_NONE, 0, 0},
    {"radiotap", WLANDEC_KIND_RADIOTAP, 0, 0},
    {"metadata", WLANDEC_KIND_METADATA, 0, 0},
    {"ppi_fcs", WLANDEC_KIND_PPI, 0, 1},
    {"ppi_bad_fcs_trailer", WLANDEC_KIND_PPI, 3, 5},
};

std::vector<uint8_t> CaptureHeader(const Wrapper& w) {
  switch (w.kind) {
    case WLANDEC_KIND_PPI: {
      // version, flags, length 32, DLT 105; 802.11-Common: type 2, length
      // 20, TSFT, flags, rate 54 Mb/s, 2437 MHz, OFDM 2 GHz, hop set and
      // pattern, signal -60 dBm, noise -95 dBm
      std::vector<uint8_t> h = test::Hex("00 00 2000 69000000 0200 1400 0102030405060708");
      Put16(h, w.ppi_flags);
      Append(h, test::Hex("6C00 8509 C000 00 00 C4 A1"));
      return h;
    }
    case WLANDEC_KIND_RADIOTAP:
      // version, pad, length 26, present TSFT|Flags|Rate|Channel|Signal,
      // TSFT, flags (CFP), rate, channel, signal, antenna
      return test::Hex("00 00 1A00 2F000000 0102030405060708 01 0C 8509 C000 C4 00 000000");
    case WLANDEC_KIND_METADATA:
      // version, length 32, mode, flags, PHY type 7, channel 6, RSSI -60,
      // rate, timestamp
      return test::Hex("01 2000 01000000 00000000 07000000 06000000 C4FFFFFF 6C 0102030405060708");
    default: return {};
  }
}

// The frame behind the wrapper's capture header, an FCS when the PPI header
// says so and a DataTextSize when the trailer mode asks for one; the frame
// body is built by body(room) to fill the working copy.
template <typename Body>
Input Wrap(const std::string& name, const Wrapper& w, Body body) {
  Input in;
  in.name = name + "_" + w.name;
  in.flags = WLANDEC_FLAGS(w.kind, w.trailer_mode);
  in.frame = CaptureHeader(w);
  const std::size_t header = in.frame.size();
  const std::size_t trailer = ((w.ppi_flags & 1) != 0 ? 4u : 0u) + (w.trailer_mode > 1 ? 4u : 0u);
  std::vector<uint8_t> frame = body(kMaxFrame - header - trailer);
  Append(in.frame, frame);
  if ((w.ppi_flags & 1) != 0) Append(in.frame, test::Hex("DEADBEEF"));
  if (w.trailer_mode > 1) Put32(in.frame, 1500);
  return in;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::string RegressionsDir() {
  const char* dir = std::getenv("WLANDEC_FUZZ_REGRESSIONS");
  if (dir != nullptr) return dir;
#ifdef WLANDEC_FUZZ_REGRESSIONS_DIR
  return WLANDEC_FUZZ_REGRESSIONS_DIR;
#else
  return "fuzz/regressions";
#endif
}

std::string CorpusDir() {
  const char* dir = std::getenv("WLANDEC_CORPUS");
  if (dir != nullptr) return dir;
#ifdef WLANDEC_CORPUS_DIR
  return WLANDEC_CORPUS_DIR;
#else
  return "tests/data/captures";
#endif
}

std::vector<Input> CorpusFrames() {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(CorpusDir(), error)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".pcap" || ext == ".pcapng") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Input> out;
  std::set<std::pair<int32_t, std::vector<uint8_t>>> seen;
  for (const fs::path& file : files) {
    const std::vector<test::CapturedFrame> frames = test::ReadCapture(file.string());
    for (std::size_t i = 0; i < frames.size(); ++i) {
      Input in;
      if (!test::AdaptFrame(frames[i], &in.flags, &in.frame)) continue;
      if (!seen.insert({in.flags, in.frame}).second) continue;
      in.name = file.filename().string() + "#" + std::to_string(i + 1);
      out.push_back(std::move(in));
    }
  }
  return out;
}

std::vector<Input> WithFlagVariants(const std::vector<Input>& frames) {
  std::vector<Input> out;
  out.reserve(frames.size() * 7);
  for (const Input& f : frames) {
    const int32_t kind = f.flags & WLANDEC_KIND_MASK;
    for (int32_t tm : {0, 2, 3, 4}) {
      Input v = f;
      v.flags = WLANDEC_FLAGS(kind, tm);
      v.name += " tm" + std::to_string(tm);
      out.push_back(std::move(v));
    }
    for (int32_t other = WLANDEC_KIND_PPI; other <= WLANDEC_KIND_NONE; ++other) {
      if (other == kind) continue;
      Input v = f;
      v.flags = WLANDEC_FLAGS(other, 3);
      v.name += " as kind " + std::to_string(other);
      out.push_back(std::move(v));
    }
  }
  return out;
}

std::vector<Input> Prefixes(const std::vector<Input>& frames, std::size_t per_file) {
  std::vector<Input> out;
  std::string file;
  std::size_t taken = 0;
  for (const Input& f : frames) {
    const std::string this_file = f.name.substr(0, f.name.find('#'));
    if (this_file != file) {
      file = this_file;
      taken = 0;
    }
    if (taken++ >= per_file) continue;
    for (std::size_t n = 0; n < f.frame.size(); ++n) {
      Input p;
      p.name = f.name + "[:" + std::to_string(n) + "]";
      p.flags = f.flags;
      p.frame.assign(f.frame.begin(), f.frame.begin() + static_cast<std::ptrdiff_t>(n));
      out.push_back(std::move(p));
    }
  }
  return out;
}

bool ReadRawInputs(const std::string& path, std::vector<Input>* out) {
  std::vector<fs::path> files;
  if (fs::is_directory(path)) {
    for (const auto& entry : fs::directory_iterator(path))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  bool ok = true;
  for (const fs::path& file : files) {
    const std::vector<uint8_t> raw = ReadFile(file);
    if (raw.size() < 6) {
      ok = false;
      continue;
    }
    Input in;
    in.name = file.filename().string();
    in.flags = static_cast<int32_t>(uint32_t{raw[0]} | uint32_t{raw[1]} << 8 | uint32_t{raw[2]} << 16 |
                                    uint32_t{raw[3]} << 24);
    in.capacity = static_cast<std::size_t>(raw[4] | raw[5] << 8);
    in.frame.assign(raw.begin() + 6, raw.end());
    out->push_back(std::move(in));
  }
  return ok;
}

std::vector<Input> RegressionInputs() {
  std::vector<Input> out;
  if (fs::is_directory(RegressionsDir())) ReadRawInputs(RegressionsDir(), &out);
  return out;
}

std::vector<uint8_t> ProbeRequestWithSsid(const std::vector<uint8_t>& ssid) {
  std::vector<uint8_t> f = ManagementHeader(4);
  f.push_back(0);
  f.push_back(static_cast<uint8_t>(ssid.size()));
  Append(f, ssid);
  // A DS Parameter Set behind it, so that the SSID is not the last element.
  Append(f, test::Hex("03 01 06"));
  return f;
}

std::vector<uint8_t> RatesBeacon() {
  std::vector<uint8_t> f = BeaconHeader();
  FillElements(f, kMaxFrame, 1, Pattern(255, 0x02, 7), true);
  return f;
}

std::vector<Input> WorstCaseFrames() {
  // Bodies: name, element ID, information field, whether the last element
  // may be shortened (decoders without a Length test).
  struct ElementFill {
    const char* name;
    uint8_t id;
    std::vector<uint8_t> info;
    bool shorten;
  };
  const std::vector<ElementFill> fills = {
      {"rates", 1, Pattern(255, 0x02, 7), true},
      {"extended_rates", 50, Pattern(255, 0x82, 3), true},
      {"unknown_elements", 200, Pattern(255, 0x00, 1), true},
      {"short_unknown_elements", 17, {0xAB}, false},
      {"empty_unknown_elements", 222, {}, false},
      {"hopping_tables", 9, Pattern(255, 0x01, 1), true},
      {"hopping_tables_flag0", 9, Pattern(255, 0x00, 0), true},
      {"country", 7, Pattern(255, 0x41, 1), true},
      {"request", 10, Pattern(255, 0x00, 1), true},
      {"tim", 5, Pattern(255, 0x00, 3), true},
      {"challenge_text", 16, Pattern(255, 0x10, 5), true},
      {"erp", 42, {0x05}, false},
      {"ht_capabilities", 45, Pattern(26, 0xFF, 0), false},
      {"ht_information", 61, Pattern(22, 0xFF, 0), false},
      {"edca", 12, Pattern(18, 0xFF, 0), false},
      {"tspec", 13, Pattern(55, 0xFF, 0), false},
      {"tclas", 14, Pattern(255, 0x00, 1), true},
      {"rsn", 48,
       test::Hex("0100 000FAC02 0400 000FAC04 000FAC02 000FAC01 000FAC05 0400 000FAC01 000FAC02 000FAC03 "
                 "000FAC04 FFFF"),
       false},
      {"wapi", 68,
       test::Hex("0100 0400 00147201 00147202 00147201 00147202 0400 00147201 00147201 00147201 00147201 "
                 "00147201 FFFF"),
       false},
      {"measurement_reports", 39,
       [] {
         std::vector<uint8_t> v = test::Hex("01 00 02 06 0011223344556677 1027");
         Append(v, Pattern(255 - v.size(), 0x80, 1));
         return v;
       }(),
       true},
      {"measurement_requests", 38, Pattern(255, 0x00, 1), true},
      {"ibss_dfs", 41, Pattern(255, 0x11, 1), true},
      {"vendor", 221, Pattern(255, 0x00, 1), true},
      {"extended_capabilities", 127, Pattern(255, 0xFF, 0), true},
      {"quiet", 40, Pattern(6, 0xFF, 0), false},
  };
  std::vector<Input> out;
  for (const Wrapper& w : kWrappers) {
    for (const ElementFill& fill : fills) {
      out.push_back(Wrap(fill.name, w, [&](std::size_t room) {
        std::vector<uint8_t> f = BeaconHeader();
        FillElements(f, room, fill.id, fill.info, fill.shorten);
        return f;
      }));
    }
    // An SSID of Length 255 first, then rates: the longest SSID line.
    out.push_back(Wrap("long_ssid", w, [](std::size_t room) {
      std::vector<uint8_t> f = BeaconHeader();
      f.push_back(0);
      f.push_back(255);
      Append(f, Pattern(255, 0x20, 1));
      FillElements(f, room, 1, Pattern(255, 0x02, 7), true);
      return f;
    }));
    // Every management subtype with a body full of rate elements.
    for (int subtype : {0, 1, 2, 3, 4, 5, 10, 11, 12}) {
      out.push_back(Wrap("management_subtype_" + std::to_string(subtype), w, [subtype](std::size_t room) {
        std::vector<uint8_t> f = ManagementHeader(subtype);
        Append(f, Pattern(12, 0x01, 0));
        FillElements(f, room, 1, Pattern(255, 0x02, 7), true);
        return f;
      }));
    }
    // Four-address QoS data with HT control and the longest payload.
    out.push_back(Wrap("qos_data", w, [](std::size_t room) {
      std::vector<uint8_t> f =
          test::Hex("8883 2C00 0013A3C0FF01 0013A3C0FF02 0013A3C0FF03 2000 0013A3C0FF04 0500 01020304");
      Append(f, Pattern(room - f.size(), 0x00, 1));
      return f;
    }));
    // Block Ack followed by junk up to the limit.
    out.push_back(Wrap("block_ack", w, [](std::size_t room) {
      std::vector<uint8_t> f = test::Hex("9400 0000 0013A3C0FF01 0013A3C0FF02 0400 1000");
      Append(f, Pattern(room - f.size(), 0xFF, 0));
      return f;
    }));
    // An ACK followed by junk up to the limit.
    out.push_back(Wrap("ack", w, [](std::size_t room) {
      std::vector<uint8_t> f = test::Hex("D400 0000 0013A3C0FF01");
      Append(f, Pattern(room - f.size(), 0x5A, 0));
      return f;
    }));
  }
  return out;
}

}  // namespace wlandec::hostile
