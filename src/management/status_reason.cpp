/*
 * Turns the 16-bit status and reason codes of management frame bodies into display text. Two row
 * lists are expanded at compile time into dense arrays with a filler text in the gaps, so a lookup
 * at run time is a range check and one index. Both public functions share that lookup and differ
 * only in table and error text. Everything here is constant, and the returned views point at
 * string literals, so callers may keep them without copying.
 */
#include "status_reason.h"

#include <array>
#include <cstddef>

namespace wlandec {
namespace {

// One row of a source list. The code becomes an array index, so rows may stand in any order; if
// two rows had the same code, the later one would win.
struct CodeText {
  int32_t code;
  std::string_view text;
};

// Serves two cases that must read alike: gaps inside a table, and codes behind a table's last slot
// up to 65535.
constexpr std::string_view kReserved = "Reserved";

// The texts shared by status codes 40 to 45 and reason codes 13 and 18 to 22.
constexpr std::string_view kInvalidElement =
    "Invalid information element, i.e., an information element defined in this standard for which the "
    "content does not meet the specifications in Clause 7";
// This text and the next four are used in the same order by both lists: status codes 41 to 45
// match reason codes 18 to 22, a fixed distance of 23. The invalid element text does not follow
// that distance, being status 40 but reason 13.
constexpr std::string_view kInvalidGroupCipher = "Invalid group cipher";
constexpr std::string_view kInvalidPairwiseCipher = "Invalid pairwise cipher";
constexpr std::string_view kInvalidAkmp = "Invalid AKMP";
constexpr std::string_view kUnsupportedRsnVersion = "Unsupported RSN information element version";
constexpr std::string_view kInvalidRsnCapabilities = "Invalid RSN information element capabilities";

// Codes 2 to 9, 27 to 31, 36 and 52 up are reserved.
constexpr CodeText kStatusRows[] = {
    {0, "Successful"},
    {1, "Unspecified failure"},
    {10, "Cannot support all requested capabilities in the Capability Information field"},
    {11, "Reassociation denied due to inability to confirm that association exists"},
    {12, "Association denied due to reason outside the scope of this standard"},
    {13, "Responding station does not support the specified authentication algorithm"},
    {14,
     "Received an Authentication frame with authentication transaction sequence number out of expected "
     "sequence"},
    {15, "Authentication rejected because of challenge failure"},
    {16, "Authentication rejected due to timeout waiting for next frame in sequence"},
    {17, "Association denied because AP is unable to handle additional associated stations"},
    {18,
     "Association denied due to requesting station not supporting all of the data rates int the "
     "BSSBasicRateSet parameter"},
    {19, "Association denied due to requesting STA not supporting the short preamble option"},
    {20, "Association denied due to requesting STA not supporting the PBCC modulation option"},
    {21, "Association denied due to requesting STA not supporting the Channel Agility option"},
    {22, "Association request rejected because Spectrum Management capability is required"},
    {23, "Association request rejected because the information in the Power Capability element is unacceptable"},
    {24,
     "Association request rejected because the information in the Supported Channels element is "
     "unacceptable"},
    {25, "Association denied due to requesting STA not supporting the Short Slot Time option"},
    {26, "Association denied due to requesting STA not supporting the DSSS-OFDM option"},
    {32, "Unspecified, QoS-related failure"},
    {33, "Association denied because QoS AP has insufficient bandwidth to handle another QoS STA"},
    {34,
     "Association denied due to excessive frame loss rates and/or poor conditions on current operating "
     "channel"},
    {35, "Association (with QoS BSS) denied because the requesting STA does not support the QoS facility"},
    {37, "The request has been declined"},
    {38, "The request has not been successful as one or more parameters have invalid values"},
    {39,
     "The TS has not been created because the request cannot be honored; however, a suggested TSPEC is "
     "provided so that the initiating STA may attempt to set another TS with the suggested changes to the "
     "TSPEC"},
    {40, kInvalidElement},
    {41, kInvalidGroupCipher},
    {42, kInvalidPairwiseCipher},
    {43, kInvalidAkmp},
    {44, kUnsupportedRsnVersion},
    {45, kInvalidRsnCapabilities},
    {46, "Cipher suite rejected because of security policy"},
    {47,
     "The TS has not been created; however, the HC may be capable of creating a TS, in response to a "
     "request, after the time indicated in the TS Delay element"},
    {48, "Direct link is not allowed in the BSS by policy"},
    {49, "The Destination STA is not present within this BSS"},
    {50, "The Destination STA is not a QoS STA"},
    {51, "Association denied because the ListenInterval is too large"},
};

// Codes 0, 12, 25 to 31, 40 to 44 and 46 up are reserved.
constexpr CodeText kReasonRows[] = {
    {1, "Unspecified reason"},
    {2, "Previous authentication no longer valid"},
    {3, "Deauthenticated because sending station is leaving(or has left)IBSS or ESS"},
    {4, "Disassociated due to inactivity"},
    {5, "Disassociation because AP is unable to handle all currently associated stations"},
    {6, "Class 2 frame received from nonauthenticated station"},
    {7, "Class 3 frame received from nonassociated station"},
    {8, "Disassociated because sending station is leaving(or has left)BSS"},
    {9, "Station request(re)association is not authenticated with responding station"},
    {10, "Disassociated because the information in the Power Capability element is unacceptable"},
    {11, "Disassociated because the information in the Supported Channels element is unacceptable"},
    {13, kInvalidElement},
    {14, "Message integrity code (MIC) failure"},
    {15, "4-Way Handshake timeout"},
    {16, "Group Key Handshake timeout"},
    {17,
     "Information element in 4-Way Handshake different from (Re)Association Request/Probe Response/Beacon "
     "frame"},
    {18, kInvalidGroupCipher},
    {19, kInvalidPairwiseCipher},
    {20, kInvalidAkmp},
    {21, kUnsupportedRsnVersion},
    {22, kInvalidRsnCapabilities},
    {23, "IEEE 802.1X authentication failed"},
    {24, "Cipher suite rejected because of the security policy"},
    {32, "Disassociated for unspecified, QoS-related reason"},
    {33, "Disassociated because QoS AP lacks sufficient bandwidth for this QoS STA"},
    {34,
     "Disassociated because excessive number of frames need to be acknowledged, but are not acknowledged "
     "due to AP transmissions and/or poor channel conditions"},
    {35, "Disassociated because STA is transmitting outside the limits of its TXOPs"},
    {36, "Requested from peer STA as the STA is leaving the BSS (or resetting)"},
    {37, "Requested from peer STA as it does not want to use the mechanism"},
    {38, "Requested from peer STA as the STA received frames using the mechanism for which a setup is required"},
    {39, "Requested from peer STA due to timeout"},
    {45, "Peer STA does not support the requested cipher suite"},
};

// Rows indexed by code, "Reserved" in the gaps, built at compile time.
template <std::size_t Size, std::size_t N>
constexpr std::array<std::string_view, Size> IndexByCode(const CodeText (&rows)[N]) {
  // Sized by the highest code plus one, not by the number of rows N, because the sparse codes are
  // the indexes.
  std::array<std::string_view, Size> index{};
  // The filler has to go in before the rows, since filling afterwards would wipe out their texts.
  // Without it a gap such as status 36 would give an empty text.
  for (std::string_view& text : index) text = kReserved;
  // A negative code, or one at or above Size, would write outside the array. Constant evaluation
  // does not allow that, so such a row stops the build instead of corrupting memory.
  for (const CodeText& row : rows) index[static_cast<std::size_t>(row.code)] = row.text;
  return index;
}

// The highest status row is 51, hence 52 slots. A row with a higher code needs a larger size here.
constexpr auto kStatusTexts = IndexByCode<52>(kStatusRows);
// The highest reason row is 45, hence 46 slots; 40 to 44 lie inside the array and keep the filler.
constexpr auto kReasonTexts = IndexByCode<46>(kReasonRows);

// Takes the array size as a parameter so that one body serves both tables. There are three
// outcomes: the error text outside 16 bits, the slot's text inside the table, and the filler
// behind its end. For status codes, 70000 gives the error text, 17 its own row and 60000 the
// filler.
template <std::size_t Size>
std::string_view Lookup(const std::array<std::string_view, Size>& texts, int32_t code, std::string_view error) {
  // The negative test must come before the cast below: -1 would turn into a huge unsigned index
  // and come out as reserved instead of as an error.
  if (code < 0 || code > 65535) return error;
  const auto index = static_cast<std::size_t>(code);
  // The array's index operator makes no promise to check bounds, so the comparison has to guard
  // it. Status 52 is the first code to fail it; reason 46 is the first in the other table.
  return index < Size ? texts[index] : kReserved;
}

}  // namespace

// Status and reason codes are separate number spaces, so the caller must pick the function that
// fits the field: 13 here is an unsupported authentication algorithm, while as a reason it is an
// invalid information element.
std::string_view StatusCodeText(int32_t code) { return Lookup(kStatusTexts, code, "the error StatusCode"); }

// Slot 0 has no row in the reason list, so a reason of 0 reads as reserved, whereas status 0 means
// success.
std::string_view ReasonCodeText(int32_t code) { return Lookup(kReasonTexts, code, "the error ReasonCode"); }

}  // namespace wlandec
