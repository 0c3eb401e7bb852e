/*
 * Turns the figures a StatsCollector has gathered into text: a table for a terminal, one JSON
 * object, and one CSV each for access points and stations. The public Write methods read the
 * collector's totals, aps_, deauths_ and the list from Stations(), change none of them, and append
 * to the caller's string. Small helpers in unnamed namespaces format single cells, so that a value
 * is worded alike wherever it is shown. An absent value becomes a dash in the table, null in JSON
 * and an empty field in CSV. Table text goes through AppendTableText, which escapes what a
 * terminal would act on. The CSV writers depend on their fields being appended in the order of
 * their header strings.
 */
#include "stats.h"

#include "capture_reader.h"
#include "json_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "capture_headers.h"
#include "csv_format.h"
#include "format_characters.h"
#include "security_names.h"
#include "text_format.h"

namespace wlandec::capture {
namespace {

// Indexed by the frame type, 0 to 3, the same range as the first index of by_type_ and
// by_subtype_.
const char* const kTypeNames[4] = {"Management", "Control", "Data", "Reserved"};

// Returns a string by value. Callers pass its c_str() straight into Appendf, which works because
// the temporary lives until the end of that full expression; a pointer kept for longer would
// dangle.
std::string MacText(const uint8_t* mac) {
  std::string s;
  AppendMac(&s, mac);
  return s;
}

// The pointer is into the string's own storage, so it holds only while the string lives unchanged.
// The length must travel separately, as SSID bytes may include zeros.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Type 0 with privacy 0 reads as "open", so callers first check that a beacon or probe response
// was counted; otherwise an access point that announced nothing could be listed as open. A number
// without a name here is still shown, for example 7 as "type 7".
std::string SecurityText(int32_t type, int32_t privacy) {
  switch (type) {
    case 0: return privacy != 0 ? "WEP/WPA" : "open";
    case 1: return "RSN";
    case 2: return "WPA2";
    case 9: return "WAPI-cert";
    case 10: return "WAPI-PSK";
    default: return "type " + std::to_string(type);
  }
}

// The SSID form for JSON and CSV. The table uses QuotedSsid instead, which adds quotes and the
// terminal escapes.
std::string SsidText(const std::string& bytes) {
  std::string out;
  AppendSsidText(&out, Bytes(bytes), bytes.size());
  return out;
}

// Table text of bytes from a frame or a file: printable ASCII and UTF-8
// characters as they are, every other byte as \xHH; and, since a terminal
// acts on them, the C1 controls (U+0080-U+009F) and the format characters
// (Cf: bidirectional overrides and isolates, zero-width spaces ...), which
// could make one text show as another or hide in it, as their bytes too.
// The backslash is \\, and inside quotes " is \", so that a text reads
// back unambiguously.
void AppendTableText(std::string* out, const uint8_t* p, std::size_t n, bool quoted) {
  // Writes one byte as four characters, the high half first: 0x07 becomes \x07.
  auto hex = [out](uint8_t b) {
    out->append("\\x");
    out->push_back(detail::kHexDigits[b >> 4]);
    out->push_back(detail::kHexDigits[b & 0xF]);
  };
  std::size_t i = 0;
  // Every pass moves i forward by at least one byte, either past a printable character or past
  // what was escaped, so the loop ends on any input, malformed UTF-8 included.
  while (i < n) {
    const uint8_t b = p[i];
    if (b >= 0x20 && b <= 0x7E) {
      // The backslash is doubled even outside quotes, since otherwise a literal \x07 in a name
      // could not be told from an escaped byte 7.
      if (b == '\\' || (quoted && b == '"')) out->push_back('\\');
      out->push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    // Bytes below 0x80 that get here are control characters or DEL; they keep length 0 and are
    // escaped singly. Passing n - i keeps the decoder within the text when a character is cut off
    // at its end.
    const std::size_t len = b >= 0x80 ? detail::Utf8XmlCharLength(p + i, n - i) : 0;
    // In UTF-8 the C1 controls are C2 80 to C2 9F, while U+00A0 is C2 A0 and passes as text. The
    // test of len comes first, so that p[i + 1] is read only when the second byte exists.
    const bool c1 = len == 2 && b == 0xC2 && p[i + 1] < 0xA0;
    const bool format = len != 0 && FormatCharacterLength(p + i, len) == len;
    if (len != 0 && !c1 && !format) {
      out->append(reinterpret_cast<const char*>(p + i), len);
      i += len;
      continue;
    }
    // A refused but well-formed character is escaped whole: U+202E gives \xE2\x80\xAE. Where no
    // character was recognised only one byte is taken, so that decoding starts afresh at the next
    // byte and valid text after a bad byte is kept.
    const std::size_t end = i + (len != 0 ? len : 1);
    for (; i < end; ++i) hex(p[i]);
  }
}

// A file's name as the table shows it: by the rule of its other texts.
std::string FileText(const std::string& name) {
  // No quotes surround the name in the heading, so a " in it stays unescaped.
  std::string out;
  AppendTableText(&out, Bytes(name), name.size(), false);
  return out;
}

// The quotes tell a real SSID from the words SsidCell puts in its place, such as (hidden). The
// closing quote also shields an SSID's own trailing spaces from the trimming in EndRow.
std::string QuotedSsid(const std::string& bytes) {
  std::string out = "\"";
  AppendTableText(&out, Bytes(bytes), bytes.size(), true);
  out.push_back('"');
  return out;
}

// A table's manufacturer column: cut at a character boundary to its width.
std::string ManufacturerCell(std::string_view name, std::size_t width) {
  // The name is escaped first and cut afterwards, so the width applies to what is printed. It
  // counts bytes, as printf's padding does, not columns on the screen.
  std::string out;
  AppendTableText(&out, reinterpret_cast<const uint8_t*>(name.data()), name.size(), false);
  if (out.empty()) return "-";
  if (out.size() > width) {
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to one that starts a
    // character. With width 24 and a two-byte character at offsets 23 and 24, out[24] is a
    // continuation byte and the cut becomes 23, which drops the character whole. The test size >
    // width makes out[cut] a valid read.
    std::size_t cut = width;
    while (cut > 0 && (static_cast<uint8_t>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

// When an entry was first and last seen, as the table and the JSON write it.
template <class Time>
std::string SeenText(const Time& t) {
  // The known flag decides, not the value: seconds of 0 would otherwise be printed as a real date
  // in 1970.
  return t.known ? UtcText(t.seconds, t.nanoseconds) : "-";
}

// The key is written in both cases, so a reader finds the same members in every entry and sees
// null for a time that is not known.
template <class Time>
void SeenJson(JsonWriter* w, const char* key, const Time& t) {
  if (t.known)
    w->Key(key).Time(t.seconds, t.nanoseconds);
  else
    w->Key(key).Null();
}

// Lets the compiler check the arguments against the format: parameter 2 is the format and the
// values start at parameter 3. The attribute needs this separate declaration, as GCC does not
// accept it there on a definition.
void Appendf(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Appendf(std::string* out, const char* format, ...) {
  // One call adds at most 511 bytes, the last place being the terminator's. The row writers
  // therefore append lists of open length, such as SSIDs and reason codes, to the output directly.
  char buf[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, not what it stored. A result of 600
  // therefore appends the 511 bytes that are in buf, and a negative result, an error, appends
  // nothing.
  if (n > 0) out->append(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n) : sizeof buf - 1);
}

// uint64_t is unsigned long on some platforms and unsigned long long on others, while %llu takes
// exactly the latter. Counters passed to Appendf go through this cast.
unsigned long long Ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// ---- the radio block of access points and stations ----

template <class Radio>
std::string SignalSpreadText(const Radio& r) {
  // An empty SignalLevels answers 0 for its minimum, median and maximum, which would pass for a
  // real reading of 0 dBm; hence the check first. A filled one gives, for example, -71/-60/-48, in
  // the order the column heading names.
  if (!r.has_signal()) return "-";
  return std::to_string(r.SignalMin()) + "/" + std::to_string(r.SignalMedian()) + "/" + std::to_string(r.SignalMax());
}

// For values where 0 means that none was seen: channel, width and streams.
std::string NumberOrDash(unsigned v) { return v != 0 ? std::to_string(v) : "-"; }

// Writes three members into an object the caller has open. With no signal the keys stay and their
// values are null.
template <class Radio>
void RadioSignalsJson(JsonWriter& w, const Radio& r) {
  struct Level {
    const char* key;
    // A pointer to a const getter of Radio, so that the three values share one loop and one check.
    // It is called on r as (r.*level.value)().
    int (Radio::*value)() const;
  };
  const Level levels[] = {
      {"signal_min_dbm", &Radio::SignalMin},
      {"signal_median_dbm", &Radio::SignalMedian},
      {"signal_max_dbm", &Radio::SignalMax},
  };
  for (const Level& level : levels) {
    w.Key(level.key);
    if (r.has_signal())
      w.I64((r.*level.value)());
    else
      w.Null();
  }
}

// RadioSeen keeps the largest value announced, so a 0 here means that no frame announced one, and
// it is written as null rather than as a number.
template <class Radio>
void RadioCapabilitiesJson(JsonWriter& w, const Radio& r) {
  w.Key("generation");
  if (r.generation != 0)
    w.I64(r.generation);
  else
    w.Null();
  w.Key("width_mhz");
  if (r.width != 0)
    w.I64(r.width);
  else
    w.Null();
  w.Key("streams");
  if (r.streams != 0)
    w.I64(r.streams);
  else
    w.Null();
}

// Adds six fields, each with its comma in front, in the order of kRadioColumns. The row must
// therefore already hold a field, and a missing value still leaves its comma so that later columns
// stay in place.
template <class Radio>
void AppendRadioCsv(std::string* out, const Radio& r) {
  // The braces convert each member to unsigned without narrowing, since a braced list in a
  // range-for needs elements of one type.
  for (const unsigned v : {unsigned{r.generation}, unsigned{r.width}, unsigned{r.streams}}) {
    out->push_back(',');
    if (v != 0) AppendU64(out, v);
  }
  out->push_back(',');
  if (r.has_signal()) AppendI64(out, r.SignalMin());
  out->push_back(',');
  if (r.has_signal()) AppendI64(out, r.SignalMedian());
  out->push_back(',');
  if (r.has_signal()) AppendI64(out, r.SignalMax());
}

// Has no comma at either end, so both CSV headers add one before it. A column added here needs its
// field at the same place in AppendRadioCsv.
constexpr const char* kRadioColumns = "generation,width_mhz,streams,signal_min_dbm,signal_median_dbm,signal_max_dbm";

// Takes 1 to 3 and does no range check. Entry 0 is null and must not reach a std::string or %s,
// which is why callers test kind != 0 first.
const char* KindText(int kind) {
  static const char* const kNames[] = {nullptr, "ap", "mesh", "ibss"};
  return kNames[kind];
}

}  // namespace

// -48.9 is -49, not the -48 integer division gives.
int64_t StatsCollector::RoundedMean(int64_t sum, uint64_t count) {
  // Adds half the divisor before dividing, in doubled numbers to stay with integers. Division
  // truncates toward zero, so a negative sum is negated first and the result negated back: sum
  // -489 over 10 frames gives (978 + 10) / 20 = 49, thus -49. Halves go away from zero, -5 over 2
  // giving -3. The count must not be 0; callers check signal_count before they call.
  const auto n = static_cast<int64_t>(count);
  return sum >= 0 ? (2 * sum + n) / (2 * n) : -((-2 * sum + n) / (2 * n));
}

// Only 4 to 7 have a name; 0, for none seen, and any other number give a dash. The JSON and CSV
// write the number itself instead.
const char* StatsCollector::GenerationText(uint8_t generation) {
  static const char* const kNames[8] = {"-", "-", "-", "-", "Wi-Fi 4", "Wi-Fi 5", "Wi-Fi 6", "Wi-Fi 7"};
  return generation < 8 ? kNames[generation] : "-";
}

// Empty when neither a beacon nor a probe response was counted, because security_type and privacy
// say something only after one of them.
std::string StatsCollector::SecurityOf(const AccessPoint& ap) {
  return ap.beacons + ap.probe_responses > 0 ? SecurityText(ap.security_type, ap.privacy) : std::string();
}

namespace {

// Taking the array by reference lets the compiler deduce N, so the capacity handed on with the
// count is that of the array itself. The suites lie one after the other, kSuiteSize bytes each,
// which is why the address of the first byte is enough.
template <std::size_t N>
std::string SuitesText(const uint8_t (&suites)[N][kSuiteSize], uint16_t count, const char* (*name)(const uint8_t*)) {
  std::string out;
  security_names::AppendSuites(&out, &suites[0][0], count, N, name);
  return out;
}

}  // namespace

// Empty strings mean "not announced", and each writer turns them into its own sign for that.
// Without a label all of them stay empty, so a caller may pass the facts of an access point that
// announced nothing.
StatsCollector::SecurityTexts StatsCollector::SecurityTextsOf(const SecurityFacts& s) {
  SecurityTexts t;
  if (s.label == SecurityLabel::kNone) return t;
  t.label = SecurityLabelName(static_cast<uint8_t>(s.label));
  t.akm_names = SuitesText(s.akm, s.akm_count, AkmName);
  t.pairwise = SuitesText(s.pairwise, s.pairwise_count, CipherName);
  // The two group ciphers are single suites with a flag of their own, unlike the counted lists
  // above. Without the flag the bytes hold no announced suite and must not be named.
  if (s.has_group_cipher) security_names::AppendSuiteName(&t.group_cipher, s.group_cipher, CipherName);
  if (s.has_group_mgmt_cipher) security_names::AppendSuiteName(&t.group_mgmt_cipher, s.group_mgmt_cipher, CipherName);
  t.pmf = PmfName(static_cast<uint8_t>(s.pmf));
  // The element alone is enough for a text: when its state is neither 2 nor 1, "yes" still records
  // that WPS was present.
  if (s.wps) t.wps = s.wps_state == 2 ? "configured" : s.wps_state == 1 ? "not configured" : "yes";
  return t;
}

// The string form of KindText, with the check for 0 built in: an unknown kind gives an empty
// string.
std::string StatsCollector::KindOf(const AccessPoint& ap) {
  const int kind = static_cast<int>(ap.kind);
  return kind != 0 ? KindText(kind) : std::string();
}

// Stations without the access points themselves, busiest first.
namespace {

// The SSID an access point is listed by: the first one with a text, else
// the first one seen; null when it showed none.
template <class Seen>
const Seen* PrimaryOf(const std::vector<Seen>& ssids) {
  // The result points into the vector, so it is valid only while the list is not changed. The
  // fallback matters for an access point whose SSIDs are all without a library text: its first one
  // is still listed.
  for (const Seen& s : ssids)
    if (!s.library.empty()) return &s;
  return ssids.empty() ? nullptr : &ssids.front();
}

// Lists the SSIDs in the order they were seen. An SSID element without bytes is a hidden network;
// an entry without any element shows the library's text, or (none) when that is empty too.
template <class Ap>
std::string SsidCell(const Ap& ap) {
  std::string cell;
  for (const auto& s : ap.ssids) {
    if (!cell.empty()) cell += ", ";
    if (s.element)
      cell += s.bytes.empty() ? "(hidden)" : QuotedSsid(s.bytes);
    else
      cell += s.library.empty() ? "(none)" : QuotedSsid(s.library);
  }
  return cell;
}

// Frames by code, each pair as code, times, frames, the pairs apart by between.
template <class Counts>
std::string JoinCodes(const Counts& counts, const char* between, const char* times) {
  // A pair is never empty text, so an empty out means exactly that no pair has been written yet
  // and no separator is due.
  std::string out;
  for (const auto& [code, frames] : counts.entries()) {
    if (!out.empty()) out += between;
    out += std::to_string(code) + times + std::to_string(frames);
  }
  return out;
}

// "7 x3, 3 x1": the table's form.
template <class Counts>
std::string CodesText(const Counts& counts) {
  return JoinCodes(counts, ", ", " x");
}

// "3:1 7:3": the CSV form.
template <class Counts>
std::string CodesField(const Counts& counts) {
  return JoinCodes(counts, " ", ":");
}

// Writes an array of objects in the order of entries(), and an empty array when no code was
// counted, so the key is there in either case.
template <class Counts>
void WriteCodes(JsonWriter& w, const char* name, const Counts& counts) {
  w.Key(name).BeginArray();
  for (const auto& [code, frames] : counts.entries())
    w.BeginObject().Key("code").U64(code).Key("frames").U64(frames).EndObject();
  w.EndArray();
}

template <class Events>
void WriteEvents(JsonWriter& w, const Events& e) {
  w.Key("events").BeginObject();
  // The two members share a type, and so do the two in the loop below; a braced list needs that,
  // which is why the four kinds take two loops. The pairs hold pointers, so no counts are copied.
  for (const auto& [name, n] :
       {std::pair{"deauthentication", &e.deauthentication}, std::pair{"disassociation", &e.disassociation}}) {
    w.Key(name).BeginObject().Key("frames").U64(n->frames);
    WriteCodes(w, "by_reason", n->reasons);
    w.EndObject();
  }
  for (const auto& [name, x] :
       {std::pair{"authentication", &e.authentication}, std::pair{"association", &e.association}}) {
    w.Key(name).BeginObject().Key("requests").U64(x->requests).Key("responses").U64(x->responses);
    WriteCodes(w, "by_status", x->statuses);
    w.EndObject();
  }
  w.Key("eapol").U64(e.eapol).EndObject();
}

template <class Events>
std::string EventCodesText(const Events& e) {
  std::string out;
  // Leaves out a kind that has no codes, label included, and puts the separator only between kinds
  // that are shown: "deauth reason 7 x3; assoc status 17 x1".
  auto part = [&out](const char* what, const std::string& codes) {
    if (codes.empty()) return;
    if (!out.empty()) out += "; ";
    out += what;
    out += codes;
  };
  part("deauth reason ", CodesText(e.deauthentication.reasons));
  part("disassoc reason ", CodesText(e.disassociation.reasons));
  part("auth status ", CodesText(e.authentication.statuses));
  part("assoc status ", CodesText(e.association.statuses));
  return out;
}

// The CSV columns of the events, after their names in kEventColumns.
// Security, behind the events.
constexpr const char* kApSecurityColumns = ",security_label,akm_names,pairwise,group_cipher,group_mgmt_cipher,pmf,wps";

// Eleven columns, in the order in which AppendEventFields writes them. The string has no comma at
// either end; the headers supply the one before it.
constexpr const char* kEventColumns =
    "deauthentications,deauthentication_reasons,disassociations,disassociation_reasons,"
    "auth_requests,auth_responses,auth_statuses,assoc_requests,assoc_responses,assoc_statuses,eapol";

// Writes each field after its comma, so it continues a row and cannot start one. The code lists go
// through AppendCsvField, the counts are plain digits.
template <class Events>
void AppendEventFields(std::string* out, const Events& e) {
  auto number = [out](uint64_t v) {
    out->push_back(',');
    AppendU64(out, v);
  };
  auto codes = [out](const std::string& text) {
    out->push_back(',');
    AppendCsvField(out, text);
  };
  number(e.deauthentication.frames);
  codes(CodesField(e.deauthentication.reasons));
  number(e.disassociation.frames);
  codes(CodesField(e.disassociation.reasons));
  number(e.authentication.requests);
  number(e.authentication.responses);
  codes(CodesField(e.authentication.statuses));
  number(e.association.requests);
  number(e.association.responses);
  codes(CodesField(e.association.statuses));
  number(e.eapol);
}

template <class Time>
void AppendTimeFields(std::string* out, const Time& t) {
  out->push_back(',');
  // A time takes two columns, the number and its UTC text. When it is not known, the comma above
  // and this one leave both empty, and the columns behind them keep their places.
  if (!t.known) {
    out->push_back(',');
    return;
  }
  AppendTime(out, static_cast<int64_t>(t.seconds), t.nanoseconds);
  out->push_back(',');
  AppendCsvField(out, UtcText(t.seconds, t.nanoseconds));
}

// SSID texts one per line of a CSV field: an SSID's text holds no line
// break (it shows one as \x0A), so the list reads back as it was.
std::string SsidLines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) {
    if (!out.empty()) out.push_back('\n');
    out += t;
  }
  return out;
}

// Must equal the 24 in the %-24s of the access point and station tables: a longer cell would push
// the columns after it out of line.
constexpr std::size_t kManufacturerWidth = 24;

// Ends a table row whose last columns may be empty: without the padding.
void EndRow(std::string* out) {
  while (!out->empty() && out->back() == ' ') out->pop_back();
  out->push_back('\n');
}

// ---- who deauthenticates whom, bursts, handshakes ----------------------------

std::string HandshakeMessages(const Handshake& h, const char* between) {
  std::string out;
  // Bit i of messages stands for entry i of kHandshakeMessageNames, so a value of 5 (bits 0 and 2)
  // lists the first and the third name. The bits record which messages were seen, not how often or
  // in what order.
  for (std::size_t i = 0; i < 6; ++i) {
    if ((h.messages & (1u << i)) == 0) continue;
    if (!out.empty()) out += between;
    out += kHandshakeMessageNames[i];
  }
  return out;
}

// The same form as CodesText, for a plain vector of pairs, which has no entries() to walk.
std::string ReasonsText(const std::vector<std::pair<uint16_t, uint64_t>>& reasons) {
  std::string out;
  for (const auto& [code, frames] : reasons) {
    if (!out.empty()) out += ", ";
    out += std::to_string(code) + " x" + std::to_string(frames);
  }
  return out;
}

void WriteDeauthTable(std::string* out, const DeauthStats& d) {
  // The heading with its count is printed even when there are no pairs, so that a reader can tell
  // none from not examined; the column titles come only with rows.
  Appendf(out, "\nDeauthentications and disassociations: %zu transmitter -> receiver pairs\n", d.pairs().size());
  if (!d.pairs().empty()) {
    Appendf(out, "  %-17s    %-17s %8s %8s  %s\n", "Transmitter", "Receiver", "Deauth", "Disassoc",
            "Reason codes (code x frames)");
    for (const DeauthStats::Pair& p : d.pairs()) {
      Appendf(out, "  %-17s -> %-17s %8llu %8llu  ", MacText(p.transmitter).c_str(), MacText(p.receiver).c_str(),
              Ull(p.deauthentications), Ull(p.disassociations));
      // Appended directly and not through Appendf, whose buffer would cut a long list of codes.
      out->append(ReasonsText(p.reasons));
      EndRow(out);
    }
  }
  // Gathered before anything is printed, because the heading gives their number. Keeping each
  // summary beside its sender also saves computing Bursts() a second time. The pointers refer to
  // d.senders() and are used only while d is unchanged.
  std::vector<std::pair<const DeauthStats::Sender*, BurstSummary>> bursts;
  for (const DeauthStats::Sender& s : d.senders()) {
    const BurstSummary b = s.Bursts();
    if (b.bursts > 0) bursts.emplace_back(&s, b);
  }
  Appendf(out, "\nBursts (more than %u deauthentications or disassociations in a second): %zu transmitters\n",
          kBurstFrames, bursts.size());
  if (!bursts.empty()) {
    Appendf(out, "  %-17s %10s %10s %14s  %s\n", "Transmitter", "Frames", "Bursts", "Peak in second", "First burst");
    for (const auto& [s, b] : bursts) {
      Appendf(out, "  %-17s %10llu %10llu %14llu  %s\n", MacText(s->address).c_str(), Ull(s->frames), Ull(b.bursts),
              Ull(b.peak), UtcText(b.FirstSeconds(), b.FirstNanoseconds()).c_str());
    }
  }
}

template <class Station>
void WriteHandshakeTable(std::string* out, const std::vector<const Station*>& stations) {
  // Stations with something of a handshake are picked first, for the count in the heading. They
  // keep the order of the list passed in.
  std::vector<const Station*> with;
  for (const Station* s : stations)
    if (s->handshake.any()) with.push_back(s);
  Appendf(out, "\nHandshakes: %zu stations\n", with.size());
  if (with.empty()) return;
  Appendf(out, "  %-17s  %-17s %-17s %-8s  %s\n", "Station", "BSSID", "Messages", "Complete", "PMKID");
  for (const Station* s : with) {
    Appendf(out, "  %-17s  %-17s %-17s %-8s  %s\n", MacText(s->address).c_str(),
            s->has_bssid ? MacText(s->bssid).c_str() : "-", HandshakeMessages(s->handshake, " ").c_str(),
            s->handshake.complete() ? "yes" : "no", s->handshake.pmkid ? "yes" : "no");
  }
}

// Adds one member to the station object the caller has open. It is written for every station, with
// an empty messages array when none was seen. The messages are tested bit by bit as in
// HandshakeMessages.
void WriteHandshakeJson(JsonWriter& w, const Handshake& h) {
  w.Key("handshake").BeginObject().Key("messages").BeginArray();
  for (std::size_t i = 0; i < 6; ++i)
    if ((h.messages & (1u << i)) != 0) w.String(kHandshakeMessageNames[i]);
  w.EndArray().Key("complete").Bool(h.complete()).Key("pmkid").Bool(h.pmkid).EndObject();
}

// Adds two arrays to the object the caller has open, which must be the top-level one for the keys
// to stand beside "stations".
void WriteDeauthJson(JsonWriter& w, const DeauthStats& d) {
  w.Key("deauthentication_pairs").BeginArray();
  for (const DeauthStats::Pair& p : d.pairs()) {
    w.BeginObject().Key("transmitter").Mac(p.transmitter).Key("receiver").Mac(p.receiver);
    w.Key("deauthentications").U64(p.deauthentications).Key("disassociations").U64(p.disassociations);
    w.Key("by_reason").BeginArray();
    for (const auto& [code, frames] : p.reasons)
      w.BeginObject().Key("code").U64(code).Key("frames").U64(frames).EndObject();
    w.EndArray().EndObject();
  }
  w.EndArray().Key("deauthentication_bursts").BeginArray();
  for (const DeauthStats::Sender& s : d.senders()) {
    const BurstSummary b = s.Bursts();
    // Senders that never exceeded the limit are left out, and this also keeps the first burst's
    // time from being asked for when there is none.
    if (b.bursts == 0) continue;
    w.BeginObject().Key("transmitter").Mac(s.address).Key("frames").U64(s.frames);
    w.Key("bursts").U64(b.bursts).Key("peak_in_second").U64(b.peak);
    w.Key("first_burst").Time(b.FirstSeconds(), b.FirstNanoseconds()).EndObject();
  }
  w.EndArray();
}

}  // namespace

// The sections have a fixed order, and most print their heading with a count even when it is 0.
// The linktype arguments are used only when links_ holds at most one entry.
void StatsCollector::WriteTable(std::string* out, const std::string& file, int linktype,
                                const std::string& linktype_name) const {
  const OuiTable& oui = Manufacturers();
  if (links_.size() > 1) {
    // A pcapng file of several link types names each, with its frames.
    std::string links;
    for (const Link& l : links_) {
      if (!links.empty()) links += ", ";
      // Gives the number, the name and the frames in brackets, "(1200)" or "(3 skipped)" when the
      // frames of that link type were passed over.
      links += std::to_string(l.linktype) + " " + CaptureReader::LinktypeName(l.linktype) + " (" +
               std::to_string(l.frames.frames) + (l.skipped ? " skipped)" : ")");
    }
    Appendf(out, "Capture: %s (link types %s)\n", FileText(file).c_str(), links.c_str());
  } else {
    Appendf(out, "Capture: %s (link type %d, %s)\n", FileText(file).c_str(), linktype, linktype_name.c_str());
  }
  Appendf(out, "Frames: %llu   Bytes: %llu", Ull(total_.frames), Ull(total_.bytes));
  // Skipped, damaged and undecoded frames are mentioned only when there are some, so the line
  // stays short for an ordinary capture.
  uint64_t skipped = 0;
  for (const Link& l : links_) skipped += l.skipped ? l.frames.frames : 0;
  if (skipped > 0) Appendf(out, "   Skipped (other link types): %llu", Ull(skipped));
  if (damaged_.frames > 0) Appendf(out, "   Damaged: %llu", Ull(damaged_.frames));
  if (undecoded_.frames > 0) Appendf(out, "   Not decoded: %llu", Ull(undecoded_.frames));
  out->append("\n\n");

  // The indent of 2 and the name's 44 make the 46 characters of the headings' first column, so the
  // numbers line up beneath their titles. Change one and the other must follow.
  auto row = [out](const std::string& name, const Counter& c) {
    Appendf(out, "  %-44s %10llu %14llu\n", name.c_str(), Ull(c.frames), Ull(c.bytes));
  };
  Appendf(out, "%-46s %10s %14s\n", "Frames by type and subtype", "Frames", "Bytes");
  for (int type = 0; type < 4; ++type) {
    // Types and subtypes without frames get no row. A type's row comes first and holds its sum,
    // with the subtypes indented by two more spaces below it.
    if (by_type_[type].frames == 0) continue;
    row(std::string(kTypeNames[type]) + " frames", by_type_[type]);
    for (int subtype = 0; subtype < 16; ++subtype) {
      if (by_subtype_[type][subtype].frames == 0) continue;
      int32_t length = 0;
      // The lookup key has the type in bits 8 and up and the subtype in the low bits: type 2 with
      // subtype 8 gives 0x8208. The name comes with its length, and the string is built from both
      // rather than from a terminating zero.
      const char* name = GetSubtypeName(0x8000 | (type << 8) | subtype, &length);
      row("  " + std::string(name, static_cast<std::size_t>(length)), by_subtype_[type][subtype]);
    }
  }
  out->append("\n");
  Appendf(out, "%-46s %10s %14s\n", "Frames by destination address", "Frames", "Bytes");
  row("unicast", unicast_);
  row("multicast", multicast_);
  row("broadcast", broadcast_);
  row("none (no destination address)", no_destination_class_);
  out->append("\n");
  Appendf(out, "%-46s %10s %14s\n", "Retries and FCS errors", "Frames", "Bytes");
  row("retries", retries_);
  row("FCS errors", fcs_errors_);

  Appendf(out, "\nAccess points: %zu\n", aps_.size());
  if (!aps_.empty()) {
    Appendf(out, "  %-17s %-4s %7s %-9s %7s %6s %6s  %-23s  %-23s  %-24s  %s\n", "BSSID", "Kind", "Channel", "Security",
            "Beacons", "Probe", "Signal", "First seen (UTC)", "Last seen (UTC)", "Manufacturer", "SSID");
    for (const AccessPoint& ap : aps_) {
      const std::string signal =
          ap.signal_count > 0 ? std::to_string(RoundedMean(ap.signal_sum, ap.signal_count)) : "-";
      const std::string channel = ap.channel > 0 ? std::to_string(ap.channel) : "-";
      const int kind = static_cast<int>(ap.kind);
      // Decides whether the security column has a meaning. An access point known only from other
      // frames shows a dash there.
      const bool announced = ap.beacons + ap.probe_responses > 0;
      Appendf(out, "  %-17s %-4s %7s %-9s %7llu %6llu %6s  %-23s  %-23s  %-24s  ", MacText(ap.bssid).c_str(),
              kind != 0 ? KindText(kind) : "-", channel.c_str(),
              announced ? SecurityText(ap.security_type, ap.privacy).c_str() : "-", Ull(ap.beacons),
              Ull(ap.probe_responses), signal.c_str(), SeenText(ap.first).c_str(), SeenText(ap.last).c_str(),
              ManufacturerCell(oui.Lookup(ap.bssid), kManufacturerWidth).c_str());
      // The SSIDs come last and without padding, since their length is open; EndRow then drops the
      // blanks left when there are none.
      out->append(SsidCell(ap));
      EndRow(out);
    }
  }
  // Security: what the access points' beacons and probe responses announce.
  std::size_t announcing = 0;
  // Counted ahead for the heading. The test must stay the same as the one that skips entries in
  // the loop below, or the heading and the rows would disagree.
  for (const AccessPoint& ap : aps_) announcing += ap.security.label != SecurityLabel::kNone ? 1 : 0;
  Appendf(out, "\nAccess point security: %zu\n", announcing);
  if (announcing > 0) {
    Appendf(out, "  %-17s %-19s %-24s %-18s %-10s %-13s %-8s  %s\n", "BSSID", "Security", "AKM", "Pairwise", "Group",
            "Group mgmt", "PMF", "WPS");
    for (const AccessPoint& ap : aps_) {
      if (ap.security.label == SecurityLabel::kNone) continue;
      const SecurityTexts t = SecurityTextsOf(ap.security);
      // Returns a pointer into the string it is given, so it may be used only on members of t,
      // which outlives the Appendf call.
      auto cell = [](const std::string& v) { return v.empty() ? "-" : v.c_str(); };
      Appendf(out, "  %-17s %-19s %-24s %-18s %-10s %-13s %-8s  %s", MacText(ap.bssid).c_str(), cell(t.label),
              cell(t.akm_names), cell(t.pairwise), cell(t.group_cipher), cell(t.group_mgmt_cipher), cell(t.pmf),
              cell(t.wps));
      EndRow(out);
    }
  }
  // Fetched once and shared by the station, security, event and handshake sections, which
  // therefore list stations in the same order.
  const std::vector<const Station*> stations = Stations();
  Appendf(out, "\nStations: %zu\n", stations.size());
  if (!stations.empty()) {
    Appendf(out, "  %-17s  %-17s %10s %14s %10s %14s %8s  %-24s  %s\n", "Address", "BSSID", "TX frames", "TX bytes",
            "RX frames", "RX bytes", "Retries", "Manufacturer", "Probed SSIDs");
    for (const Station* s : stations) {
      Appendf(out, "  %-17s  %-17s %10llu %14llu %10llu %14llu %8llu  %-24s  ", MacText(s->address).c_str(),
              s->has_bssid ? MacText(s->bssid).c_str() : "-", Ull(s->tx_frames), Ull(s->tx_bytes), Ull(s->rx_frames),
              Ull(s->rx_bytes), Ull(s->retries), ManufacturerCell(oui.Lookup(s->address), kManufacturerWidth).c_str());
      for (std::size_t i = 0; i < s->probed.size(); ++i) {
        if (i > 0) out->append(", ");
        out->append(QuotedSsid(s->probed[i]));
      }
      EndRow(out);
    }
  }

  // Security: what the stations' (re)association requests chose.
  std::size_t associating = 0;
  // As with the access points, the count uses the same test as the loop that prints the rows.
  for (const Station* s : stations) associating += s->associated != SecurityLabel::kNone ? 1 : 0;
  Appendf(out, "\nStation security (as associated): %zu\n", associating);
  if (associating > 0) {
    Appendf(out, "  %-17s  %-17s  %s\n", "Address", "BSSID", "Security");
    for (const Station* s : stations) {
      if (s->associated == SecurityLabel::kNone) continue;
      Appendf(out, "  %-17s  %-17s  %s", MacText(s->address).c_str(), s->has_bssid ? MacText(s->bssid).c_str() : "-",
              SecurityLabelName(static_cast<uint8_t>(s->associated)));
      EndRow(out);
    }
  }
  WriteRadioTable(out);

  // Events, for every access point and station that saw any.
  struct EventRow {
    // Brings access points and stations into one list although their types differ. Address and
    // events are pointers into aps_ and the stations, which stay unchanged while the table is
    // written.
    const char* role;
    const uint8_t* address;
    const Events* events;
  };
  std::vector<EventRow> with_events;
  // Access points first, then stations, each group in the order of its own table above. Entries
  // without events are left out.
  for (const AccessPoint& ap : aps_)
    if (ap.events.any()) with_events.push_back({"AP", ap.bssid, &ap.events});
  for (const Station* s : stations)
    if (s->events.any()) with_events.push_back({"station", s->address, &s->events});
  Appendf(out, "\nEvents: %zu access points and stations\n", with_events.size());
  if (!with_events.empty()) {
    Appendf(out, "  %-17s %-7s %8s %8s %8s %8s %8s %8s %8s  %s\n", "Address", "Role", "Deauth", "Disassoc", "AuthReq",
            "AuthResp", "AssocReq", "AssocRsp", "EAPOL", "Reason and status codes (code x frames)");
    for (const EventRow& who : with_events) {
      const Events& e = *who.events;
      Appendf(out, "  %-17s %-7s %8llu %8llu %8llu %8llu %8llu %8llu %8llu  ", MacText(who.address).c_str(), who.role,
              Ull(e.deauthentication.frames), Ull(e.disassociation.frames), Ull(e.authentication.requests),
              Ull(e.authentication.responses), Ull(e.association.requests), Ull(e.association.responses), Ull(e.eapol));
      out->append(EventCodesText(e));
      EndRow(out);
    }
  }
  WriteDeauthTable(out, deauths_);
  WriteHandshakeTable(out, stations);
}

// Writes a single object and a final line break. Members are written one after the other, so each
// BeginObject or BeginArray must meet its End on every path, including where a value is null.
void StatsCollector::WriteJson(std::string* out, const std::string& file, int linktype,
                               const std::string& linktype_name) const {
  const OuiTable& oui = Manufacturers();
  JsonWriter w(out);
  w.BeginObject().Key("file").Text(file).Key("linktype").I64(linktype).Key("linktype_name").String(linktype_name);
  w.Key("linktypes").BeginArray();
  // Lists every link type, also when there is only one and also the skipped ones, whereas the
  // table names them singly only when there are several.
  for (const Link& l : links_) {
    w.BeginObject().Key("linktype").I64(l.linktype).Key("name").String(CaptureReader::LinktypeName(l.linktype));
    w.Key("skipped").Bool(l.skipped).Key("frames").U64(l.frames.frames).Key("bytes").U64(l.frames.bytes).EndObject();
  }
  w.EndArray().Key("frames").U64(total_.frames).Key("bytes").U64(total_.bytes);
  w.Key("damaged").Counter(damaged_.frames, damaged_.bytes);
  w.Key("not_decoded").Counter(undecoded_.frames, undecoded_.bytes);
  w.Key("by_type").BeginArray();
  for (int type = 0; type < 4; ++type) {
    if (by_type_[type].frames == 0) continue;
    w.BeginObject().Key("type").I64(type).Key("name").String(kTypeNames[type]);
    w.Key("frames").U64(by_type_[type].frames).Key("bytes").U64(by_type_[type].bytes).EndObject();
  }
  w.EndArray().Key("by_subtype").BeginArray();
  // One flat array for all types, each entry carrying its type and subtype, with the empty ones
  // left out.
  for (int type = 0; type < 4; ++type) {
    for (int subtype = 0; subtype < 16; ++subtype) {
      const Counter& c = by_subtype_[type][subtype];
      if (c.frames == 0) continue;
      int32_t length = 0;
      const char* name = GetSubtypeName(0x8000 | (type << 8) | subtype, &length);
      w.BeginObject().Key("type").I64(type).Key("subtype").I64(subtype);
      w.Key("message").String(std::string_view(name, static_cast<std::size_t>(length)));
      w.Key("frames").U64(c.frames).Key("bytes").U64(c.bytes).EndObject();
    }
  }
  w.EndArray().Key("by_destination").BeginObject();
  w.Key("unicast").Counter(unicast_.frames, unicast_.bytes);
  w.Key("multicast").Counter(multicast_.frames, multicast_.bytes);
  w.Key("broadcast").Counter(broadcast_.frames, broadcast_.bytes);
  w.Key("none").Counter(no_destination_class_.frames, no_destination_class_.bytes);
  w.EndObject();
  w.Key("retries").Counter(retries_.frames, retries_.bytes);
  w.Key("fcs_errors").Counter(fcs_errors_.frames, fcs_errors_.bytes);

  // A value or null.
  auto manufacturer = [&w](std::string_view name) {
    if (name.empty())
      w.Null();
    else
      w.String(name);
  };
  // Accepts null, for an access point without any SSID. A hidden SSID is an element without bytes
  // and gives an empty string, so it remains distinct from null, which means that no element was
  // seen.
  auto ssid_bytes = [&w](const SsidSeen* s) {
    if (s != nullptr && s->element)
      w.Hex(Bytes(s->bytes), s->bytes.size());
    else
      w.Null();
  };
  auto ssid_text = [&w](const SsidSeen* s) {
    if (s != nullptr && s->element)
      w.String(SsidText(s->bytes));
    else
      w.Null();
  };
  w.Key("access_points").BeginArray();
  for (const AccessPoint& ap : aps_) {
    w.BeginObject().Key("bssid").Mac(ap.bssid).Key("kind");
    const int kind = static_cast<int>(ap.kind);
    if (kind != 0)
      w.String(KindText(kind));
    else
      w.Null();
    w.Key("manufacturer");
    manufacturer(oui.Lookup(ap.bssid));
    const SsidSeen* primary = PrimaryOf(ap.ssids);
    // The library's text, written as an empty string and not as null when there is none;
    // "ssid_bytes" and "ssid_text" are the members that make the distinction.
    w.Key("ssid").String(primary != nullptr ? primary->library : std::string());
    w.Key("ssid_bytes");
    ssid_bytes(primary);
    w.Key("ssid_text");
    ssid_text(primary);
    // One entry per SSID seen in each list.
    w.Key("ssids").BeginArray();
    // The three lists walk ap.ssids alike and skip nothing, so the same index means the same SSID
    // in each of them, with null filling the gaps in the last two.
    for (const SsidSeen& s : ap.ssids) w.String(s.library);
    w.EndArray().Key("ssids_bytes").BeginArray();
    for (const SsidSeen& s : ap.ssids) ssid_bytes(&s);
    w.EndArray().Key("ssids_text").BeginArray();
    for (const SsidSeen& s : ap.ssids) ssid_text(&s);
    w.EndArray().Key("channel");
    if (ap.channel > 0)
      w.I64(ap.channel);
    else
      w.Null();
    w.Key("security");
    if (ap.beacons + ap.probe_responses > 0)
      w.String(SecurityText(ap.security_type, ap.privacy));
    else
      w.Null();
    w.Key("beacons").U64(ap.beacons).Key("probe_responses").U64(ap.probe_responses).Key("signal_dbm");
    if (ap.signal_count > 0)
      w.I64(RoundedMean(ap.signal_sum, ap.signal_count));
    else
      w.Null();
    SeenJson(&w, "first_seen", ap.first);
    SeenJson(&w, "last_seen", ap.last);
    WriteEvents(w, ap.events);
    // Security: null where its beacons and probe responses said nothing.
    const SecurityTexts t = SecurityTextsOf(ap.security);
    // Pairs of a key and a pointer into t, so the texts are not copied. The first entry spells out
    // the pair's type, which the others in bare braces take on.
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"security_label", &t.label},
                                     {"akm_names", &t.akm_names},
                                     {"pairwise", &t.pairwise},
                                     {"group_cipher", &t.group_cipher},
                                     {"group_mgmt_cipher", &t.group_mgmt_cipher},
                                     {"pmf", &t.pmf},
                                     {"wps", &t.wps}}) {
      w.Key(key);
      if (value->empty())
        w.Null();
      else
        w.String(*value);
    }
    w.Key("radio").BeginObject().Key("channel");
    // The captured channel, or else the one announced most often; "channel" further up comes from
    // ap.channel and may differ. RadioBand falls back in the same way, so channel and band are
    // null together.
    if (RadioChannel(ap.radio) != 0)
      w.I64(RadioChannel(ap.radio));
    else
      w.Null();
    w.Key("band");
    if (*RadioBand(ap.radio) != '\0')
      w.String(RadioBand(ap.radio));
    else
      w.Null();
    RadioCapabilitiesJson(w, ap.radio);
    RadioSignalsJson(w, ap.radio);
    w.EndObject();
    w.EndObject();
  }
  w.EndArray().Key("stations").BeginArray();
  for (const Station* s : Stations()) {
    w.BeginObject().Key("address").Mac(s->address).Key("manufacturer");
    manufacturer(oui.Lookup(s->address));
    w.Key("bssid");
    if (s->has_bssid)
      w.Mac(s->bssid);
    else
      w.Null();
    w.Key("tx_frames").U64(s->tx_frames).Key("tx_bytes").U64(s->tx_bytes);
    w.Key("rx_frames").U64(s->rx_frames).Key("rx_bytes").U64(s->rx_bytes).Key("retries").U64(s->retries);
    SeenJson(&w, "first_seen", s->first);
    SeenJson(&w, "last_seen", s->last);
    w.Key("probed_ssids").BeginArray();
    // The texts and the bytes are two passes over the same list, so equal positions belong to the
    // same SSID.
    for (const std::string& p : s->probed) w.String(SsidText(p));
    w.EndArray().Key("probed_ssids_bytes").BeginArray();
    for (const std::string& p : s->probed) w.Hex(Bytes(p), p.size());
    w.EndArray();
    WriteEvents(w, s->events);
    // Security.
    w.Key("associated_security");
    if (s->associated != SecurityLabel::kNone)
      w.String(SecurityLabelName(static_cast<uint8_t>(s->associated)));
    else
      w.Null();
    WriteHandshakeJson(w, s->handshake);
    // Holds no channel or band, unlike that of an access point: AddRadio records for a station
    // only its signals and the capabilities from its (re)association requests.
    w.Key("radio").BeginObject();
    RadioCapabilitiesJson(w, s->radio);
    RadioSignalsJson(w, s->radio);
    w.EndObject();
    w.EndObject();
  }
  w.EndArray();
  WriteDeauthJson(w, deauths_);
  w.EndObject();
  out->push_back('\n');
}

// Each row has 41 fields: 15 named in the string below, 11 for events, 7 for security, 2 for
// channel and band, and 6 for the radio. A new column must be put at the same place in the header
// and in the row.
void StatsCollector::WriteApsCsv(std::string* out) const {
  const OuiTable& oui = Manufacturers();
  out->append(
      "bssid,kind,manufacturer,ssid,ssid_bytes,ssids,channel,security,beacons,probe_responses,signal_dbm,"
      "first_seen,first_seen_utc,last_seen,last_seen_utc,");
  // The pieces differ in their commas: the string above ends with one, kEventColumns has none at
  // its ends, and kApSecurityColumns begins with one. Reordering them means moving commas as well.
  out->append(kEventColumns);
  out->append(kApSecurityColumns);
  out->append(",radio_channel,band,");
  out->append(kRadioColumns);
  out->append(kCsvRowEnd);
  for (const AccessPoint& ap : aps_) {
    AppendMac(out, ap.bssid);
    out->push_back(',');
    const int kind = static_cast<int>(ap.kind);
    if (kind != 0) out->append(KindText(kind));
    out->push_back(',');
    AppendCsvText(out, oui.Lookup(ap.bssid));
    out->push_back(',');
    const SsidSeen* primary = PrimaryOf(ap.ssids);
    // Fills two columns, text and bytes. Without an SSID element both stay empty, and the else
    // branch writes only the comma between them.
    if (primary != nullptr && primary->element) {
      AppendCsvText(out, SsidText(primary->bytes));
      out->push_back(',');
      AppendHex(out, Bytes(primary->bytes), primary->bytes.size());
    } else {
      out->push_back(',');
    }
    out->push_back(',');
    // Takes only SSIDs that came in an element, so this list can be shorter than the lists in the
    // JSON, which hold null for the others.
    std::vector<std::string> texts;
    for (const SsidSeen& s : ap.ssids)
      if (s.element) texts.push_back(SsidText(s.bytes));
    AppendCsvText(out, SsidLines(texts));
    out->push_back(',');
    if (ap.channel > 0) AppendI64(out, ap.channel);
    out->push_back(',');
    if (ap.beacons + ap.probe_responses > 0) AppendCsvField(out, SecurityText(ap.security_type, ap.privacy));
    out->push_back(',');
    AppendU64(out, ap.beacons);
    out->push_back(',');
    AppendU64(out, ap.probe_responses);
    out->push_back(',');
    if (ap.signal_count > 0) AppendI64(out, RoundedMean(ap.signal_sum, ap.signal_count));
    // From here on the helpers write the comma before their own fields, so none is added between
    // these calls.
    AppendTimeFields(out, ap.first);
    AppendTimeFields(out, ap.last);
    AppendEventFields(out, ap.events);
    // Security.
    const SecurityTexts t = SecurityTextsOf(ap.security);
    // The order must be that of kApSecurityColumns. A value that was not announced is an empty
    // string and leaves an empty field.
    for (const std::string* v :
         {&t.label, &t.akm_names, &t.pairwise, &t.group_cipher, &t.group_mgmt_cipher, &t.pmf, &t.wps}) {
      out->push_back(',');
      AppendCsvField(out, *v);
    }
    out->push_back(',');
    if (RadioChannel(ap.radio) != 0) AppendI64(out, RadioChannel(ap.radio));
    out->push_back(',');
    out->append(RadioBand(ap.radio));
    AppendRadioCsv(out, ap.radio);
    out->append(kCsvRowEnd);
  }
}

// Each row has 34 fields: 13 named in the string below, 11 for events, 1 for security, 3 for the
// handshake and 6 for the radio, in that order in both header and row.
void StatsCollector::WriteStationsCsv(std::string* out) const {
  const OuiTable& oui = Manufacturers();
  out->append(
      "address,manufacturer,bssid,tx_frames,tx_bytes,rx_frames,rx_bytes,retries,"
      "first_seen,first_seen_utc,last_seen,last_seen_utc,probed_ssids,");
  out->append(kEventColumns);
  out->append(",associated_security");
  out->append(",handshake_messages,handshake_complete,pmkid");
  out->push_back(',');
  out->append(kRadioColumns);
  out->append(kCsvRowEnd);
  for (const Station* s : Stations()) {
    AppendMac(out, s->address);
    out->push_back(',');
    AppendCsvText(out, oui.Lookup(s->address));
    out->push_back(',');
    if (s->has_bssid) AppendMac(out, s->bssid);
    // The order of this list is the order of the columns tx_frames to retries.
    for (const uint64_t v : {s->tx_frames, s->tx_bytes, s->rx_frames, s->rx_bytes, s->retries}) {
      out->push_back(',');
      AppendU64(out, v);
    }
    AppendTimeFields(out, s->first);
    AppendTimeFields(out, s->last);
    out->push_back(',');
    std::vector<std::string> texts;
    // Joined by line breaks into a single field, so one station may span several lines of the file
    // while remaining one CSV record.
    for (const std::string& ssid : s->probed) texts.push_back(SsidText(ssid));
    AppendCsvText(out, SsidLines(texts));
    AppendEventFields(out, s->events);
    // Security.
    out->push_back(',');
    out->append(SecurityLabelName(static_cast<uint8_t>(s->associated)));
    out->push_back(',');
    out->append(HandshakeMessages(s->handshake, " "));
    // The comma is part of the text here, and the flags are written as 1 or 0, where the JSON has
    // true and false.
    out->append(s->handshake.complete() ? ",1" : ",0");
    out->append(s->handshake.pmkid ? ",1" : ",0");
    AppendRadioCsv(out, s->radio);
    out->append(kCsvRowEnd);
  }
}

void StatsCollector::WriteRadioTable(std::string* out) const {
  if (aps_.empty()) return;
  Appendf(out, "\nRadio of access points: %zu\n", aps_.size());
  Appendf(out, "  %-17s %7s %-7s %-10s %5s %7s  %s\n", "BSSID", "Channel", "Band", "Generation", "Width", "Streams",
          "Signal min/median/max");
  for (const AccessPoint& ap : aps_) {
    const RadioSeen& r = ap.radio;
    // An empty string, not null, means that the band is not known, hence the look at its first
    // character below.
    const char* band = RadioBand(r);
    Appendf(out, "  %-17s %7s %-7s %-10s %5s %7s  %s", MacText(ap.bssid).c_str(),
            NumberOrDash(static_cast<unsigned>(RadioChannel(r))).c_str(), *band != '\0' ? band : "-",
            GenerationText(r.generation), NumberOrDash(r.width).c_str(), NumberOrDash(r.streams).c_str(),
            SignalSpreadText(r).c_str());
    EndRow(out);
  }
  const std::vector<const Station*> stations = Stations();
  if (stations.empty()) return;
  Appendf(out, "\nRadio of stations: %zu\n", stations.size());
  Appendf(out, "  %-17s  %-23s  %-10s %5s %7s  %s\n", "Address", "Last seen (UTC)", "Generation", "Width", "Streams",
          "Signal min/median/max");
  for (const Station* s : stations) {
    // The station's row gives its last-seen time where an access point's has channel and band,
    // which are not recorded for stations.
    const RadioSeen& r = s->radio;
    Appendf(out, "  %-17s  %-23s  %-10s %5s %7s  %s", MacText(s->address).c_str(), SeenText(s->last).c_str(),
            GenerationText(r.generation), NumberOrDash(r.width).c_str(), NumberOrDash(r.streams).c_str(),
            SignalSpreadText(r).c_str());
    EndRow(out);
  }
}

}  // namespace wlandec::capture
