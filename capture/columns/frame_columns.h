// The columns a frame row offers, each described once: its name (the CSV
// header and the Python column), its JSON member, its kind, whether it can
// be missing, what it means and in which unit, where its value sits in
// wlandec_frame_row, and how CSV writes it. The tool's csv columns, header,
// --help, --list-fields and completion, the C table of
// wlandec_frame_row_fields and the Python package's columns all read this
// table; nothing else lists the columns.
//
// Adding a column: one row in kFrameColumns (its place in the row, kind,
// description, and kCsv, kDefault (csv's default columns) and kTable (the
// default columns of Python's frames_table) as wanted) plus the code that
// fills its field of the row (a named field in one of the row's reserved
// ranges, with a has_... byte when it can be missing). A column that is the
// field as it stands is written to csv by WLANDEC_CSV_PLAIN and taken by
// the Python package from its kind and presence byte alone; a column formed
// from several fields needs its csv writer below (and its form in
// python/wlandec/_table.py). The man page's list and the
// Python README's reference follow the table (tests compare them).
#ifndef WLANDEC_CAPTURE_FRAME_COLUMNS_H
#define WLANDEC_CAPTURE_FRAME_COLUMNS_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

#include "csv_format.h"
#include "security_names.h"
#include "text_format.h"
#include "wlandec/capture.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {

// Writes a column's CSV text of a frame (nothing for an empty field)
// straight into the line's room, which holds kMaxCsvField characters a
// column.
using CsvWriter = void (*)(CharOut* out, const wlandec_frame& frame);

// The longest column a csv writer writes: an SSID element of 255 bytes,
// each escaped into at most kMaxEscapedTextPerByte characters, each a
// quote doubled, behind a leading quote and between two quotes. (The
// message names are far shorter; a test checks every code's.)
constexpr std::size_t kMaxCsvField = 2 * 255 * kMaxEscapedTextPerByte + 3;

// A column's csv text of a frame on its own, for the readers of one
// column's text (text columns, the filter, wlandec_frame_row_text): the
// thread's room, valid until the thread's next call.
inline std::string_view CsvTextOf(CsvWriter write, const wlandec_frame& frame) {
  // One buffer per thread lets several threads format at once without a lock or an allocation. A
  // second call on the same thread overwrites the text of the first, so a caller that needs two
  // columns side by side must copy one of them. The 64 characters beyond kMaxCsvField are slack.
  thread_local char room[kMaxCsvField + 64];
  CharOut out{room};
  // The writer advances out.p as it writes and gets no length to check against here, so a new
  // writer has to keep its text within kMaxCsvField.
  write(&out, frame);
  // The length comes from how far out.p moved, not from a terminator. A writer that returns
  // without writing therefore gives an empty view.
  return {room, static_cast<std::size_t>(out.p - room)};
}

// One row of the table. The rows are brace-initialized by position, both in kFrameColumns and in
// the WLANDEC_RECORD macro, so the order of these members is part of the table's format: a member
// added in the middle shifts the values after it. The type has to stay usable in constant
// expressions, because the table is constexpr and is checked at compile time.
struct FrameColumn {
  const char* name;  // "frame", "info.SignalDbm" (a record field keeps its layout name)
  // Not a key: type, subtype, message and frame_name share the offset of MessageInfo's
  // TypeSubtypeCode and differ in their writers. The name is what has to be unique.
  uint32_t offset;   // of the value (or of the field it is derived from) in the row
  // Bytes of the stored field, not of the text written from it. offset + size must stay within
  // wlandec_frame_row, which PlacesInRow checks at compile time.
  uint32_t size;
  // Describes storage, while kind describes meaning: an address and a byte string are both 'b',
  // and an enumeration can be 'u' or 'i'.
  char type;              // 'u', 'i', 'b' as in wlandec_field
  // Can differ from the column's name: header_length has the member decode.header. Columns such as
  // retry and fcs_status have no member of their own.
  const char* json_path;  // the member in a json line, dotted; nullptr: none
  int32_t kind;           // WLANDEC_COLUMN_...
  // Separate from presence, since a value can be missing without a byte that says so. sequence is
  // nullable with presence -1, because its writer decides from the damage mark and the frame type.
  bool nullable;          // the value can be missing (empty, null, NA)
  const char* description;
  // Points at an array of static storage, indexed by the value. A reader has to test both the
  // bound in label_count and the entry itself, as kPhyLabels[0] and several entries of
  // kSecurityLabels are null.
  const char* const* labels;  // an enumeration's labels, by value (nullptr: a gap)
  // 0 when labels is null. Rows with labels take it from the array itself or from a count kept
  // beside it, so a new label needs no second edit here.
  uint32_t label_count;
  // Signed so that -1 can stand beside offset 0, which is a possible place. The byte may be the
  // value itself: eapol_msg and eapol_kind point at their own field, where 0 means missing, and
  // antennas points at antenna_count.
  int32_t presence;  // offset of the has_... byte saying the value is there; -1: none
  // A set of bits joined with |, using the short names in the columns namespace below.
  uint32_t flags;    // WLANDEC_FIELD_...
  // Null for rows without kCsv. A row that sets kCsv and leaves this null fails the PlacesInRow
  // assertion, so readers that have tested the flag can call it.
  CsvWriter csv;     // for kCsv rows
};

