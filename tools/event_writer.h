// The events of exchanges, one row per event (`wlandec events`): a station
// deauthenticated or disassociated, an authentication, an association or
// reassociation request or response, a message of the 4-way or group key
// handshake. Read from the rows' own facts (the frame's addresses, reason
// and status codes, EAPOL kind and SSID), written as CSV under a header row
// or as JSON Lines. Every text a frame carries is escaped for its format.
#pragma once

#include <string>
#include <string_view>

#include "wlandec/capture.h"

namespace wlandec_tool {

// The event a row shows: "deauth", "disassoc", "auth", "assoc_req",
// "assoc_resp", "reassoc_req", "reassoc_resp", "eapol_m1" ... "eapol_m4",
// "group_m1", "group_m2"; "" for a frame that is none, a damaged one, or
// one whose FCS check failed (its fields cannot be trusted).
std::string_view EventOf(const wlandec_frame_row& r);

// The CSV header row (CRLF-terminated); JSON Lines have none.
std::string EventsCsvHeader();

// The frame's event line appended to *line (CSV row or JSON object, each
// ending its line); false, and nothing appended, when the frame is no event.
bool AppendEvent(std::string* line, const wlandec_frame& f, bool json);

// The longest line AppendEvent writes: the fixed columns, a code's text and
// a 255-byte SSID escaped.
constexpr std::size_t kMaxEventLine = 4096;

}  // namespace wlandec_tool
