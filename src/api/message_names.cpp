/*
 * Maps a frame type and subtype to a label by indexing one constant table per type, with a shared
 * fallback for subtypes outside the table. The frame control text and the exported name lookup
 * both read these tables, so a changed label shows in both. The views point at string literals, so
 * they stay valid after the call and their data can be returned as a C string.
 */
#include "message_names.h"

#include "bytes.h"

namespace wlandec {
namespace {

using Names = std::string_view[16];
constexpr std::string_view kReserved = "Reserved_Messages";

// The position is the subtype, so gaps hold kReserved: an omitted tail entry would be an empty
// view with null data.
constexpr Names kManagement = {
    "Management_Association_Request_Messages",
    "Management_Association_Response_Messages",
    "Management_Reassociation_Request_Messages",
    "Management_Reassociation_Response_Messages",
    "Management_Probe_Request_Messages",
    "Management_Probe_Response_Messages",
    kReserved,
    kReserved,
    "Management_Beacon_Messages",
    "Management_ATIM_Messages",
    "Management_Disassociation_Request_Messages",
    "Management_Authentication_Messages",
    "Management_Deauthentication_Messages",
    "Management_Action_Messages",
    "Management_Action_No_Ack_Messages",
    "Management_Aruba_Messages",
};

constexpr Names kControl = {
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    kReserved,
    "Control_Wrapper_Messages",
    "Control_Block_ACK_REQ_Messages",
    "Control_Block_ACK_Messages",
    "Control_PS_Poll_Messages",
    "Control_RTS_Messages",
    "Control_CTS_Messages",
    "Control_ACK_Messages",
    "Control_CF_END_Messages",
    "Control_CF_END_AND_CF_ACK_Messages",
};

constexpr Names kData = {
    "Data_Messages",
    "Data_and_CF_ACK_Messages",
    "Data_and_CF_Poll_Messages",
    "Data_and_CF_ACK_and_CF_Poll_Messages",
    "NULL_Messages",
    "CF_ACK_Messages",
    "CF_Poll_Messages",
    "CF_ACK_and_CF_Poll_Messages",
    "QoS_Data_Frame",
    "QoS_Data_CF_ACK_Frame",
    "QoS_Data_CF_Poll_Frame",
    "QoS_Data_CF_ACK_CF_Poll_Frame",
    "QoS_Null_Frame",
    kReserved,
    "QoS_CF_Poll_no_data",
    "QoS_CF_ACK_CF_Poll_no_data",
};

constexpr bool NamesFit(const Names& names) {
  for (std::string_view name : names)
    if (name.size() > kMaxSubtypeNameSize) return false;
  // Checked separately because Lookup also returns it for subtypes outside the tables.
  return kReserved.size() <= kMaxSubtypeNameSize;
}
static_assert(NamesFit(kManagement) && NamesFit(kControl) && NamesFit(kData), "raise kMaxSubtypeNameSize");

std::string_view Lookup(const Names& names, int32_t subtype) {
  return (subtype >= 0 && subtype < 16) ? names[subtype] : kReserved;
}

}  // namespace

std::string_view ManagementSubtypeName(int32_t subtype) { return Lookup(kManagement, subtype); }
std::string_view ControlSubtypeName(int32_t subtype) { return Lookup(kControl, subtype); }
std::string_view DataSubtypeName(int32_t subtype) { return Lookup(kData, subtype); }

// Bits above 11 are ignored: 0x820C gives type 2, subtype 12, "QoS_Null_Frame". The record keeps
// its code shifted left by 16, so it must be shifted back down first.
std::string_view SubtypeNameOfCode(int32_t code) {
  // Eight bits wide, so 16 to 255 reach Lookup and become "Reserved_Messages" instead of wrapping
  // onto a real subtype.
  const int32_t subtype = GetBits(code, 0, 8);
  switch (GetBits(code, 8, 4)) {
    case 0: return ManagementSubtypeName(subtype);
    case 1: return ControlSubtypeName(subtype);
    case 2: return DataSubtypeName(subtype);
    default: return "Reserved_Message";  // singular: the other types' own name
  }
}

}  // namespace wlandec