namespace columns {

// Marks a row that describes a field of the frame row or of one of its records as laid out. The
// column frame reads the field number without this flag, and a separate row named number carries
// it.
constexpr uint32_t kLayout = WLANDEC_FIELD_LAYOUT;
// Rows with this flag stand first in kFrameColumns, and their order there is the order of the csv
// columns.
constexpr uint32_t kCsv = WLANDEC_FIELD_CSV;
// Independent of kTable: message has this flag but not kTable, and noise has kTable but not this
// one.
constexpr uint32_t kDefault = WLANDEC_FIELD_DEFAULT;
// Set on rows such as has_ta, reserved and time_ns, which hold padding, a presence byte or a value
// that another column already offers.
constexpr uint32_t kInternal = WLANDEC_FIELD_INTERNAL;
// Set on columns such as type, retry and rate, whose value is computed from the field at their
// offset. A reader that copies the bytes at that offset gets the raw field, for rate kbit/s
// instead of Mb/s.
constexpr uint32_t kDerived = WLANDEC_FIELD_DERIVED;
constexpr uint32_t kTable = WLANDEC_FIELD_TABLE;

// Gives the storage letter from the field's declared type, so the table cannot disagree with the
// struct. uint8_t[6] gives 'b', int32_t gives 'i' and uint16_t gives 'u'.
template <class T>
constexpr char TypeOf() {
  // Arrays are tested first, so an array gives 'b' whatever the sign of its elements. A
  // floating-point field would come out as 'i', because the standard trait counts those types as
  // signed.
  return std::is_array_v<T> ? 'b' : (std::is_signed_v<T> ? 'i' : 'u');
}

// The upper half of TypeSubtypeCode, whose 0x8000 says frame control was
// read (0 for a damaged frame, whose records are zero).
inline uint32_t CodeOf(const wlandec_frame_row& r) {
  // A beacon, type 0 and subtype 8, is stored as 0x80080000 and gives 0x8008 here; a QoS data
  // frame, type 2 and subtype 8, gives 0x8208. Returning 0 for a damaged frame leaves bit 0x8000
  // clear, which is the one test the callers need.
  return r.damaged != 0 ? 0 : RecordU32(&r.info, offsetof(MessageInfo, TypeSubtypeCode)) >> 16;
}

// The library's message names of the 64 plain type/subtype codes as CSV
// fields, escaped once on first use; any other code's name is asked for
// and escaped each time.
struct CsvMessageNames {
  // Indexed by type * 16 + subtype, with four types of sixteen subtypes. CsvMessage computes the
  // same index, so the two must change together.
  std::string csv[64];
  CsvMessageNames() {
    // The index is split back into its parts: i = 40 gives type 2 and subtype 8, and so the code
    // 0x8208. The shift binds tighter than |, so the type lands in bits 8 and 9 without more
    // parentheses.
    for (uint32_t i = 0; i < 64; ++i) {
      // The name's length comes back through this variable, and the view is built from pointer and
      // length without looking for a terminator.
      int32_t length = 0;
      const char* name = GetSubtypeName(static_cast<int32_t>(0x8000 | (i >> 4) << 8 | (i & 0xF)), &length);
      // Quoting is done here, once. Text taken from csv is a finished field and must be appended
      // as it is.
      AppendCsvField(&csv[i], std::string_view(name, static_cast<std::size_t>(length)));
    }
  }
  // The one way the writers reach the names; the table is handed out as const, so threads can read
  // it together without a lock.
  static const CsvMessageNames& Get() {
    // Built on the first call. The language guarantees that a local static is initialized once
    // even when several threads arrive together, with the others waiting until it is ready.
    static const CsvMessageNames names;
    return names;
  }
};

// The Retry bit in the second octet of frame control, which the row keeps as frame_flags.
constexpr uint8_t kFlagRetry = 0x08;

// A field of the row as csv writes it, from its place and kind alone, for
// the columns that are a field of the row: empty where its presence byte
// (kPresence >= 0) is zero. kSigned: a two's complement integer.
template <uint32_t kOffset, uint32_t kSize, int32_t kPresence, int32_t kKind, bool kSigned>
void CsvPlain(CharOut* o, const wlandec_frame& f) {
  // The places are template arguments, so a wrong one fails while the table is compiled and costs
  // nothing per frame.
  static_assert(kOffset + kSize <= sizeof(wlandec_frame_row), "a column outside the row");
  // The row's bytes as the packed little-endian record they are.
  const auto* bytes = static_cast<const uint8_t*>(static_cast<const void*>(f.row));
  // Decided at compile time: with kNone the block is dropped, and bytes is not indexed with -1.
  if constexpr (kPresence >= 0) {
    // Returning without writing is how an empty field is expressed, and it keeps a missing value
    // apart from a stored 0.
    if (bytes[kPresence] == 0) return;
  }
  // The kind picks the format and the other branches are discarded at compile time, so the size
  // checks below apply just to the kind they belong to.
  if constexpr (kKind == WLANDEC_COLUMN_MAC) {
    static_assert(kSize == 6, "an address is 6 bytes");
    AppendMac(o, bytes + kOffset);
  } else if constexpr (kKind == WLANDEC_COLUMN_BOOL) {
    // A stored value other than 0 is written as 1, so the column holds one digit whatever the
    // field contains.
    o->push_back(bytes[kOffset] != 0 ? '1' : '0');
  } else {
    // Times, texts, enumerations, floats and byte strings do not pass here. Using
    // WLANDEC_CSV_PLAIN for one of them stops the build, and the column needs a writer of its own.
    static_assert(kKind == WLANDEC_COLUMN_INT || kKind == WLANDEC_COLUMN_UINT, "csv writes this kind by a writer");
    // The accumulator below has 64 bits, and the shift for the sign bit needs a size from 1 to 8.
    static_assert(kSize == 1 || kSize == 2 || kSize == 4 || kSize == 8, "an integer of 1, 2, 4 or 8 bytes");
    uint64_t v = 0;
    // Assembling from the lowest byte up gives the same number on hosts of either byte order. The
    // bytes 0x34 0x12 give 0x1234, which is written as 4660.
    for (uint32_t i = 0; i < kSize; ++i) v |= static_cast<uint64_t>(bytes[kOffset + i]) << (8 * i);
    if constexpr (kSigned) {
      // Extends the sign without a branch. For one byte 0xD8, v is 216 and sign is 128: 216 ^ 128
      // is 88, and 88 - 128 is -40. A value with its top bit clear comes back unchanged: 5 ^ 128
      // is 133, and 133 - 128 is 5.
      const uint64_t sign = uint64_t{1} << (8 * kSize - 1);
      // The subtraction is done unsigned, where wrapping is defined, and converted to signed
      // afterwards.
      AppendI64(o, static_cast<int64_t>((v ^ sign) - sign));
    } else {
      AppendU64(o, v);
    }
  }
}

// ---- the CSV writers of the columns formed from several fields -------------
inline void CsvTime(CharOut* o, const wlandec_frame& f) {
  // Formats from seconds and nanoseconds, not from time_ns, which is the field the table's offset
  // names. A change to how the row keeps time has to fill all three. Without has_time the field
  // stays empty, so a missing time does not look like second 0.
  if (f.row->has_time != 0) AppendTime(o, f.row->seconds, f.row->nanoseconds);
}
inline void CsvType(CharOut* o, const wlandec_frame& f) {
  // The code's bit 0x8000 must be tested before the type is used: management is type 0, so a
  // damaged frame would otherwise read as a management frame.
  const uint32_t code = CodeOf(*f.row);
  // Type sits in bits 8 and 9: 0x8208 gives 2, data.
  if ((code & 0x8000) != 0) AppendU64(o, (code >> 8) & 0x3);
}
inline void CsvSubtype(CharOut* o, const wlandec_frame& f) {
  const uint32_t code = CodeOf(*f.row);
  // Subtype sits in the low four bits: 0x8208 gives 8. Subtype 0 is written as 0, and an empty
  // field means that frame control was not read.
  if ((code & 0x8000) != 0) AppendU64(o, code & 0xF);
}
inline void CsvMessage(CharOut* o, const wlandec_frame& f) {
  // Has two paths: the 64 plain codes come from the prepared names, and a code with further bits
  // set asks the library for its name again.
  const uint32_t code = CodeOf(*f.row);
  if ((code & 0x8000) == 0) return;
  // The type in bits 8 and 9 and the subtype in bits 0 to 3, the parts that index the prepared
  // names.
  constexpr uint32_t kTypeAndSubtype = 0x030F;
  // True when nothing but the mark, type and subtype is set. 0x8208 leaves 0x8000 and takes the
  // fast path; 0x8010 leaves 0x8010 and goes on to the lookup, because its extra bit would be lost
  // in the index.
  if ((code & ~kTypeAndSubtype) == 0x8000) {
    // 0x8208 gives index 2 * 16 + 8 = 40. The masks keep the index within 0 to 63. The stored text
    // is already quoted where needed, so quoting it again would double its quotes.
    o->append(CsvMessageNames::Get().csv[((code >> 8) & 3) * 16 + (code & 0xF)]);
    return;
  }
  // The code goes to the library whole, with the bits that kept it off the fast path.
  int32_t length = 0;
  const char* name = GetSubtypeName(static_cast<int32_t>(code), &length);
  // Needs the scan for quoting, as this name was not prepared beforehand.
  AppendCsvField(o, std::string_view(name, static_cast<std::size_t>(length)));
}
inline void CsvSsid(CharOut* o, const wlandec_frame& f) {
  // The presence byte is what separates a frame without an SSID element from one whose element has
  // length 0.
  if (f.row->damaged != 0 || f.row->has_ssid == 0) return;
  // Sized for an element of 255 bytes with the longest escape for each byte. The escaped text
  // needs a place of its own, because csv quoting works on the finished text and can lengthen it.
  char text[255 * kMaxEscapedTextPerByte];
  CharOut escaped{text};
  // Reads f.ssid and not the row's ssid field: the row's field keeps 32 bytes, while ssid_length
  // can describe a longer element.
  AppendEscapedText(&escaped, f.ssid, f.row->ssid_length);
  // The order matters: escaping first settles the visible text, and quoting then wraps it for csv.
  // The other way round, the added quotes would be part of what is escaped.
  AppendCsvText(o, std::string_view(text, static_cast<std::size_t>(escaped.p - text)));
}
inline void CsvSignal(CharOut* o, const wlandec_frame& f) {
  // has_signal is tested because 0 is a possible reading in dBm; the record's number alone cannot
  // tell it from a missing one.
  if (f.row->has_signal != 0) AppendI64(o, f.row->info.SignalDbm);
}
inline void CsvRetry(CharOut* o, const wlandec_frame& f) {
  // Tests bit 0x08 of frame_flags: 0x88 gives 1, and 0x81 gives 0. A damaged frame leaves the
  // field empty instead of claiming it was no retransmission.
  if (f.row->damaged == 0) o->push_back((f.row->frame_flags & kFlagRetry) != 0 ? '1' : '0');
}
inline void CsvFcsStatus(CharOut* o, const wlandec_frame& f) {
  // fcs_invalid is tested first, so a frame flagged invalid is bad even when fcs_present is 0. The
  // words must match kFcsLabels, which other readers of the table get.
  if (f.row->damaged == 0)
    o->append(std::string_view(f.row->fcs_invalid != 0 ? "bad" : (f.row->fcs_present != 0 ? "good" : "none")));
}
inline void CsvNoise(CharOut* o, const wlandec_frame& f) {
  // Info.NoiseDbm is 0 when the capture carries no noise, so the has_noise byte decides whether
  // that 0 is written.
  if (f.row->has_noise != 0) AppendI64(o, f.row->info.NoiseDbm);
}
inline void CsvSequence(CharOut* o, const wlandec_frame& f) {
  // Management and data frames carry a sequence number.
  const wlandec_frame_row& r = *f.row;
  // The table gives this column no presence byte, so this test alone leaves control (1) and
  // extension (3) frames empty. A sequence number of 0 on a management or data frame is still
  // written.
  if (r.damaged == 0 && (r.frame_type == 0 || r.frame_type == 2)) AppendI64(o, r.airp.SequenceNumber);
}
inline void CsvSsidHex(CharOut* o, const wlandec_frame& f) {
  // Writes the element's bytes in full from f.ssid, not the 32 the row keeps, so this column can
  // be longer than the size in the table suggests.
  if (f.row->damaged == 0 && f.row->has_ssid != 0) AppendHex(o, f.ssid, f.row->ssid_length);
}

// Security, from the RSN element, else the WPA element (security_names.h);
// empty on frames that carry neither, and where the element lacks the field.
inline bool HasSecurity(const wlandec_frame_row& r) { return r.damaged == 0 && r.security_label != 0; }
// The row keeps 6 suites of 4 bytes, which makes the 24 bytes in the table, while akm_count is the
// number in the element and can be larger. The limit of 6 therefore goes along with the count. The
// null last argument asks for the numeric types.
inline void CsvAkm(CharOut* o, const wlandec_frame& f) {
  if (HasSecurity(*f.row)) security_names::AppendSuites(o, f.row->akm_suites, f.row->akm_count, 6, nullptr);
}
// Reads the same suites under the same limit as CsvAkm and passes security_names::Akm to turn each
// type into its name, so entries of the two columns line up.
inline void CsvAkmNames(CharOut* o, const wlandec_frame& f) {
  if (HasSecurity(*f.row)) security_names::AppendSuites(o, f.row->akm_suites, f.row->akm_count, 6, security_names::Akm);
}
// The limit is 3 here, as pairwise_suites has room for 12 bytes. It must change with the size of
// that field, not with the limit for the AKM suites.
inline void CsvPairwise(CharOut* o, const wlandec_frame& f) {
  if (HasSecurity(*f.row)) security_names::AppendSuites(o, f.row->pairwise_suites, f.row->pairwise_count, 3, nullptr);
}
inline void CsvGroupCipher(CharOut* o, const wlandec_frame& f) {
  // A suite is three bytes of OUI and one of type, so index 3 is the type: 00-0F-AC:4, CCMP, is
  // written as 4. The second test is needed because a security element may end before its group
  // cipher.
  if (HasSecurity(*f.row) && f.row->has_group_cipher != 0)
    security_names::AppendDecimal(o, f.row->group_cipher_suite[3]);
}
inline void CsvGroupMgmtCipher(CharOut* o, const wlandec_frame& f) {
  // Has a presence byte of its own, apart from the group cipher's: this suite comes near the end
  // of an RSN element and is often left out.
  if (HasSecurity(*f.row) && f.row->has_group_mgmt_cipher != 0)
    security_names::AppendDecimal(o, f.row->group_mgmt_cipher_suite[3]);
}
inline void CsvPmf(CharOut* o, const wlandec_frame& f) {
  // Mode 0, no RSN capabilities, is not filtered here. What such a frame shows is decided by the
  // text security_names::Pmf returns for it.
  if (HasSecurity(*f.row)) o->append(std::string_view(security_names::Pmf(f.row->pmf_mode)));
}
// The RSNXE's capabilities, joined by '+': h2e (SAE hash-to-element),
// sae_pk, protected_twt; "none" for an RSNXE of none of them.
inline void CsvRsnxe(CharOut* o, const wlandec_frame& f) {
  // Bit 0x01 says the element was there at all, and the higher bits are its capabilities. Copied
  // to a local, as it is tested several times below.
  const uint8_t bits = f.row->rsnxe_bits;
  // An absent RSNXE leaves the field empty, while one without the three capabilities goes on and
  // ends as "none" below.
  if (!HasSecurity(*f.row) || (bits & 0x01) == 0) return;
  // The output already holds the line's earlier columns, so the start of this field is remembered.
  // Comparing o->p with it tells whether this field has text yet.
  const char* const start = o->p;
  // The order of this list is the order in the output. Bits 0x0B, the element with 0x02 and 0x08,
  // give h2e+protected_twt. The first pair spells out its type because the bare braces after it
  // give the compiler nothing to deduce one from.
  for (const auto& [bit, name] :
       {std::pair<uint8_t, const char*>{0x02, "h2e"}, {0x04, "sae_pk"}, {0x08, "protected_twt"}}) {
    if ((bits & bit) == 0) continue;
    // The plus goes before a name when one already stands there, so there is none at the start or
    // the end of the field.
    if (o->p > start) o->push_back('+');
    o->append(std::string_view(name));
  }
  // Reached without text when the bits are just 0x01, or carry others not in the list.
  if (o->p == start) o->append(std::string_view("none"));
}
// A WPS element: its state (configured, not configured), else "yes".
inline void CsvWps(CharOut* o, const wlandec_frame& f) {
  // Needs a security label as well as the element, so a WPS element on a row without a label
  // leaves the field empty.
  if (!HasSecurity(*f.row) || f.row->has_wps == 0) return;
  const uint8_t state = f.row->wps_state;
  // States other than 1 and 2 fall through to "yes": the element is there, but its state is absent
  // or unknown.
  o->append(std::string_view(state == 2 ? "configured" : state == 1 ? "not configured" : "yes"));
}
inline void CsvSecurity(CharOut* o, const wlandec_frame& f) {
  // HasSecurity has already excluded label 0, so Label is asked just for codes that stand for
  // something. The field takes its text from the same header as the labels the table lists for
  // this column.
  if (HasSecurity(*f.row)) o->append(std::string_view(security_names::Label(f.row->security_label)));
}
// ---- the exchange's columns: codes and their texts, EAPOL, frame names -------
// The names hold no comma, quote or line break (exchange_facts_test.cpp):
// written as they are, without the scan for quoting.
inline void CsvFrameName(CharOut* o, const wlandec_frame& f) { o->append(wlandec_frame_name(f.row)); }
inline void CsvReason(CharOut* o, const wlandec_frame& f) {
  // code is shared by reason and status, and the two has_... bytes say which one it holds. Testing
  // the wrong byte would show a status as a reason.
  if (f.row->has_reason != 0) AppendU64(o, f.row->code);
}
inline void CsvReasonText(CharOut* o, const wlandec_frame& f) {
  // The text comes from the library's list and may hold a comma, so it goes through the scan for
  // quoting that the frame and EAPOL names do without.
  if (f.row->has_reason != 0) AppendCsvField(o, wlandec_reason_text(f.row->code));
}
inline void CsvStatus(CharOut* o, const wlandec_frame& f) {
  // Status 0 means success and is written as 0, so the test has to be on has_status and not on the
  // code.
  if (f.row->has_status != 0) AppendU64(o, f.row->code);
}
inline void CsvStatusText(CharOut* o, const wlandec_frame& f) {
  // Looks the shared code up in the status list. The same number has another meaning in the reason
  // list, so the lookup must go with the presence byte.
  if (f.row->has_status != 0) AppendCsvField(o, wlandec_status_text(f.row->code));
}
inline void CsvEapolMsg(CharOut* o, const wlandec_frame& f) {
  // The message number is its own presence mark: messages count from 1 to 4, which leaves 0 free
  // to mean none.
  if (f.row->eapol_msg != 0) AppendU64(o, f.row->eapol_msg);
}
inline void CsvEapolKind(CharOut* o, const wlandec_frame& f) {
  // Kind 0 means no EAPOL and is left empty, matching the null first entry of kEapolKindLabels.
  // Kinds and labels share their numbering, so a new kind needs a label at the same index.
  if (f.row->eapol_kind != 0) o->append(std::string_view(wlandec_eapol_kind_name(f.row->eapol_kind)));
}
inline void CsvKeyReplayCounter(CharOut* o, const wlandec_frame& f) {
  // Needs its own presence byte, because 0 is a valid counter value and has to be written as 0.
  if (f.row->has_replay_counter != 0) AppendU64(o, f.row->replay_counter);
}
inline void CsvPmkid(CharOut* o, const wlandec_frame& f) {
  // sizeof takes the length from the field itself, so the hex text covers the whole array.
  if (f.row->has_pmkid != 0) AppendHex(o, f.row->pmkid, sizeof f.row->pmkid);
}
// By WLANDEC_EAPOL_... (0: no EAPOL).
inline constexpr const char* kEapolKindLabels[] = {nullptr,    "eapol_m1", "eapol_m2",    "eapol_m3", "eapol_m4",
                                                   "group_m1", "group_m2", "key_request", "key",      "eap",
                                                   "start",    "logoff",   "eapol"};
// ---- the radio facts' writers ----
// tshark's wlan_radio.phy names, by the row's phy value.
inline constexpr const char* kPhyLabels[] = {nullptr,    "802.11 FHSS", "802.11 IR", "802.11 DSSS", "802.11b",
                                             "802.11a",  "802.11g",     "802.11n",   "802.11ac",    "802.11ad",
                                             "802.11ah", "802.11ax",    "802.11be"};
// Shared by the columns that are a number with a presence byte. The value is widened to 64 bits,
// so fields of different widths can use it, and a present 0 is written as 0.
inline void CsvUnsigned(CharOut* o, uint8_t has, uint64_t value) {
  if (has != 0) AppendU64(o, value);
}
inline void CsvPhy(CharOut* o, const wlandec_frame& f) {
  // The bound keeps a phy value beyond the labels from reading past the array, and the null test
  // covers the gap at 0. With 13 entries, 7 gives 802.11n, while 13 or more leaves the field
  // empty.
  if (f.row->has_phy != 0 && f.row->phy < std::size(kPhyLabels) && kPhyLabels[f.row->phy] != nullptr)
    o->append(std::string_view(kPhyLabels[f.row->phy]));
}
// MCS 0 is a valid index, the slowest one, so has_mcs and not the value decides whether the field
// is filled.
inline void CsvMcs(CharOut* o, const wlandec_frame& f) { CsvUnsigned(o, f.row->has_mcs, f.row->mcs); }
// nss, bandwidth and gi each have their own presence byte, because a capture header can give one
// of these facts without the others.
inline void CsvNss(CharOut* o, const wlandec_frame& f) { CsvUnsigned(o, f.row->has_nss, f.row->nss); }
inline void CsvBandwidth(CharOut* o, const wlandec_frame& f) { CsvUnsigned(o, f.row->has_bandwidth, f.row->bandwidth); }
// Written in nanoseconds as stored, without a unit in the text.
inline void CsvGi(CharOut* o, const wlandec_frame& f) { CsvUnsigned(o, f.row->has_gi, f.row->gi); }
// Mb/s to one decimal, as tshark shows wlan_radio.data_rate: 229.4, 6.
inline void CsvDataRate(CharOut* o, const wlandec_frame& f) {
  // Without this test a frame with an unknown rate would be shown as 0 Mb/s.
  if (f.row->has_rate == 0) return;
  // Rounds kbit/s to tenths of Mb/s, halves upward: 229400 gives 2294, 6000 gives 60, and 5550
  // gives 56. Widening first keeps the added 50 from wrapping a large 32-bit rate. Integers also
  // keep the text free of floating-point rounding.
  const uint64_t tenths = (uint64_t{f.row->rate_kbps} + 50) / 100;
  AppendU64(o, tenths / 10);
  // A zero tenth is left out together with its point: 60 is written as 6, and 2294 as 229.4.
  if (tenths % 10 != 0) {
    o->push_back('.');
    // tenths % 10 is between 1 and 9 here, so adding it to '0' gives one digit.
    o->push_back(static_cast<char>('0' + tenths % 10));
  }
}
// Writes the csv column channel: the channel worked out from the capture header's frequency, as
// opposed to the one the frame announces, which CsvDsChannel writes.
inline void CsvRadioChannel(CharOut* o, const wlandec_frame& f) {
  // The channel has its own presence byte besides the frequency's, since a frequency that belongs
  // to no 802.11 channel can be known while the channel is not.
  CsvUnsigned(o, f.row->has_radio_channel, f.row->radio_channel);
}
inline void CsvRadioFrequency(CharOut* o, const wlandec_frame& f) {
  // Stands when the header gives a frequency, even on rows where the channel column is empty.
  CsvUnsigned(o, f.row->has_radio_frequency, f.row->radio_frequency);
}
inline void CsvDsChannel(CharOut* o, const wlandec_frame& f) {
  // The announced channel can differ from the captured one, because a receiver also hears frames
  // from neighbouring channels. The two columns are kept apart for that reason.
  CsvUnsigned(o, f.row->has_ds_channel, f.row->ds_channel);
}
// The per-antenna signals in dBm, separated by spaces.
inline void CsvAntennas(CharOut* o, const wlandec_frame& f) {
  const wlandec_frame_row& r = *f.row;
  // sizeof gives the number of entries, as each signal is one byte. That bound keeps the loop
  // inside the array if antenna_count is larger. A count of 0 writes nothing, which leaves the
  // field empty.
  for (unsigned i = 0; i < r.antenna_count && i < sizeof r.antenna_signal_dbm; ++i) {
    // Set between entries, so the field has no space at its ends: signals of -40 and -43 give "-40
    // -43". A space needs no quoting in csv.
    if (i != 0) o->push_back(' ');
    // The entries are signed bytes, although the table lists the array as plain bytes ('b'). A
    // reader that takes them from the row has to apply the sign itself, or -40 reads as 216.
    AppendI64(o, r.antenna_signal_dbm[i]);
  }
}
// One writer for the four yes-or-no columns, told apart by the bit: 0x01 for ht, 0x02 for vht,
// 0x04 for he and 0x08 for eht. With capabilities 0x03, ht and vht are 1, and he and eht are 0.
template <uint8_t kBit>
void CsvCapable(CharOut* o, const wlandec_frame& f) {
  // 0 means the elements were read and the capability was not among them; an empty field means
  // they were not read. Dropping the presence test would make the two look alike.
  if (f.row->has_capabilities != 0) o->push_back((f.row->capabilities & kBit) != 0 ? '1' : '0');
}
inline void CsvGeneration(CharOut* o, const wlandec_frame& f) {
  // The highest-level summary of the capability bits has a presence byte of its own, so a frame
  // whose elements were read but announce no generation can stay empty.
  CsvUnsigned(o, f.row->has_generation, f.row->generation);
}
// What the sender's capabilities announce, in contrast to bandwidth, which describes the
// transmission of this very frame.
inline void CsvMaxWidth(CharOut* o, const wlandec_frame& f) { CsvUnsigned(o, f.row->has_max_width, f.row->max_width); }
inline void CsvMaxStreams(CharOut* o, const wlandec_frame& f) {
  // The counterpart of nss in the same way: announced streams, not the ones used for this frame.
  CsvUnsigned(o, f.row->has_max_streams, f.row->max_streams);
}

// The numbering is formed from two fields: 0 good, 1 bad, 2 none. The table's offset names
// fcs_invalid, which yields just the first two, so a reader has to look at fcs_present as well to
// arrive at "none".
inline constexpr const char* kFcsLabels[] = {"good", "bad", "none"};
// Indexed by the type number of frame control, 0 to 3, and used for AirpInfo's FrameType.
inline constexpr const char* kFrameTypeLabels[] = {"management", "control", "data", "extension"};
// For MessageInfo's SecurityType. The null entries at 3 to 8 hold the places of values without a
// label, so that 9 and 10 find theirs. The csv column security has another numbering and takes its
// labels from security_names.
inline constexpr const char* kSecurityLabels[] = {"none",  "RSN",   "WPA2",  nullptr,     nullptr,   nullptr,
                                                  nullptr, nullptr, nullptr, "WAPI-cert", "WAPI-PSK"};
// Indexed by the record's NetworkType: 0 is ESS and 1 is IBSS.
inline constexpr const char* kNetworkLabels[] = {"ESS", "IBSS"};
// The labels of the record's own FcsStatus. Its 0 covers good and unchecked frames alike, so these
// cannot be swapped with kFcsLabels, where a frame without an FCS has a value of its own.
inline constexpr const char* kFcsStatusLabels[] = {"good or unchecked", "flagged invalid", "damaged"};

// Where the record starts in the frame row. Adding a member's offset within the record gives its
// place in the row, the form that offset takes throughout the table.
constexpr uint32_t kInfo = offsetof(wlandec_frame_row, info);
// The same base for AirpInfo. A member offset must be added to the base of its own record;
// PlacesInRow would not notice a mix-up that still lands inside the row.
constexpr uint32_t kAirp = offsetof(wlandec_frame_row, airp);
// Negative, so it cannot be taken for the offset of a byte in the row. CsvPlain tests for presence
// >= 0 at compile time.
constexpr int32_t kNone = -1;

}  // namespace columns

