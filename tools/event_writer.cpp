/*
 * Turns one decoded frame row into at most one event line, as a CSV row or a JSON object.
 * AppendEvent first asks EventOf for the event's name and stops when there is none; otherwise it
 * gathers the code, its text, the SSID and the broadcast flag once, so both formats print the same
 * facts. The management table drives both steps: a subtype picks the name and says whether a
 * reason or a status code goes with it. Nothing is kept between calls.
 */
#include "event_writer.h"

#include <cstddef>
#include <cstdint>

#include "csv_format.h"
#include "text_format.h"

namespace wlandec_tool {
using namespace wlandec::capture;
namespace {

// Which code a management frame's event shows.
enum class Code : uint8_t { kNone, kReason, kStatus };
struct ManagementEvent {
  std::string_view name;  // "" for a subtype that is no event
  Code code;
};
// Indexed by the 4-bit subtype, so the order is fixed and all 16 slots must exist: the lookups
// mask with 15 and do no other range check.
constexpr ManagementEvent kManagementEvents[16] = {
    {"assoc_req", Code::kNone},       //  0 association request
    {"assoc_resp", Code::kStatus},    //  1 association response
    {"reassoc_req", Code::kNone},     //  2 reassociation request
    {"reassoc_resp", Code::kStatus},  //  3 reassociation response
    {"", Code::kNone},                //  4 probe request
    {"", Code::kNone},                //  5 probe response
    {"", Code::kNone},                //  6 timing advertisement
    {"", Code::kNone},                //  7 reserved
    {"", Code::kNone},                //  8 beacon
    {"", Code::kNone},                //  9 ATIM
    {"disassoc", Code::kReason},      // 10 disassociation
    {"auth", Code::kStatus},          // 11 authentication
    {"deauth", Code::kReason},        // 12 deauthentication
    {"", Code::kNone},                // 13 action
    {"", Code::kNone},                // 14 action no ack
    {"", Code::kNone},                // 15 reserved
};
constexpr uint8_t kManagement = 0;
constexpr uint8_t kData = 2;

// The CSV header comes from this list alone, so its order must match the order in which
// AppendEvent writes the fields.
constexpr std::string_view kColumns[] = {"time",  "frame",     "event", "transmitter", "receiver",
                                         "bssid", "broadcast", "code",  "code_text",   "ssid"};

bool Handshake(uint8_t kind) { return kind >= WLANDEC_EAPOL_M1 && kind <= WLANDEC_EAPOL_GROUP_M2; }

// True only when all six receiver bytes are 0xFF; other group addresses, and a frame without a
// receiver, give false.
bool IsBroadcast(const wlandec_frame_row& r) {
  if (r.has_ra == 0) return false;
  for (const uint8_t b : r.ra)
    if (b != 0xFF) return false;
  return true;
}

// The frame's type and subtype (the upper half of TypeSubtypeCode, whose
// 0x8000 says frame control was read).
uint32_t CodeOf(const wlandec_frame_row& r) { return RecordU32(&r.info, offsetof(MessageInfo, TypeSubtypeCode)) >> 16; }

// The event's code and its text, when the frame shows one.
bool CodeOf(const wlandec_frame_row& r, uint16_t* code, const char** text) {
  // Reason and status share the row's code field, so the table picks which has_ flag must vouch
  // for it. An upper half of 0x800C masks to 12, deauth, and needs has_reason. On false the
  // outputs stay untouched.
  if (r.frame_type != kManagement) return false;
  switch (kManagementEvents[CodeOf(r) & 15].code) {
    case Code::kReason:
      if (r.has_reason == 0) return false;
      *code = r.code;
      *text = wlandec_reason_text(r.code);
      return true;
    case Code::kStatus:
      if (r.has_status == 0) return false;
      *code = r.code;
      *text = wlandec_status_text(r.code);
      return true;
    case Code::kNone: break;
  }
  return false;
}

// The comma is written even without an address, which keeps later columns in place.
void CsvMac(std::string* line, bool has, const uint8_t* mac) {
  if (has) AppendMac(line, mac);
  line->push_back(',');
}

// key brings its own leading comma, quotes and colon.
void JsonMac(std::string* line, std::string_view key, bool has, const uint8_t* mac) {
  line->append(key.data(), key.size());
  if (!has) {
    line->append("null", 4);
    return;
  }
  line->push_back('"');
  AppendMac(line, mac);
  line->push_back('"');
}

}  // namespace

std::string_view EventOf(const wlandec_frame_row& r) {
  if (r.damaged != 0 || r.fcs_invalid != 0 || r.has_frame_control == 0 ||
      RecordU32(&r.airp, offsetof(AirpInfo, ProtocolVersion)) != 0)
    return {};
  const uint32_t code = CodeOf(r);
  // Without this test an unread code of 0 would index slot 0 and pass for an assoc_req.
  if ((code & 0x8000) == 0) return {};
  if (r.frame_type == kManagement) return kManagementEvents[code & 15].name;
  if (r.frame_type == kData && Handshake(r.eapol_kind)) return wlandec_eapol_kind_name(r.eapol_kind);
  return {};
}

std::string EventsCsvHeader() {
  std::string h;
  for (const std::string_view c : kColumns) {
    if (!h.empty()) h.push_back(',');
    h.append(c.data(), c.size());
  }
  h.append(kCsvRowEnd.data(), kCsvRowEnd.size());
  return h;
}

bool AppendEvent(std::string* line, const wlandec_frame& f, bool json) {
  const wlandec_frame_row& r = *f.row;
  const std::string_view event = EventOf(r);
  // Leaves before the first append, so a prefix the caller already put in the line stays as it
  // was.
  if (event.empty()) return false;
  uint16_t code = 0;
  const char* code_text = nullptr;
  const bool has_code = CodeOf(r, &code, &code_text);
  std::string ssid;
  // Escaped twice: here into printable text, later by the CSV or JSON writer for its own syntax.
  if (r.has_ssid != 0) AppendEscapedText(&ssid, f.ssid, r.ssid_length);
  const bool broadcast = IsBroadcast(r);
  if (!json) {
    if (r.has_time != 0) AppendTime(line, r.seconds, r.nanoseconds);
    line->push_back(',');
    AppendU64(line, r.number);
    line->push_back(',');
    line->append(event.data(), event.size());
    line->push_back(',');
    CsvMac(line, r.has_ta != 0, r.ta);
    CsvMac(line, r.has_ra != 0, r.ra);
    CsvMac(line, r.has_bssid != 0, r.bssid);
    line->append(broadcast ? "1," : "0,", 2);
    // has_code, not the value, decides: status 0 prints as 0, a missing code leaves the field
    // empty.
    if (has_code) AppendU64(line, code);
    line->push_back(',');
    if (has_code) AppendCsvField(line, code_text);
    line->push_back(',');
    if (r.has_ssid != 0) AppendCsvText(line, ssid);
    line->append(kCsvRowEnd.data(), kCsvRowEnd.size());
    return true;
  }
  // The brace must be the line's first character and a member must follow it: FrameWriter::Events
  // replaces that one character with the opening that holds the file member.
  line->append("{\"time\":", 8);
  if (r.has_time != 0)
    AppendTime(line, r.seconds, r.nanoseconds);
  else
    line->append("null", 4);
  line->append(",\"frame\":", 9);
  AppendU64(line, r.number);
  line->append(",\"event\":\"", 10);
  line->append(event.data(), event.size());
  line->push_back('"');
  JsonMac(line, ",\"transmitter\":", r.has_ta != 0, r.ta);
  JsonMac(line, ",\"receiver\":", r.has_ra != 0, r.ra);
  JsonMac(line, ",\"bssid\":", r.has_bssid != 0, r.bssid);
  line->append(broadcast ? ",\"broadcast\":true" : ",\"broadcast\":false");
  line->append(",\"code\":", 8);
  if (has_code)
    AppendU64(line, code);
  else
    line->append("null", 4);
  line->append(",\"code_text\":", 13);
  if (has_code)
    AppendJsonString(line, std::string(code_text));
  else
    line->append("null", 4);
  line->append(",\"ssid\":", 8);
  if (r.has_ssid != 0)
    AppendJsonString(line, ssid);
  else
    line->append("null", 4);
  line->append("}\n", 2);
  return true;
}

}  // namespace wlandec_tool