// A field of the row as laid out: name, place, type.
#define WLANDEC_ROW(field)                                             \
#field, static_cast < uint32_t>(offsetof(wlandec_frame_row, field)), \
      static_cast < uint32_t>(sizeof(wlandec_frame_row::field)),       \
      columns::TypeOf < decltype(wlandec_frame_row::field)>()
#define WLANDEC_ROW_AT(field) WLANDEC_ROW(field)
// Gives the offset as int32_t, the type of FrameColumn's presence, because the same member also
// holds kNone.
#define WLANDEC_PRESENCE(field) static_cast<int32_t>(offsetof(wlandec_frame_row, field))
// The csv writer of a column that is the row's field as it stands.
#define WLANDEC_CSV_PLAIN(field, kind, presence)                                             \
  columns::CsvPlain<static_cast<uint32_t>(offsetof(wlandec_frame_row, field)),               \
                    static_cast<uint32_t>(sizeof(wlandec_frame_row::field)), presence, kind, \
                    columns::TypeOf<decltype(wlandec_frame_row::field)>() == 'i'>
// A record field, its layout name and its JSON member named after it.
#define WLANDEC_RECORD(prefix, Record, base, json, field, kind, nullable, text, labels, count, presence)             \
  {                                                                                                                  \
    prefix #field, static_cast<uint32_t>(base + offsetof(Record, field)),                                            \
        static_cast<uint32_t>(sizeof(Record::field)), columns::TypeOf<decltype(Record::field)>(), json #field, kind, \
        nullable, text, labels, count, presence, columns::kLayout, nullptr                                           \
  }
// A MessageInfo field that is there in each row: not nullable, without labels or presence byte.
// WLANDEC_INFO(Bssid, ...) becomes the column info.Bssid with the JSON member MessageInfo.Bssid,
// both joined from string literals. SignalDbm can be missing, so its row calls WLANDEC_RECORD
// directly.
#define WLANDEC_INFO(field, kind, text)                                                                      \
  WLANDEC_RECORD("info.", MessageInfo, columns::kInfo, "MessageInfo.", field, kind, false, text, nullptr, 0, \
                 columns::kNone)
// labels must be an array and not a pointer, since std::size takes the count from its type. The
// kind is fixed to WLANDEC_COLUMN_ENUM, so that labels and kind cannot drift apart.
#define WLANDEC_INFO_ENUM(field, labels, text)                                                                  \
  WLANDEC_RECORD("info.", MessageInfo, columns::kInfo, "MessageInfo.", field, WLANDEC_COLUMN_ENUM, false, text, \
                 labels, static_cast<uint32_t>(std::size(labels)), columns::kNone)
// The same form for AirpInfo. The two records share member names such as Bssid, Ssid and
// BeaconInterval, and the prefixes info. and airp. are what keep those columns apart for the
// NamesUnique check. FrameType has labels and therefore uses WLANDEC_RECORD directly.
#define WLANDEC_AIRP(field, kind, text) \
  WLANDEC_RECORD("airp.", AirpInfo, columns::kAirp, "AirpInfo.", field, kind, false, text, nullptr, 0, columns::kNone)

// The table. Its csv rows are in the csv columns' order, and its json rows
// in the order of the json members (but message, which json writes after
// captured); a row's place in the frame row is its offset, whatever its
// place here.
inline constexpr FrameColumn kFrameColumns[] = {
    // ---- the csv columns --------------------------------------------------------
    {"frame", offsetof(wlandec_frame_row, number), 8, 'u', "frame", WLANDEC_COLUMN_UINT, false,
     "frame number, counted from 1 as tshark counts them", nullptr, 0, columns::kNone,
     columns::kCsv | columns::kDefault | columns::kTable,
     WLANDEC_CSV_PLAIN(number, WLANDEC_COLUMN_UINT, columns::kNone)},
    {"time", offsetof(wlandec_frame_row, time_ns), 8, 'u', "time", WLANDEC_COLUMN_TIME, true,
     "capture time in seconds since 1970, as json writes it", nullptr, 0, WLANDEC_PRESENCE(has_time),
     columns::kCsv | columns::kDefault | columns::kTable, columns::CsvTime},
    {"type", columns::kInfo + offsetof(MessageInfo, TypeSubtypeCode), 4, 'i', nullptr, WLANDEC_COLUMN_UINT, true,
     "frame type number (0 management, 1 control, 2 data, 3 extension)", nullptr, 0,
     WLANDEC_PRESENCE(has_frame_control), columns::kCsv | columns::kDefault | columns::kTable | columns::kDerived,
     columns::CsvType},
    {"subtype", columns::kInfo + offsetof(MessageInfo, TypeSubtypeCode), 4, 'i', nullptr, WLANDEC_COLUMN_UINT, true,
     "frame subtype number 0-15", nullptr, 0, WLANDEC_PRESENCE(has_frame_control),
     columns::kCsv | columns::kDefault | columns::kTable | columns::kDerived, columns::CsvSubtype},
    {"message", columns::kInfo + offsetof(MessageInfo, TypeSubtypeCode), 4, 'i', "message", WLANDEC_COLUMN_TEXT, true,
     "the library's message name of the type and subtype", nullptr, 0, WLANDEC_PRESENCE(has_frame_control),
     columns::kCsv | columns::kDefault | columns::kDerived, columns::CsvMessage},
    {"frame_name", columns::kInfo + offsetof(MessageInfo, TypeSubtypeCode), 4, 'i', nullptr, WLANDEC_COLUMN_TEXT, true,
     "the IEEE 802.11-2020 name of the type and subtype (Beacon, QoS Data, Trigger, Grant)", nullptr, 0,
     WLANDEC_PRESENCE(has_frame_control), columns::kCsv | columns::kDefault | columns::kTable | columns::kDerived,
     columns::CsvFrameName},
    {WLANDEC_ROW(ra), nullptr, WLANDEC_COLUMN_MAC, true, "receiver address, as the DS bits define it", nullptr, 0,
     WLANDEC_PRESENCE(has_ra), columns::kLayout | columns::kCsv | columns::kDefault | columns::kTable,
     WLANDEC_CSV_PLAIN(ra, WLANDEC_COLUMN_MAC, WLANDEC_PRESENCE(has_ra))},
    {WLANDEC_ROW(ta), nullptr, WLANDEC_COLUMN_MAC, true, "transmitter address, as the DS bits define it", nullptr, 0,
     WLANDEC_PRESENCE(has_ta), columns::kLayout | columns::kCsv | columns::kDefault | columns::kTable,
     WLANDEC_CSV_PLAIN(ta, WLANDEC_COLUMN_MAC, WLANDEC_PRESENCE(has_ta))},
    {WLANDEC_ROW(da), nullptr, WLANDEC_COLUMN_MAC, true, "destination address", nullptr, 0, WLANDEC_PRESENCE(has_da),
     columns::kLayout | columns::kCsv | columns::kDefault | columns::kTable,
     WLANDEC_CSV_PLAIN(da, WLANDEC_COLUMN_MAC, WLANDEC_PRESENCE(has_da))},
    {WLANDEC_ROW(sa), nullptr, WLANDEC_COLUMN_MAC, true, "source address", nullptr, 0, WLANDEC_PRESENCE(has_sa),
     columns::kLayout | columns::kCsv | columns::kDefault | columns::kTable,
     WLANDEC_CSV_PLAIN(sa, WLANDEC_COLUMN_MAC, WLANDEC_PRESENCE(has_sa))},
    {WLANDEC_ROW(bssid), nullptr, WLANDEC_COLUMN_MAC, true, "BSSID", nullptr, 0, WLANDEC_PRESENCE(has_bssid),
     columns::kLayout | columns::kCsv | columns::kDefault | columns::kTable,
     WLANDEC_CSV_PLAIN(bssid, WLANDEC_COLUMN_MAC, WLANDEC_PRESENCE(has_bssid))},
    {WLANDEC_ROW(ssid), nullptr, WLANDEC_COLUMN_TEXT, true, "SSID: valid UTF-8 as itself, any other byte as \\xHH",
     nullptr, 0, WLANDEC_PRESENCE(has_ssid), columns::kLayout | columns::kCsv | columns::kDefault | columns::kTable,
     columns::CsvSsid},
    // The channel the frame was captured on, by the 802.11 rules (the
    // records keep their own rule: MessageInfo.CaptureChannelNumber).
    {"channel", offsetof(wlandec_frame_row, radio_channel), 2, 'u', nullptr, WLANDEC_COLUMN_UINT, true,
     "802.11 channel of the capture header's frequency (2.4, 4.9, 5, 6 and 60 GHz rules, as tshark's "
     "wlan_radio.channel); empty without a frequency",
     nullptr, 0, WLANDEC_PRESENCE(has_radio_channel), columns::kCsv | columns::kDefault | columns::kTable,
     columns::CsvRadioChannel},
    {"frequency", offsetof(wlandec_frame_row, radio_frequency), 2, 'u', nullptr, WLANDEC_COLUMN_UINT, true,
     "the capture header's frequency in MHz", nullptr, 0, WLANDEC_PRESENCE(has_radio_frequency),
     columns::kCsv | columns::kDefault | columns::kTable, columns::CsvRadioFrequency},
    {"signal", columns::kInfo + offsetof(MessageInfo, SignalDbm), 4, 'i', nullptr, WLANDEC_COLUMN_INT, true,
     "signal in dBm (empty when the capture carries none)", nullptr, 0, WLANDEC_PRESENCE(has_signal),
     columns::kCsv | columns::kDefault | columns::kTable, columns::CsvSignal},
    {"rate", offsetof(wlandec_frame_row, rate_kbps), 4, 'u', nullptr, WLANDEC_COLUMN_FLOAT, true,
     "data rate in Mb/s: the legacy rate, or from MCS, streams, width and guard interval (tshark's "
     "wlan_radio.data_rate)",
     nullptr, 0, WLANDEC_PRESENCE(has_rate), columns::kCsv | columns::kDefault | columns::kTable | columns::kDerived,
     columns::CsvDataRate},
    {WLANDEC_ROW(phy), nullptr, WLANDEC_COLUMN_ENUM, true,
     "PHY the capture header names, as tshark's wlan_radio.phy (802.11b, a, g, n, ac, ad, ax, be)", columns::kPhyLabels,
     static_cast<uint32_t>(std::size(columns::kPhyLabels)), WLANDEC_PRESENCE(has_phy),
     columns::kLayout | columns::kCsv | columns::kDefault | columns::kTable, columns::CsvPhy},
    {WLANDEC_ROW(mcs), nullptr, WLANDEC_COLUMN_UINT, true, "MCS index: HT's, or the first user's (VHT, HE, EHT)",
     nullptr, 0, WLANDEC_PRESENCE(has_mcs), columns::kLayout | columns::kCsv | columns::kDefault | columns::kTable,
     columns::CsvMcs},
    {"retry", offsetof(wlandec_frame_row, frame_flags), 1, 'u', nullptr, WLANDEC_COLUMN_BOOL, true,
     "1 for a retransmission, else 0", nullptr, 0, WLANDEC_PRESENCE(has_frame_control),
     columns::kCsv | columns::kDefault | columns::kTable | columns::kDerived, columns::CsvRetry},
    {"fcs_status", offsetof(wlandec_frame_row, fcs_invalid), 1, 'u', nullptr, WLANDEC_COLUMN_ENUM, true,
     "the FCS verdict: good, bad, or none when the frame has no FCS", columns::kFcsLabels,
     static_cast<uint32_t>(std::size(columns::kFcsLabels)), columns::kNone,
     columns::kCsv | columns::kDefault | columns::kTable | columns::kDerived, columns::CsvFcsStatus},
    {"length", offsetof(wlandec_frame_row, original_length), 4, 'u', "length", WLANDEC_COLUMN_UINT, false,
     "original length in bytes", nullptr, 0, columns::kNone, columns::kCsv | columns::kDefault | columns::kTable,
     WLANDEC_CSV_PLAIN(original_length, WLANDEC_COLUMN_UINT, columns::kNone)},
    {"captured", offsetof(wlandec_frame_row, captured_length), 4, 'u', "captured", WLANDEC_COLUMN_UINT, false,
     "captured length in bytes", nullptr, 0, columns::kNone, columns::kCsv,
     WLANDEC_CSV_PLAIN(captured_length, WLANDEC_COLUMN_UINT, columns::kNone)},
    {"noise", columns::kInfo + offsetof(MessageInfo, NoiseDbm), 4, 'i', nullptr, WLANDEC_COLUMN_INT, true,
     "noise in dBm (empty when the capture carries none)", nullptr, 0, WLANDEC_PRESENCE(has_noise),
     columns::kCsv | columns::kTable, columns::CsvNoise},
    {"sequence", columns::kAirp + offsetof(AirpInfo, SequenceNumber), 4, 'i', nullptr, WLANDEC_COLUMN_INT, true,
     "sequence number", nullptr, 0, columns::kNone, columns::kCsv | columns::kDerived, columns::CsvSequence},
    {"ssid_hex", offsetof(wlandec_frame_row, ssid), 32, 'b', nullptr, WLANDEC_COLUMN_BYTES, true,
     "the SSID's bytes in hex", nullptr, 0, WLANDEC_PRESENCE(has_ssid), columns::kCsv | columns::kDerived,
     columns::CsvSsidHex},
    // ---- security, from the RSN element, else the WPA element ---------------------
    {"akm", offsetof(wlandec_frame_row, akm_suites), 24, 'b', nullptr, WLANDEC_COLUMN_TEXT, true,
     "AKM suite types in element order, joined by + (tshark's wlan.rsn.akms.type)", nullptr, 0, columns::kNone,
     columns::kCsv | columns::kDerived, columns::CsvAkm},
    {"akm_names", offsetof(wlandec_frame_row, akm_suites), 24, 'b', nullptr, WLANDEC_COLUMN_TEXT, true,
     "AKM suite names joined by + (PSK+SAE)", nullptr, 0, columns::kNone, columns::kCsv | columns::kDerived,
     columns::CsvAkmNames},
    {"pairwise", offsetof(wlandec_frame_row, pairwise_suites), 12, 'b', nullptr, WLANDEC_COLUMN_TEXT, true,
     "pairwise cipher suite types joined by + (tshark's wlan.rsn.pcs.type)", nullptr, 0, columns::kNone,
     columns::kCsv | columns::kDerived, columns::CsvPairwise},
    {"group_cipher", offsetof(wlandec_frame_row, group_cipher_suite), 4, 'b', nullptr, WLANDEC_COLUMN_UINT, true,
     "group cipher suite type (tshark's wlan.rsn.gcs.type)", nullptr, 0, WLANDEC_PRESENCE(has_group_cipher),
     columns::kCsv | columns::kDerived, columns::CsvGroupCipher},
    {"group_mgmt_cipher", offsetof(wlandec_frame_row, group_mgmt_cipher_suite), 4, 'b', nullptr, WLANDEC_COLUMN_UINT,
     true, "group management cipher suite type, BIP (tshark's wlan.rsn.gmcs.type)", nullptr, 0,
     WLANDEC_PRESENCE(has_group_mgmt_cipher), columns::kCsv | columns::kDerived, columns::CsvGroupMgmtCipher},
    {"pmf", offsetof(wlandec_frame_row, pmf_mode), 1, 'u', nullptr, WLANDEC_COLUMN_ENUM, true,
     "management frame protection from the RSN capabilities: none, capable, required", security_names::kPmf,
     static_cast<uint32_t>(std::size(security_names::kPmf)), columns::kNone, columns::kCsv | columns::kDerived,
     columns::CsvPmf},
    {"rsnxe", offsetof(wlandec_frame_row, rsnxe_bits), 1, 'u', nullptr, WLANDEC_COLUMN_TEXT, true,
     "the RSNXE's capabilities joined by +: h2e, sae_pk, protected_twt (none: of none)", nullptr, 0, columns::kNone,
     columns::kCsv | columns::kDerived, columns::CsvRsnxe},
    {"wps", offsetof(wlandec_frame_row, has_wps), 1, 'u', nullptr, WLANDEC_COLUMN_TEXT, true,
     "a WPS element: configured, not configured, or yes without its state", nullptr, 0, columns::kNone,
     columns::kCsv | columns::kDerived, columns::CsvWps},
    {"security", offsetof(wlandec_frame_row, security_label), 1, 'u', nullptr, WLANDEC_COLUMN_ENUM, true,
     "the network's security: open, WEP, WPA, WPA/WPA2, WPA2-Personal, WPA3-Transition ...", security_names::kLabels,
     static_cast<uint32_t>(security_names::kLabelCount), columns::kNone,
     columns::kCsv | columns::kDefault | columns::kTable | columns::kDerived, columns::CsvSecurity},
    {"reason", offsetof(wlandec_frame_row, code), 2, 'u', nullptr, WLANDEC_COLUMN_UINT, true,
     "reason code of a deauthentication, disassociation or action frame (tshark's wlan.fixed.reason_code)", nullptr, 0,
     WLANDEC_PRESENCE(has_reason), columns::kCsv | columns::kDerived, columns::CsvReason},
    {"reason_text", offsetof(wlandec_frame_row, code), 2, 'u', nullptr, WLANDEC_COLUMN_TEXT, true,
     "the reason code's text, as the library's XML gives it", nullptr, 0, WLANDEC_PRESENCE(has_reason),
     columns::kCsv | columns::kDerived, columns::CsvReasonText},
    {"status", offsetof(wlandec_frame_row, code), 2, 'u', nullptr, WLANDEC_COLUMN_UINT, true,
     "status code of an authentication, (re)association response or action frame (wlan.fixed.status_code)", nullptr, 0,
     WLANDEC_PRESENCE(has_status), columns::kCsv | columns::kDerived, columns::CsvStatus},
    {"status_text", offsetof(wlandec_frame_row, code), 2, 'u', nullptr, WLANDEC_COLUMN_TEXT, true,
     "the status code's text, as the library's XML gives it", nullptr, 0, WLANDEC_PRESENCE(has_status),
     columns::kCsv | columns::kDerived, columns::CsvStatusText},
    {WLANDEC_ROW(eapol_msg), nullptr, WLANDEC_COLUMN_UINT, true,
     "the 4-way handshake's message 1-4 of an EAPOL-Key frame (tshark's wlan_rsna_eapol.keydes.msgnr)", nullptr, 0,
     WLANDEC_PRESENCE(eapol_msg), columns::kLayout | columns::kCsv, columns::CsvEapolMsg},
    {WLANDEC_ROW(eapol_kind), nullptr, WLANDEC_COLUMN_ENUM, true,
     "the EAPOL frame: eapol_m1-eapol_m4, group_m1, group_m2 (the group key handshake), key_request, key, eap, "
     "start, logoff, eapol",
     columns::kEapolKindLabels, static_cast<uint32_t>(std::size(columns::kEapolKindLabels)),
     WLANDEC_PRESENCE(eapol_kind), columns::kLayout | columns::kCsv, columns::CsvEapolKind},
    {"key_replay_counter", offsetof(wlandec_frame_row, replay_counter), 8, 'u', nullptr, WLANDEC_COLUMN_UINT, true,
     "an EAPOL-Key frame's Key Replay Counter", nullptr, 0, WLANDEC_PRESENCE(has_replay_counter),
     columns::kCsv | columns::kDerived, columns::CsvKeyReplayCounter},
    {WLANDEC_ROW(pmkid), nullptr, WLANDEC_COLUMN_BYTES, true, "the PMKID of a 4-way handshake's message 1, in hex",
     nullptr, 0, WLANDEC_PRESENCE(has_pmkid), columns::kLayout | columns::kCsv, columns::CsvPmkid},
    {WLANDEC_ROW(nss), nullptr, WLANDEC_COLUMN_UINT, true, "spatial streams of the transmission", nullptr, 0,
     WLANDEC_PRESENCE(has_nss), columns::kLayout | columns::kCsv, columns::CsvNss},
    {WLANDEC_ROW(bandwidth), nullptr, WLANDEC_COLUMN_UINT, true, "channel width of the transmission in MHz", nullptr, 0,
     WLANDEC_PRESENCE(has_bandwidth), columns::kLayout | columns::kCsv, columns::CsvBandwidth},
    {WLANDEC_ROW(gi), nullptr, WLANDEC_COLUMN_UINT, true, "guard interval in ns", nullptr, 0, WLANDEC_PRESENCE(has_gi),
     columns::kLayout | columns::kCsv, columns::CsvGi},
    {WLANDEC_ROW(radio_channel), nullptr, WLANDEC_COLUMN_UINT, true, "the column channel", nullptr, 0,
     WLANDEC_PRESENCE(has_radio_channel), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(radio_frequency), nullptr, WLANDEC_COLUMN_UINT, true, "the column frequency", nullptr, 0,
     WLANDEC_PRESENCE(has_radio_frequency), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(ds_channel), nullptr, WLANDEC_COLUMN_UINT, true,
     "channel a beacon or probe response announces: DS Parameter Set, else HT Operation's primary channel", nullptr, 0,
     WLANDEC_PRESENCE(has_ds_channel), columns::kLayout | columns::kCsv, columns::CsvDsChannel},
    {"antennas", offsetof(wlandec_frame_row, antenna_signal_dbm), 8, 'b', nullptr, WLANDEC_COLUMN_TEXT, true,
     "per-antenna signals in dBm, space-separated, when the header has several", nullptr, 0,
     WLANDEC_PRESENCE(antenna_count), columns::kCsv | columns::kDerived, columns::CsvAntennas},
    {"ht", offsetof(wlandec_frame_row, capabilities), 1, 'u', nullptr, WLANDEC_COLUMN_BOOL, true,
     "1: the frame announces HT Capabilities", nullptr, 0, WLANDEC_PRESENCE(has_capabilities),
     columns::kCsv | columns::kDerived, columns::CsvCapable<0x01>},
    {"vht", offsetof(wlandec_frame_row, capabilities), 1, 'u', nullptr, WLANDEC_COLUMN_BOOL, true,
     "1: the frame announces VHT Capabilities", nullptr, 0, WLANDEC_PRESENCE(has_capabilities),
     columns::kCsv | columns::kDerived, columns::CsvCapable<0x02>},
    {"he", offsetof(wlandec_frame_row, capabilities), 1, 'u', nullptr, WLANDEC_COLUMN_BOOL, true,
     "1: the frame announces HE Capabilities", nullptr, 0, WLANDEC_PRESENCE(has_capabilities),
     columns::kCsv | columns::kDerived, columns::CsvCapable<0x04>},
    {"eht", offsetof(wlandec_frame_row, capabilities), 1, 'u', nullptr, WLANDEC_COLUMN_BOOL, true,
     "1: the frame announces EHT Capabilities", nullptr, 0, WLANDEC_PRESENCE(has_capabilities),
     columns::kCsv | columns::kDerived, columns::CsvCapable<0x08>},
    {WLANDEC_ROW(generation), nullptr, WLANDEC_COLUMN_UINT, true,
     "Wi-Fi generation of the capabilities announced (4 HT, 5 VHT, 6 HE, 7 EHT)", nullptr, 0,
     WLANDEC_PRESENCE(has_generation), columns::kLayout | columns::kCsv, columns::CsvGeneration},
    {WLANDEC_ROW(max_width), nullptr, WLANDEC_COLUMN_UINT, true, "widest channel the capabilities announce in MHz",
     nullptr, 0, WLANDEC_PRESENCE(has_max_width), columns::kLayout | columns::kCsv, columns::CsvMaxWidth},
    {WLANDEC_ROW(max_streams), nullptr, WLANDEC_COLUMN_UINT, true, "most spatial streams the capabilities announce",
     nullptr, 0, WLANDEC_PRESENCE(has_max_streams), columns::kLayout | columns::kCsv, columns::CsvMaxStreams},
    // ---- json's decode member: how the frame reached the library ------------------
    {"decode.kind", offsetof(wlandec_frame_row, decode_flags), 4, 'i', "decode.kind", WLANDEC_COLUMN_INT, false,
     "the library's kind of frame (the low bits of decode_flags)", nullptr, 0, columns::kNone, columns::kDerived,
     nullptr},
    {"decode.trailer_mode", offsetof(wlandec_frame_row, decode_flags), 4, 'i', "decode.trailer_mode",
     WLANDEC_COLUMN_INT, false, "the DataTextSize trailer's mode (bits of decode_flags)", nullptr, 0, columns::kNone,
     columns::kDerived, nullptr},
    // ---- the row's own layout ------------------------------------------------------
    {WLANDEC_ROW(number), nullptr, WLANDEC_COLUMN_UINT, false, "frame number (the column frame)", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(time_ns), nullptr, WLANDEC_COLUMN_UINT, false, "capture time in ns since 1970 (0 without has_time)",
     nullptr, 0, WLANDEC_PRESENCE(has_time), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(seconds), nullptr, WLANDEC_COLUMN_INT, false, "capture time: seconds since 1970", nullptr, 0,
     WLANDEC_PRESENCE(has_time), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(nanoseconds), nullptr, WLANDEC_COLUMN_UINT, false, "capture time: nanoseconds of the second", nullptr,
     0, WLANDEC_PRESENCE(has_time), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(original_length), nullptr, WLANDEC_COLUMN_UINT, false, "original length in bytes", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(captured_length), nullptr, WLANDEC_COLUMN_UINT, false, "captured length in bytes", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(linktype), nullptr, WLANDEC_COLUMN_INT, false, "link type of the frame's interface", nullptr, 0,
     columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(interface_id), nullptr, WLANDEC_COLUMN_UINT, false, "pcapng interface, counted across sections",
     nullptr, 0, columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(decode_flags), nullptr, WLANDEC_COLUMN_INT, false, "DecodeFlags the frame was decoded with", nullptr,
     0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(header_length), "decode.header", WLANDEC_COLUMN_UINT, false, "capture header bytes of the packet",
     nullptr, 0, columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(library_header), "decode.library_header", WLANDEC_COLUMN_UINT, false,
     "capture header bytes handed to the library", nullptr, 0, columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(data_pad), "decode.data_pad", WLANDEC_COLUMN_UINT, false, "Radiotap pad bytes left out", nullptr, 0,
     columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(library_length), "decode.length", WLANDEC_COLUMN_UINT, false, "bytes handed to the library", nullptr,
     0, columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(fcs_present), "decode.fcs", WLANDEC_COLUMN_BOOL, false, "the frame handed over ends in its FCS",
     nullptr, 0, columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(fcs_invalid), "decode.fcs_invalid", WLANDEC_COLUMN_BOOL, false, "handed over as FCS-invalid", nullptr,
     0, columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(data_text_size), "decode.data_text_size", WLANDEC_COLUMN_INT, true,
     "the DataTextSize trailer's value in bytes (missing without trailer)", nullptr, 0, WLANDEC_PRESENCE(has_trailer),
     columns::kLayout, nullptr},
    {WLANDEC_ROW(decoded), nullptr, WLANDEC_COLUMN_BOOL, false,
     "the library decoded a management, control or data frame", nullptr, 0, columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(has_signal), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header carries a signal level", nullptr,
     0, columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(has_channel), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header carries a channel", nullptr, 0,
     columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(has_ta), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame carries a transmitter address", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(ssid_length), nullptr, WLANDEC_COLUMN_UINT, false, "length of the first SSID element in bytes",
     nullptr, 0, WLANDEC_PRESENCE(has_ssid), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_ssid), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame has an SSID element", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_time), nullptr, WLANDEC_COLUMN_BOOL, false, "the record has a time", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(reserved), nullptr, WLANDEC_COLUMN_BYTES, false, "padding", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(xml_offset), nullptr, WLANDEC_COLUMN_UINT, false, "the frame's XML text in the batch's text", nullptr,
     0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(xml_length), nullptr, WLANDEC_COLUMN_UINT, false, "bytes of the frame's XML text", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    // ---- MessageInfo, the decoder's record (json: MessageInfo) ---------------------
    WLANDEC_INFO(CaptureTimestamp, WLANDEC_COLUMN_UINT, "the capture header's TSFT in microseconds"),
    WLANDEC_INFO(TypeSubtypeCode, WLANDEC_COLUMN_UINT, "(0x8000 + type*256 + subtype) << 16 (json: in hex)"),
    WLANDEC_INFO(PhyFlags, WLANDEC_COLUMN_UINT, "bits: 0x1 5 GHz, 0x2 CCK, 0x4 OFDM, 0x8 HT element seen"),
    WLANDEC_INFO(DsChannelFrequency, WLANDEC_COLUMN_INT, "frequency of the DS Parameter Set's channel in MHz"),
    WLANDEC_INFO(DsChannel, WLANDEC_COLUMN_INT, "channel a DS Parameter Set element announces"),
    WLANDEC_INFO(CaptureChannelFrequency, WLANDEC_COLUMN_INT, "capture header's channel frequency in MHz"),
    WLANDEC_INFO(CaptureChannelNumber, WLANDEC_COLUMN_INT, "channel number of that frequency by the record's rule"),
    WLANDEC_INFO(CaptureRate, WLANDEC_COLUMN_FLOAT, "capture header's data rate in Mb/s (the record: 500 kb/s units)"),
    WLANDEC_INFO(SourceAddress, WLANDEC_COLUMN_MAC, "the record's source address"),
    WLANDEC_INFO(DestinationAddress, WLANDEC_COLUMN_MAC, "the record's destination address"),
    WLANDEC_INFO(ReasonCode, WLANDEC_COLUMN_INT, "reason code of a disassociation"),
    WLANDEC_INFO(Reserved, WLANDEC_COLUMN_INT, "reserved"),
    WLANDEC_INFO(UnicastFlag, WLANDEC_COLUMN_BOOL, "1: sent to one station"),
    WLANDEC_INFO(MulticastFlag, WLANDEC_COLUMN_BOOL, "1: sent to a group"),
    WLANDEC_INFO(BroadcastFlag, WLANDEC_COLUMN_BOOL, "1: sent to all stations"),
    WLANDEC_INFO(RetryFlag, WLANDEC_COLUMN_BOOL, "1: a retransmission"),
    WLANDEC_INFO(ValidRetryFlag, WLANDEC_COLUMN_BOOL, "1: a retransmission with a good FCS"),
    WLANDEC_INFO_ENUM(FcsStatus, columns::kFcsStatusLabels, "the record's FCS verdict"),
    WLANDEC_INFO(ManagementFlag, WLANDEC_COLUMN_BOOL, "1: a management frame"),
    WLANDEC_INFO(ControlFlag, WLANDEC_COLUMN_BOOL, "1: a control frame"),
    WLANDEC_INFO(DataFlag, WLANDEC_COLUMN_BOOL, "1: a data frame"),
    WLANDEC_INFO(UnicastBytes, WLANDEC_COLUMN_INT, "bytes of a unicast frame"),
    WLANDEC_INFO(MulticastBytes, WLANDEC_COLUMN_INT, "bytes of a multicast frame"),
    WLANDEC_INFO(BroadcastBytes, WLANDEC_COLUMN_INT, "bytes of a broadcast frame"),
    WLANDEC_INFO(RetryBytes, WLANDEC_COLUMN_INT, "bytes of a retransmission"),
    WLANDEC_INFO(FcsErrorBytes, WLANDEC_COLUMN_INT, "bytes of a frame with a bad FCS"),
    WLANDEC_INFO(ValidRetryBytes, WLANDEC_COLUMN_INT, "bytes of a retransmission with a good FCS"),
    WLANDEC_INFO(ManagementBytes, WLANDEC_COLUMN_INT, "bytes of a management frame"),
    WLANDEC_INFO(ControlBytes, WLANDEC_COLUMN_INT, "bytes of a control frame"),
    WLANDEC_INFO(DataBytes, WLANDEC_COLUMN_INT, "bytes of a data frame"),
    WLANDEC_INFO(TotalBytes, WLANDEC_COLUMN_INT, "bytes of the frame"),
    WLANDEC_INFO(DataSubtype, WLANDEC_COLUMN_INT, "subtype of a data frame"),
    WLANDEC_INFO(EssBeaconFlag, WLANDEC_COLUMN_BOOL, "1: a beacon or probe response with ESS set"),
    WLANDEC_INFO(IbssBeaconFlag, WLANDEC_COLUMN_BOOL, "1: a beacon or probe response with IBSS set"),
    WLANDEC_INFO(UplinkFlag, WLANDEC_COLUMN_BOOL, "1: sent towards the DS"),
    WLANDEC_INFO(TransmitterAddress, WLANDEC_COLUMN_MAC, "the record's transmitter address"),
    WLANDEC_INFO(Bssid, WLANDEC_COLUMN_MAC, "the record's BSSID"),
    WLANDEC_INFO(Ssid, WLANDEC_COLUMN_TEXT, "the record's SSID text (up to a zero byte)"),
    {"info.SsidBytes", offsetof(wlandec_frame_row, ssid), 32, 'b', "MessageInfo.SsidBytes", WLANDEC_COLUMN_BYTES, true,
     "the SSID element's bytes in hex (missing without one)", nullptr, 0, WLANDEC_PRESENCE(has_ssid), columns::kDerived,
     nullptr},
    {"info.SsidText", offsetof(wlandec_frame_row, ssid), 32, 'b', "MessageInfo.SsidText", WLANDEC_COLUMN_TEXT, true,
     "the SSID element's text, escaped (missing without one)", nullptr, 0, WLANDEC_PRESENCE(has_ssid),
     columns::kDerived, nullptr},
    WLANDEC_RECORD("info.", MessageInfo, columns::kInfo, "MessageInfo.", SignalDbm, WLANDEC_COLUMN_INT, true,
                   "signal in dBm (missing when the capture carries none)", nullptr, 0, WLANDEC_PRESENCE(has_signal)),
    WLANDEC_INFO(NoiseDbm, WLANDEC_COLUMN_INT, "noise in dBm (0 when the capture carries none)"),
    WLANDEC_INFO(SignalToNoise, WLANDEC_COLUMN_INT, "signal to noise in dB"),
    WLANDEC_INFO_ENUM(NetworkType, columns::kNetworkLabels, "ESS or IBSS"),
    WLANDEC_INFO(PrivacyFlag, WLANDEC_COLUMN_BOOL, "1: the Privacy capability is set"),
    WLANDEC_INFO_ENUM(SecurityType, columns::kSecurityLabels, "the security elements seen"),
    WLANDEC_INFO(BeaconInterval, WLANDEC_COLUMN_INT, "beacon interval in time units (1024 us)"),
    WLANDEC_INFO(ShortPreambleFlag, WLANDEC_COLUMN_BOOL, "1: the Short Preamble capability is set"),
    WLANDEC_INFO(CfParameterSetFlag, WLANDEC_COLUMN_BOOL, "1: a CF Parameter Set element"),
    WLANDEC_INFO(WdsFlag, WLANDEC_COLUMN_BOOL, "1: a four-address (WDS) frame"),
    WLANDEC_INFO(RateCount, WLANDEC_COLUMN_INT, "supported rates announced"),
    WLANDEC_INFO(Rates, WLANDEC_COLUMN_FLOAT, "the supported rates announced, in Mb/s (a list)"),
    WLANDEC_INFO(HtChannelWidth, WLANDEC_COLUMN_INT, "0: 20 MHz only, 1: 20 and 40 MHz"),
    WLANDEC_INFO(HtShortGi20, WLANDEC_COLUMN_BOOL, "1: short guard interval at 20 MHz"),
    WLANDEC_INFO(HtShortGi40, WLANDEC_COLUMN_BOOL, "1: short guard interval at 40 MHz"),
    WLANDEC_INFO(HtMaxAmpduFactor, WLANDEC_COLUMN_INT, "HT maximum A-MPDU length exponent"),
    WLANDEC_INFO(HtMinMpduSpacing, WLANDEC_COLUMN_INT, "HT minimum MPDU start spacing code"),
    WLANDEC_INFO(HtRxMcsBitmask, WLANDEC_COLUMN_BYTES, "HT supported receive MCS set, in hex"),
    // ---- AirpInfo, the decoder's record (json: AirpInfo) ---------------------------
    WLANDEC_AIRP(SourceAddress, WLANDEC_COLUMN_MAC, "the record's source address"),
    WLANDEC_AIRP(DestinationAddress, WLANDEC_COLUMN_MAC, "the record's destination address"),
    WLANDEC_AIRP(Bssid, WLANDEC_COLUMN_MAC, "the record's BSSID"),
    WLANDEC_AIRP(ProtocolVersion, WLANDEC_COLUMN_INT, "frame control protocol version"),
    WLANDEC_AIRP(ChannelNumber, WLANDEC_COLUMN_INT, "the record's channel number"),
    WLANDEC_AIRP(Ssid, WLANDEC_COLUMN_TEXT, "the record's SSID text"),
    WLANDEC_RECORD("airp.", AirpInfo, columns::kAirp, "AirpInfo.", FrameType, WLANDEC_COLUMN_ENUM, false, "frame type",
                   columns::kFrameTypeLabels, static_cast<uint32_t>(std::size(columns::kFrameTypeLabels)),
                   columns::kNone),
    WLANDEC_AIRP(FrameSubtype, WLANDEC_COLUMN_INT, "frame subtype 0-15"),
    WLANDEC_AIRP(SequenceNumber, WLANDEC_COLUMN_INT, "sequence number"),
    WLANDEC_AIRP(FragmentNumber, WLANDEC_COLUMN_INT, "fragment number"),
    WLANDEC_AIRP(BeaconInterval, WLANDEC_COLUMN_INT, "beacon interval in time units (1024 us)"),
    WLANDEC_AIRP(FrameControlFlags, WLANDEC_COLUMN_INT, "frame control's second octet"),
    WLANDEC_AIRP(FcsInvalid, WLANDEC_COLUMN_BOOL, "1: handed over as FCS-invalid"),
    WLANDEC_AIRP(DataTextSize, WLANDEC_COLUMN_INT, "the DataTextSize trailer's value as the record keeps it"),
    {WLANDEC_ROW(damaged), "damaged", WLANDEC_COLUMN_BOOL, false,
     "the capture header is damaged: not decoded, records zero (json: a damage member)", nullptr, 0, columns::kNone,
     columns::kLayout, nullptr},
    // ---- the rest of the row -------------------------------------------------------
    {WLANDEC_ROW(has_ra), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame carries a receiver address", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_da), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame carries a destination address", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_sa), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame carries a source address", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_bssid), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame carries a BSSID", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_noise), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header carries a noise level", nullptr,
     0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_frame_control), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame holds its frame control field",
     nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(frame_type), nullptr, WLANDEC_COLUMN_UINT, false, "frame type 0-3", nullptr, 0,
     WLANDEC_PRESENCE(has_frame_control), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(frame_flags), nullptr, WLANDEC_COLUMN_UINT, false, "frame control's second octet", nullptr, 0,
     WLANDEC_PRESENCE(has_frame_control), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_trailer), nullptr, WLANDEC_COLUMN_BOOL, false, "the library was handed the trailer", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(reserved2), nullptr, WLANDEC_COLUMN_UINT, false, "padding", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(security_label), nullptr, WLANDEC_COLUMN_UINT, false, "security label code (the csv column security)",
     nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(security_elements), nullptr, WLANDEC_COLUMN_UINT, false, "0x01 an RSN element, 0x02 a WPA element",
     nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(pmf_mode), nullptr, WLANDEC_COLUMN_UINT, false,
     "0 no RSN capabilities, 1 none, 2 capable, 3 required (the csv column pmf)", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(rsnxe_bits), nullptr, WLANDEC_COLUMN_UINT, false,
     "0x01 an RSNXE, 0x02 SAE hash-to-element, 0x04 SAE-PK, 0x08 protected TWT", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_wps), nullptr, WLANDEC_COLUMN_BOOL, false, "a WPS element", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(wps_state), nullptr, WLANDEC_COLUMN_UINT, false,
     "its Wi-Fi Protected Setup State: 1 not configured, 2 configured", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_group_cipher), nullptr, WLANDEC_COLUMN_BOOL, false,
     "the security element has a group cipher suite", nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal,
     nullptr},
    {WLANDEC_ROW(has_group_mgmt_cipher), nullptr, WLANDEC_COLUMN_BOOL, false,
     "the RSN element has a group management cipher suite", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_rsn_capabilities), nullptr, WLANDEC_COLUMN_BOOL, false,
     "the RSN element has its capabilities field", nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal,
     nullptr},
    {WLANDEC_ROW(suites_more), nullptr, WLANDEC_COLUMN_UINT, false,
     "0x01 pairwise, 0x02 AKM suites beyond those kept; 0x04 a list cut", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(rsn_capabilities), nullptr, WLANDEC_COLUMN_UINT, false, "the RSN capabilities field", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(group_cipher_suite), nullptr, WLANDEC_COLUMN_BYTES, false, "group cipher suite: OUI and type", nullptr,
     0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(group_mgmt_cipher_suite), nullptr, WLANDEC_COLUMN_BYTES, false,
     "group management cipher suite: OUI and type", nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal,
     nullptr},
    {WLANDEC_ROW(pairwise_count), nullptr, WLANDEC_COLUMN_UINT, false, "pairwise cipher suites the element holds",
     nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(akm_count), nullptr, WLANDEC_COLUMN_UINT, false, "AKM suites the element holds", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(pairwise_suites), nullptr, WLANDEC_COLUMN_BYTES, false,
     "the first 3 pairwise cipher suites, 4 bytes each", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(akm_suites), nullptr, WLANDEC_COLUMN_BYTES, false,
     "the first 6 AKM suites, 4 bytes each, in element order", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(reserved_security), nullptr, WLANDEC_COLUMN_BYTES, false, "padding", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(code), nullptr, WLANDEC_COLUMN_UINT, false, "the reason (has_reason) or status (has_status) code",
     nullptr, 0, columns::kNone, columns::kLayout, nullptr},
    {WLANDEC_ROW(replay_counter), nullptr, WLANDEC_COLUMN_UINT, true,
     "an EAPOL-Key frame's Key Replay Counter (the column key_replay_counter)", nullptr, 0,
     WLANDEC_PRESENCE(has_replay_counter), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_reason), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame carries a reason code", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_status), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame carries a status code", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_replay_counter), nullptr, WLANDEC_COLUMN_BOOL, false,
     "an EAPOL-Key frame's replay counter is read", nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal,
     nullptr},
    {WLANDEC_ROW(has_pmkid), nullptr, WLANDEC_COLUMN_BOOL, false, "a PMKID KDE is read", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_radio_frequency), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header gives a frequency",
     nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_radio_channel), nullptr, WLANDEC_COLUMN_BOOL, false, "that frequency is an 802.11 channel's",
     nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_mcs), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header gives an MCS index", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_rate), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header gives or implies a data rate",
     nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(reserved_radio0), nullptr, WLANDEC_COLUMN_UINT, false, "padding", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(rate_kbps), nullptr, WLANDEC_COLUMN_UINT, false, "data rate in kbit/s (the column rate)", nullptr, 0,
     WLANDEC_PRESENCE(has_rate), columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(radio_signal_dbm), nullptr, WLANDEC_COLUMN_INT, false, "the capture header's signal in dBm", nullptr,
     0, WLANDEC_PRESENCE(has_radio_signal), columns::kLayout, nullptr},
    {WLANDEC_ROW(radio_noise_dbm), nullptr, WLANDEC_COLUMN_INT, false, "the capture header's noise in dBm", nullptr, 0,
     WLANDEC_PRESENCE(has_radio_noise), columns::kLayout, nullptr},
    {WLANDEC_ROW(has_radio_signal), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header gives a signal", nullptr,
     0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_radio_noise), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header gives a noise level",
     nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(antenna_count), nullptr, WLANDEC_COLUMN_UINT, false, "per-antenna signals (0, or 2 to 8)", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(antenna_signal_dbm), nullptr, WLANDEC_COLUMN_BYTES, false, "per-antenna signals in dBm (signed bytes)",
     nullptr, 0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_ds_channel), nullptr, WLANDEC_COLUMN_BOOL, false, "the frame announces its channel", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(capabilities), nullptr, WLANDEC_COLUMN_UINT, false,
     "capabilities announced: HT 0x01, VHT 0x02, HE 0x04, EHT 0x08", nullptr, 0, WLANDEC_PRESENCE(has_capabilities),
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_phy), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header names the PHY", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_nss), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header gives the streams", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_bandwidth), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header gives the width", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_gi), nullptr, WLANDEC_COLUMN_BOOL, false, "the capture header gives the guard interval", nullptr,
     0, columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_generation), nullptr, WLANDEC_COLUMN_BOOL, false,
     "the frame announces HT, VHT, HE or EHT capabilities", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_max_streams), nullptr, WLANDEC_COLUMN_BOOL, false, "the capabilities announce streams", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_max_width), nullptr, WLANDEC_COLUMN_BOOL, false, "the capabilities announce a width", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(has_capabilities), nullptr, WLANDEC_COLUMN_BOOL, false,
     "the frame's elements were read for capabilities", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(reserved_radio), nullptr, WLANDEC_COLUMN_BYTES, false, "room for more radio facts", nullptr, 0,
     columns::kNone, columns::kLayout | columns::kInternal, nullptr},
    {WLANDEC_ROW(reserved3), nullptr, WLANDEC_COLUMN_BYTES, false, "room for more facts", nullptr, 0, columns::kNone,
     columns::kLayout | columns::kInternal, nullptr},
};

#undef WLANDEC_AIRP
#undef WLANDEC_INFO_ENUM
#undef WLANDEC_INFO
#undef WLANDEC_RECORD
#undef WLANDEC_CSV_PLAIN
#undef WLANDEC_PRESENCE
#undef WLANDEC_ROW_AT
#undef WLANDEC_ROW

// Taken from the table itself, so adding a row changes nothing else here. It sets the size of the
// C array in frame_columns.cpp and the range of the name check there.
inline constexpr std::size_t kFrameColumnCount = std::size(kFrameColumns);

// The table as the C interface hands it out (wlandec_frame_row_fields).
const wlandec_field* FrameRowFields(std::size_t* count);

}  // namespace wlandec::capture

#endif
