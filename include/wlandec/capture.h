/*
 * wlandec capture library: whole pcap and pcapng captures in, decoded frames
 * and statistics out.
 *
 * A capture handle reads a file (or standard input, or a buffer), adapts
 * each packet's capture header (Radiotap, PPI, AVS, raw 802.11) to the
 * decoder's layouts, checks its FCS, decodes it with libwlandec on several
 * threads and hands the frames out in file order, a batch at a time. A batch
 * is a contiguous array of fixed-size rows (wlandec_frame_row), so that a
 * caller can view it in place; it stays valid until the caller frees it,
 * however far the handle has read on.
 *
 * Errors are codes with a message; nothing exits or aborts, and no signal
 * handler is installed. No global state but one: handles of the process
 * share equal tables of pcapng interfaces (thread-safe, held only while a
 * handle holds them, never changing a result). A handle is used by one
 * thread at a time, different handles at once; a read or run while another
 * is under way returns WLANDEC_CAPTURE_EBUSY.
 */
#ifndef WLANDEC_CAPTURE_H
#define WLANDEC_CAPTURE_H

#include <stddef.h>
#include <stdint.h>

#include "wlandec/wlandec.h"

#if defined(_WIN32)
#if defined(WLANDEC_CAPTURE_BUILDING)
#define WLANDEC_CAPTURE_API __declspec(dllexport)
#else
#define WLANDEC_CAPTURE_API __declspec(dllimport)
#endif
#elif defined(WLANDEC_CAPTURE_BUILDING)
#define WLANDEC_CAPTURE_API __attribute__((visibility("default")))
#else
#define WLANDEC_CAPTURE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results. */
#define WLANDEC_CAPTURE_OK 0
#define WLANDEC_CAPTURE_END 1         /* no more batches */
#define WLANDEC_CAPTURE_EUSAGE (-1)   /* an option or argument is wrong */
#define WLANDEC_CAPTURE_EOPEN (-2)    /* the file cannot be opened or read as a capture */
#define WLANDEC_CAPTURE_ELINK (-3)    /* no interface of a link type the library adapts */
#define WLANDEC_CAPTURE_EDAMAGED (-4) /* the file is damaged, or shrank or failed to read, where the message says */
#define WLANDEC_CAPTURE_EMEMORY (-5)
#define WLANDEC_CAPTURE_ESTOPPED (-6) /* the visitor of a run stopped it */
#define WLANDEC_CAPTURE_EBUSY (-7)    /* another call is reading or running the handle */
#define WLANDEC_CAPTURE_ENOENT (-8)   /* the file does not exist (EOPEN: it exists, but cannot be read as a capture) */

/* FCS policy for frames whose capture header does not say. */
#define WLANDEC_CAPTURE_FCS_AUTO 0
#define WLANDEC_CAPTURE_FCS_YES 1
#define WLANDEC_CAPTURE_FCS_NO 2

/* Frames first to last, inclusive, counted from 1 as tshark counts them;
 * last UINT64_MAX: to the end. */
typedef struct wlandec_frame_range {
  uint64_t first;
  uint64_t last;
} wlandec_frame_range;

/* Bytes that are not text (an SSID may hold any byte, NUL too). */
typedef struct wlandec_bytes {
  const uint8_t* data;
  size_t size;
} wlandec_bytes;

/* A run's selections: a frame is kept when it matches one value of every
 * list that is not empty (a count of 0: no selection of that kind). */
typedef struct wlandec_capture_selection {
  const int32_t* types; /* frame types, 0 management .. 3 extension */
  size_t type_count;
  /* Messages as 0x8000 | type << 8 | subtype, the codes GetSubtypeName takes. */
  const uint16_t* subtype_codes;
  size_t subtype_code_count;
  const uint8_t (*bssids)[6]; /* the frame's BSSID */
  size_t bssid_count;
  const uint8_t (*addresses)[6]; /* any address the frame carries */
  size_t address_count;
  const wlandec_bytes* ssids; /* the SSID's bytes, 1 to 32 of them */
  size_t ssid_count;
  /* A libpcap filter (pcap-filter(7)) applied to each record as captured,
   * or NULL. */
  const char* bpf;
} wlandec_capture_selection;

typedef struct wlandec_capture_options {
  uint32_t size;        /* sizeof(wlandec_capture_options): set by wlandec_capture_options_init */
  int32_t threads;      /* decoding threads; 0: all cores */
  int32_t fcs;          /* WLANDEC_CAPTURE_FCS_... */
  int32_t kind;         /* 0: adapt each link type; 1..4: pass packets unchanged with this kind */
  int32_t trailer_mode; /* with kind */
  int32_t want_xml;     /* nonzero: each row's XML text, in the batch's text */
  int32_t only_libpcap; /* nonzero: read every record of a plain pcap file through libpcap */
  /* Kept for older callers, who spell frame ranges and selections as the
   * tool's command line does: frame_ranges and selection below take them
   * typed. Both may be given: a text's values join the typed ones. */
  const char* frames; /* frame numbers to take ("10-20,5,100-"), or NULL for all */
  /* Selections, NULL-terminated, each as the tool spells them:
   * "type=mgmt", "subtype=Management_Beacon_Messages", "bssid=aa:bb:cc:dd:ee:ff",
   * "ssid=TEXT", "address=aa:bb:cc:dd:ee:ff", "bpf=EXPRESSION". */
  const char* const* select;
  /* A part of a plain pcap or pcapng file (see wlandec_capture_index): its
   * records from start_offset (0: the first record) up to end_offset (0:
   * the end of the file), the first of them numbered start_frame (0: 1).
   * A record the end cuts is the next part's; an offset past the file, a
   * start past a nonzero end, or an end inside a pcap file header is
   * WLANDEC_CAPTURE_EUSAGE. The FCS verdicts are those of the whole file. */
  uint64_t start_offset;
  uint64_t end_offset;
  uint64_t start_frame;
  /* The FCS verdicts of the file's interfaces under WLANDEC_CAPTURE_FCS_AUTO,
   * one character each ('y' their frames end in an FCS, 'n' they do not), as
   * the index gives them: a part reads with the whole file's verdicts. NULL:
   * found from the frames read. */
  const char* fcs_verdicts;
  /* Nonzero: rows carry how each frame was read and adapted, without the
   * records and the frame's own addresses and SSID, for a visitor that
   * decodes the frame's bytes itself (wlandec_capture_run). Records are
   * still made where a selection of them needs them. */
  int32_t figures_only;
  /* Nonzero: a capture none of whose interfaces is of a link type the
   * library adapts opens all the same (its frames are skipped and counted,
   * wlandec_capture_skips), for a caller that explains its link types. */
  int32_t any_linktype;
  /* For runs (wlandec_capture_run): WLANDEC_CAPTURE_STATISTICS gathers the
   * statistics of the frames instead of showing them to the visitor, which
   * sees the parts only; WLANDEC_CAPTURE_REPORT gathers the figures of the
   * report page beside them. Taken with wlandec_capture_stats. */
  int32_t statistics;
  /* The frames to take, or a count of 0 for all. Checked: first from 1,
   * last not before first. */
  const wlandec_frame_range* frame_ranges;
  size_t frame_range_count;
  /* Which frames a run keeps. Checked: types 0 to 3, codes of a type and
   * subtype, SSIDs of 1 to 32 bytes, no list NULL with a count. */
  wlandec_capture_selection selection;
  /* A filter over the columns of the frame rows, as `wlandec --where` takes
   * it ("signal > -60 and ssid contains \"lab\""), or NULL for none: only
   * the frames it holds for are shown, gathered or counted as selected. Its
   * columns and operators are those of wlandec(1); a frame without a column
   * it tests fails that test and the test's negation alike. A wrong
   * expression is WLANDEC_CAPTURE_EUSAGE with a message that names the
   * place ("where: 1:17: unknown column 'sgnal'"). */
  const char* where;
} wlandec_capture_options;
#define WLANDEC_CAPTURE_STATISTICS 1
#define WLANDEC_CAPTURE_REPORT 2

typedef struct wlandec_capture wlandec_capture;
typedef struct wlandec_batch wlandec_batch;
typedef struct wlandec_stats wlandec_stats;

/* How one frame was read and decoded, and its records. Packed, little-endian
 * on every platform the library builds on; WLANDEC_FRAME_ROW_SIZE bytes. */
#pragma pack(push, 1)
typedef struct wlandec_frame_row {
  uint64_t number;           /* 0    frame number, 1-based, counting every record of the file */
  uint64_t time_ns;          /* 8    capture time, ns since 1970 (wraps after 2554; 0 without has_time) */
  int64_t seconds;           /* 16   the same in seconds (negative before 1970) and nanoseconds */
  uint32_t nanoseconds;      /* 24 */
  uint32_t original_length;  /* 28   as the record gives it (at least the captured length) */
  uint32_t captured_length;  /* 32 */
  int32_t linktype;          /* 36   of the frame's interface */
  uint32_t interface_id;     /* 40   pcapng interface, counted across sections */
  int32_t decode_flags;      /* 44   DecodeFlags the frame was decoded with; 0 when not decoded */
  uint32_t header_length;    /* 48   capture header bytes of the packet */
  uint32_t library_header;   /* 52   capture header bytes handed to the library */
  uint32_t library_length;   /* 56   bytes handed to the library */
  uint32_t data_pad;         /* 60   Radiotap pad bytes left out */
  int32_t data_text_size;    /* 64   the DataTextSize trailer's value, -1 without trailer */
  uint8_t fcs_present;       /* 68   the frame handed over ends in its FCS */
  uint8_t fcs_invalid;       /* 69   handed over as FCS-invalid */
  uint8_t damaged;           /* 70   the capture header is damaged: not decoded, records zero */
  uint8_t decoded;           /* 71   the library decoded a management, control or data frame */
  uint8_t has_signal;        /* 72   the capture header carries a signal level */
  uint8_t has_channel;       /* 73   and a channel */
  uint8_t has_ta;            /* 74   the frame carries a transmitter address */
  uint8_t ssid_length;       /* 75   of the first SSID element (0..255), 0 without one */
  uint8_t has_ssid;          /* 76   the frame has an SSID element */
  uint8_t ra[6];             /* 77   receiver address, as the DS bits define it */
  uint8_t ta[6];             /* 83   transmitter address (zero without one) */
  uint8_t ssid[32];          /* 89   the SSID element's first 32 bytes */
  uint8_t has_time;          /* 121  the record has a time (not a pcapng simple packet, nor a bad if_tsresol) */
  uint8_t reserved[2];       /* 122 */
  uint64_t xml_offset;       /* 124  the frame's XML text in the batch's text (want_xml) */
  uint32_t xml_length;       /* 132 */
  MessageInfo info;          /* 136 */
  AirpInfo airp;             /* 425 */
  uint8_t da[6];             /* 516  destination address (tshark's wlan.da; zero without one) */
  uint8_t sa[6];             /* 522  source address (wlan.sa) */
  uint8_t bssid[6];          /* 528  BSSID (wlan.bssid) */
  uint8_t has_ra;            /* 534  the frame carries a receiver address */
  uint8_t has_da;            /* 535 */
  uint8_t has_sa;            /* 536 */
  uint8_t has_bssid;         /* 537 */
  uint8_t has_noise;         /* 538  the capture header carries a noise level */
  uint8_t has_frame_control; /* 539 the frame holds its frame control field */
  uint8_t frame_type;        /* 540  its type: 0 management, 1 control, 2 data, 3 extension */
  uint8_t frame_flags;       /* 541  its second octet: retry 0x08, protected 0x40, ... */
  uint8_t has_trailer;       /* 542  the library was handed the DataTextSize trailer (data_text_size) */
  uint8_t reserved2;         /* 543 */
  /* The capture library's own facts of the frame, beyond the records (which
   * keep their own rules): read once per frame by the library's own walk of
   * the frame's bytes and its capture header. */
  /* Security, from the RSN element, else the WPA element, of beacons, probe
   * responses and (re)association requests (zero on other frames). Suites
   * are 4 bytes each, OUI and type; a count is of the suites the element
   * holds, whatever it claims. */
  uint8_t security_label;        /* 544  label: 0 none, 1 open, 2 WEP, 3 WPA, 4 WPA/WPA2, 5 WPA2-Personal,
                                  *      6 WPA2-Enterprise, 7 WPA3-Personal, 8 WPA3-Transition, 9 WPA3-Enterprise,
                                  *      10 WPA3-Enterprise-192, 11 OWE, 12 OWE-Transition, 13 FILS, 14 RSN-other */
  uint8_t security_elements;     /* 545  0x01 an RSN element, 0x02 a WPA element */
  uint8_t pmf_mode;              /* 546  0 no RSN capabilities, 1 none, 2 capable, 3 required */
  uint8_t rsnxe_bits;            /* 547  0x01 an RSNXE, 0x02 SAE hash-to-element, 0x04 SAE-PK, 0x08 protected TWT */
  uint8_t has_wps;               /* 548  a WPS element */
  uint8_t wps_state;             /* 549  its Wi-Fi Protected Setup State: 1 not configured, 2 configured */
  uint8_t has_group_cipher;      /* 550 */
  uint8_t has_group_mgmt_cipher; /* 551 */
  uint8_t has_rsn_capabilities;  /* 552 */
  uint8_t suites_more;           /* 553  0x01 pairwise, 0x02 AKM suites beyond those kept; 0x04 a list cut */
  uint16_t rsn_capabilities;     /* 554 */
  uint8_t group_cipher_suite[4]; /* 556 */
  uint8_t group_mgmt_cipher_suite[4]; /* 560  from the RSN element */
  uint16_t pairwise_count;            /* 564 */
  uint16_t akm_count;                 /* 566 */
  uint8_t pairwise_suites[12];        /* 568  the first 3 pairwise cipher suites */
  uint8_t akm_suites[24];             /* 580  the first 6 AKM suites, in element order */
  uint8_t reserved_security[4];       /* 604 */

  uint16_t code;              /* 608  the reason (has_reason) or status (has_status) code */
  uint64_t replay_counter;    /* 610  EAPOL-Key Replay Counter (has_replay_counter) */
  uint8_t pmkid[16];          /* 618  PMKID KDE of a 4-way message 1 (has_pmkid) */
  uint8_t has_reason;         /* 634 */
  uint8_t has_status;         /* 635 */
  uint8_t has_replay_counter; /* 636 */
  uint8_t has_pmkid;          /* 637 */
  uint8_t eapol_msg;          /* 638  4-way handshake message 1-4; 0 otherwise */
  uint8_t eapol_kind;         /* 639  WLANDEC_EAPOL_...; 0 for a frame without EAPOL */
  /* Radio facts, 640-735: from the capture header (frequency and its 802.11
   * channel by Annex E, NOT the records' channel rule; PHY as tshark's
   * wlan_radio.phy numbers it: 4 802.11b, 5 a, 6 g, 7 n, 8 ac, 9 ad, 11 ax,
   * 12 be; MCS, streams, width, guard interval, data rate, signals) and from
   * a management frame's elements (the channel a beacon or probe response
   * announces; the transmitter's HT/VHT/HE/EHT capabilities). A value
   * without its has_ flag, or 0 where the comment says so, is not known. */
  uint16_t radio_frequency;     /* 640  MHz (has_radio_frequency) */
  uint16_t radio_channel;       /* 642  channel of that frequency (has_radio_channel) */
  uint8_t has_radio_frequency;  /* 644 */
  uint8_t has_radio_channel;    /* 645 */
  uint8_t phy;                  /* 646  (has_phy) */
  uint8_t has_mcs;              /* 647 */
  uint8_t mcs;                  /* 648  HT index, or the first user's MCS */
  uint8_t nss;                  /* 649  spatial streams (has_nss) */
  uint16_t bandwidth;           /* 650  MHz (has_bandwidth) */
  uint16_t gi;                  /* 652  guard interval in ns (has_gi) */
  uint8_t has_rate;             /* 654 */
  uint8_t reserved_radio0;      /* 655 */
  uint32_t rate_kbps;           /* 656  legacy rate, or computed from MCS, streams, width and GI */
  int8_t radio_signal_dbm;      /* 660  (has_radio_signal) */
  int8_t radio_noise_dbm;       /* 661  (has_radio_noise) */
  uint8_t has_radio_signal;     /* 662 */
  uint8_t has_radio_noise;      /* 663 */
  uint8_t antenna_count;        /* 664  per-antenna signals (0, or 2 to 8) */
  int8_t antenna_signal_dbm[8]; /* 665 */
  uint8_t has_ds_channel;       /* 673 */
  uint8_t ds_channel;           /* 674  announced: DS Parameter Set, else HT Operation */
  uint8_t capabilities;         /* 675  HT 0x01, VHT 0x02, HE 0x04, EHT 0x08 (has_capabilities) */
  uint8_t generation;           /* 676  Wi-Fi 4 to 7 from capabilities (has_generation) */
  uint8_t max_streams;          /* 677  most spatial streams announced (has_max_streams) */
  uint16_t max_width;           /* 678  widest channel announced in MHz (has_max_width) */
  uint8_t has_phy;              /* 680 */
  uint8_t has_nss;              /* 681 */
  uint8_t has_bandwidth;        /* 682 */
  uint8_t has_gi;               /* 683 */
  uint8_t has_generation;       /* 684 */
  uint8_t has_max_streams;      /* 685 */
  uint8_t has_max_width;        /* 686 */
  uint8_t has_capabilities;     /* 687  the frame's elements were read for capabilities */
  uint8_t reserved_radio[48];   /* 688 */
  uint8_t reserved3[32];        /* 736 */
} wlandec_frame_row;            /* 768 */
#pragma pack(pop)
#define WLANDEC_FRAME_ROW_SIZE 768

/* How an exchange goes (code ... eapol_kind): the reason code of a
 * deauthentication, disassociation or action frame that carries one, or the
 * status code of an authentication, (re)association response or action
 * frame that carries one (a frame has one or the other, and none when
 * protected), and the EAPOL frame a data frame holds. */

/* eapol_kind: the 4-way handshake's messages 1 to 4 (eapol_msg), the group
 * key handshake's two, other EAPOL-Key frames, and the other EAPOL packets. */
#define WLANDEC_EAPOL_NONE 0
#define WLANDEC_EAPOL_M1 1
#define WLANDEC_EAPOL_M2 2
#define WLANDEC_EAPOL_M3 3
#define WLANDEC_EAPOL_M4 4
#define WLANDEC_EAPOL_GROUP_M1 5
#define WLANDEC_EAPOL_GROUP_M2 6
#define WLANDEC_EAPOL_KEY_REQUEST 7
#define WLANDEC_EAPOL_KEY 8
#define WLANDEC_EAPOL_EAP 9
#define WLANDEC_EAPOL_START 10
#define WLANDEC_EAPOL_LOGOFF 11
#define WLANDEC_EAPOL_OTHER 12

/* One field of a row, for bindings that build their own view of it: the
 * table covers every field of the row and of its two records. */
/* The columns of a frame row, each described once (wlandec_frame_row_fields):
 * every field of the row and of its two records as laid out
 * (WLANDEC_FIELD_LAYOUT: name, offset, size and type give its place, for
 * bindings that build their own view of the row), and the columns an
 * analyst reads, which the tool's csv and json and the Python package take
 * from this table: their names, JSON members, kinds, units and whether a
 * value can be missing. */
#define WLANDEC_COLUMN_INT 1   /* signed integer */
#define WLANDEC_COLUMN_UINT 2  /* unsigned integer */
#define WLANDEC_COLUMN_BOOL 3  /* true or false (any nonzero value: true) */
#define WLANDEC_COLUMN_MAC 4   /* a 6-byte address, written aa:bb:cc:dd:ee:ff */
#define WLANDEC_COLUMN_TEXT 5  /* text (bytes from the frame escaped) */
#define WLANDEC_COLUMN_BYTES 6 /* bytes, written in hex */
#define WLANDEC_COLUMN_TIME 7  /* a time since 1970 */
#define WLANDEC_COLUMN_FLOAT 8 /* a figure with a fraction (rates in Mb/s) */
#define WLANDEC_COLUMN_ENUM 9  /* an enumeration: labels[value] names a value */

#define WLANDEC_FIELD_LAYOUT 0x1   /* a field of wlandec_frame_row (or of its records) as laid out */
#define WLANDEC_FIELD_CSV 0x2      /* a column of the tool's csv command */
#define WLANDEC_FIELD_DEFAULT 0x4  /* csv shows it without --fields */
#define WLANDEC_FIELD_INTERNAL 0x8 /* a field of the row's own bookkeeping, no analyst's column */
/* The value is formed from the field at offset (and others of the row), not
 * a copy of it: its place names where it comes from. */
#define WLANDEC_FIELD_DERIVED 0x10
/* A default column of a frame table (Python's frames_table): the frame facts
 * an analyst reads first. */
#define WLANDEC_FIELD_TABLE 0x20

typedef struct wlandec_field {
  /* The first four members are the field's place in the row. */
  const char* name; /* "frame", "number", "info.SignalDbm", "airp.Ssid", ... */
  uint32_t offset;  /* from the row's start */
  uint32_t size;    /* bytes */
  char type;        /* 'u' unsigned little-endian, 'i' signed, 'b' bytes */
  /* The member of a frame's json line that shows it, its path dotted as
   * pandas.json_normalize names it ("decode.kind", "MessageInfo.Bssid"); NULL
   * where the json line has none. A record field's column is named so. */
  const char* json_path;
  int32_t kind;              /* WLANDEC_COLUMN_... */
  int32_t nullable;          /* nonzero: a frame may have no value (an empty CSV field, JSON null, NA) */
  const char* description;   /* one line, with its unit */
  const char* const* labels; /* WLANDEC_COLUMN_ENUM: label_count labels by value, NULL for a gap */
  uint32_t label_count;
  int32_t presence; /* offset of the byte that is nonzero when the value is there (has_...); -1: none */
  uint32_t flags;   /* WLANDEC_FIELD_... */
} wlandec_field;

WLANDEC_CAPTURE_API void wlandec_capture_options_init(wlandec_capture_options* options);

/* Opens a capture: a path, or "-" for standard input. On failure *capture is
 * NULL and the message (NUL-terminated, cut to error_size) says why:
 * WLANDEC_CAPTURE_ENOENT for a path that names no file, WLANDEC_CAPTURE_EOPEN
 * for one that cannot be opened or is no pcap or pcapng capture,
 * WLANDEC_CAPTURE_ELINK, WLANDEC_CAPTURE_EUSAGE for a wrong option.
 * options may be NULL (the defaults of wlandec_capture_options_init); error
 * may be NULL or error_size 0, and then no message is written. The same holds
 * for every call below that takes options and an error buffer. */
WLANDEC_CAPTURE_API int wlandec_capture_open(const char* path, const wlandec_capture_options* options,
                                             wlandec_capture** capture, char* error, size_t error_size);
/* The same over a capture in memory, which must outlive the handle. */
WLANDEC_CAPTURE_API int wlandec_capture_open_memory(const void* data, size_t size,
                                                    const wlandec_capture_options* options, wlandec_capture** capture,
                                                    char* error, size_t error_size);
/* The next batch in file order; WLANDEC_CAPTURE_END when there is none. A
 * damaged file gives its last frames, then WLANDEC_CAPTURE_EDAMAGED with the
 * message (wlandec_capture_error). Once it has returned END or EDAMAGED,
 * every further call returns the same code again with *batch NULL. A batch
 * belongs to the caller, who frees it with wlandec_batch_free, before or
 * after closing the handle: it outlives the handle that read it. */
WLANDEC_CAPTURE_API int wlandec_capture_read(wlandec_capture* capture, wlandec_batch** batch);
/* The message of the last error, or of damage the reading met ("" when none),
 * NUL-terminated. The text belongs to the handle: it stays valid until the
 * next wlandec_capture_read or wlandec_capture_run on the handle, or its
 * wlandec_capture_close, whichever comes first; copy it to keep it. */
WLANDEC_CAPTURE_API const char* wlandec_capture_error(const wlandec_capture* capture);
/* Frames of link types the library does not adapt, skipped so far. */
WLANDEC_CAPTURE_API uint64_t wlandec_capture_skipped(const wlandec_capture* capture);
WLANDEC_CAPTURE_API void wlandec_capture_close(wlandec_capture* capture);

WLANDEC_CAPTURE_API const wlandec_frame_row* wlandec_batch_rows(const wlandec_batch* batch, size_t* count);
/* The batch's XML text (want_xml): rows point into it. */
WLANDEC_CAPTURE_API const char* wlandec_batch_xml(const wlandec_batch* batch, size_t* size);
WLANDEC_CAPTURE_API void wlandec_batch_free(wlandec_batch* batch);

/* What a run learnt of the capture, once its batches are read (or the
 * run is over). */
typedef struct wlandec_capture_counts {
  uint64_t offered;              /* frames of link types the library adapts */
  uint64_t decoded;              /* of them, the frames the library decoded */
  uint64_t skipped;              /* frames of other link types (wlandec_capture_skips) */
  uint64_t short_originals;      /* records whose original length was below the captured one */
  uint64_t first_short_original; /* the frame number of the first of them */
  /* Records whose fraction of a second was a second or more: carried into
   * the seconds, the time kept whole (no damage). */
  uint64_t carried_fractions;
  uint64_t first_carried_fraction;
  /* Records whose original length is beyond 262,144 bytes (libpcap's
   * largest snapshot length): implausible, and counted in the records as at
   * most the bytes their 32-bit signed fields hold. */
  uint64_t long_originals;
  uint64_t first_long_original;
  /* Frames of pcapng interfaces whose if_tsresol does not fit 64 bits: read
   * without a time (row has_time 0). */
  uint64_t untimed;
  uint64_t first_untimed;
} wlandec_capture_counts;
/* Fills the counts up to size bytes: sizeof(wlandec_capture_counts) as the
 * caller was built, so that a caller of an older, shorter struct gets its
 * fields and nothing written past them. */
WLANDEC_CAPTURE_API void wlandec_capture_get_counts_sized(const wlandec_capture* capture,
                                                          wlandec_capture_counts* counts, size_t size);
/* The first five fields only (offered to first_short_original), as the
 * struct held them first; the rest are zero. */
WLANDEC_CAPTURE_API void wlandec_capture_get_counts(const wlandec_capture* capture, wlandec_capture_counts* counts);
/* The skipped frames by link type, in the order first met. */
typedef struct wlandec_skip {
  int32_t linktype;   /* of the interface, or the one a PPI header names */
  int32_t inside_ppi; /* nonzero: behind a PPI header */
  uint64_t frames;
} wlandec_skip;
WLANDEC_CAPTURE_API const wlandec_skip* wlandec_capture_skips(const wlandec_capture* capture, size_t* count);
/* Why the reading stopped before the end of the file, without the file's
 * name ("" when it did not). */
WLANDEC_CAPTURE_API const char* wlandec_capture_damage(const wlandec_capture* capture);
/* The capture's size in bytes; 0 when it is not known (a pipe). */
WLANDEC_CAPTURE_API uint64_t wlandec_capture_size(const wlandec_capture* capture);
/* The interfaces described so far (a pcapng file may describe more as it
 * is read; a plain pcap file has one): their link types. */
WLANDEC_CAPTURE_API size_t wlandec_capture_interface_count(const wlandec_capture* capture);
WLANDEC_CAPTURE_API int wlandec_capture_interface_linktype(const wlandec_capture* capture, size_t i);
/* The link type that names the capture: its first interface of a link type
 * the library adapts, wherever a regular file describes it (a stream: among
 * the interfaces in front of its first packet; with a kind: its first),
 * else its first. A capture is refused (WLANDEC_CAPTURE_ELINK) only when it
 * has no such interface. */
WLANDEC_CAPTURE_API int wlandec_capture_linktype(const wlandec_capture* capture);
/* Nonzero when path names the file being read, also through a hard or
 * symbolic link (nothing is opened): no output should replace it. */
WLANDEC_CAPTURE_API int wlandec_capture_is_file(const wlandec_capture* capture, const char* path);
/* A link type's name ("IEEE802_11_RADIO"), and whether the library adapts
 * its frames. */
WLANDEC_CAPTURE_API const char* wlandec_linktype_name(int linktype);
WLANDEC_CAPTURE_API int wlandec_linktype_adapted(int linktype);

/* ---- runs: every frame visited on the decoding threads ----------------------
 *
 * Instead of reading batches, a caller may hand the whole capture to a
 * visitor: each decoding thread shows it the frames of the part (batch) it
 * decoded, one by one, and the visitor writes what it makes of them into
 * the part's text; then the parts are handed to it once more, strictly in
 * file order, one at a time, to write out. The work on the frames runs on
 * all threads; the order of the output costs nothing. */
typedef struct wlandec_part wlandec_part;
typedef struct wlandec_frame {
  const wlandec_frame_row* row;
  /* The bytes handed to libwlandec (row->library_length of them, to be
   * decoded with row->decode_flags); NULL for a damaged frame. Valid during
   * the call only. */
  const uint8_t* bytes;
  /* The first SSID element's whole body, row->ssid_length bytes (the row
   * keeps 32). */
  const uint8_t* ssid;
  /* Why the frame's capture header is damaged (row->damaged); "" otherwise. */
  const char* damage;
} wlandec_frame;
typedef struct wlandec_visitor {
  uint32_t size; /* sizeof(wlandec_visitor) */
  void* user;
  /* On a decoding thread, each frame of a part in file order (different
   * parts on different threads at once). Returns nonzero when it decoded
   * the frame as far as its type (WLAN_Decode's 1): a run with
   * figures_only counts those as decoded. */
  int (*frame)(void* user, wlandec_part* part, const wlandec_frame* frame);
  /* Each part in file order, after all its frames, on one thread at a time
   * (any of the run's, the caller's among them). Nonzero stops the run. */
  int (*part)(void* user, const wlandec_part* part);
  /* How much text the visitor writes, for the size of the parts (each 0:
   * the library's choice): the frames a part holds at most, the text a part
   * should stay under, and what one frame may write: frame_text bytes and
   * frame_text_per_byte for each byte of the record, at most
   * frame_text_max. */
  uint32_t part_frames;
  uint32_t part_text;
  uint32_t frame_text;
  uint32_t frame_text_per_byte;
  uint32_t frame_text_max;
  /* Each part `part` returned 0 for, once more after it, out of the order:
   * while the parts behind it are handed to `part`, and for several parts
   * at once on different threads (mostly the one that decoded the part);
   * its text is valid during the call. With wlandec_part_text_offset, for
   * a visitor that copies each part's text into place on many threads.
   * NULL: none. (A visitor whose size ends before it has none.) */
  void (*placed)(void* user, const wlandec_part* part);
} wlandec_visitor;
/* Visits the whole capture on the handle's threads, the caller's among
 * them; the handle must not have been read from. Returns WLANDEC_CAPTURE_OK,
 * WLANDEC_CAPTURE_EDAMAGED after the frames before the damage (the message
 * in wlandec_capture_error), or WLANDEC_CAPTURE_ESTOPPED. */
WLANDEC_CAPTURE_API int wlandec_capture_run(wlandec_capture* capture, const wlandec_visitor* visitor);
/* Room for size more bytes at the end of the part's text, valid until the
 * next reserve; NULL when there is no memory or no object can be that large
 * (the part keeps its text). */
WLANDEC_CAPTURE_API char* wlandec_part_reserve(wlandec_part* part, size_t size);
/* The text written into the room up to end is kept (an end outside the room
 * is ignored). */
WLANDEC_CAPTURE_API void wlandec_part_commit(wlandec_part* part, const char* end);
WLANDEC_CAPTURE_API const char* wlandec_part_text(const wlandec_part* part, size_t* size);
/* The notes of damage in the part's records, in frame order
 * ("frame N: ..."). */
WLANDEC_CAPTURE_API size_t wlandec_part_note_count(const wlandec_part* part);
WLANDEC_CAPTURE_API const char* wlandec_part_note(const wlandec_part* part, size_t i);
/* Records of the file the part holds, visited or not, and the bytes of the
 * file read when it was read. */
WLANDEC_CAPTURE_API uint64_t wlandec_part_records(const wlandec_part* part);
WLANDEC_CAPTURE_API uint64_t wlandec_part_position(const wlandec_part* part);
/* Where the part's text starts in the run's text: the bytes of text of the
 * parts before it (each one `part` took). Set from the `part` call on. */
WLANDEC_CAPTURE_API uint64_t wlandec_part_text_offset(const wlandec_part* part);

/* The column table (see wlandec_field), *count rows; static, never freed. */
WLANDEC_CAPTURE_API const wlandec_field* wlandec_frame_row_fields(size_t* count);
/* The text csv writes of column field (an index of wlandec_frame_row_fields
 * with WLANDEC_FIELD_CSV) of a row: NUL-terminated, cut to size; returns
 * its whole length, or -1 for no such column. Formed from the row alone:
 * the columns that show the frame's bytes (the SSID element's whole body)
 * show the row's 32 bytes of them. For bindings that form columns from
 * rows they hold; wlandec_capture_columns forms them on the decoding
 * threads. */
WLANDEC_CAPTURE_API int wlandec_frame_row_text(const wlandec_frame_row* row, size_t field, char* text, size_t size);

/* Texts of a row's exchange fields, static and NUL-terminated: a reason or
 * status code's text as the library's XML writes it ("Reserved" for a code
 * without one); an eapol_kind's name ("eapol_m1" ... "eapol_m4",
 * "group_m1", "group_m2", "key_request", "key", "eap", "start", "logoff",
 * "eapol"; "" for WLANDEC_EAPOL_NONE or a value out of range); the
 * IEEE 802.11-2020 name of the row's frame type and subtype ("Beacon",
 * "QoS Data", "Trigger"; "" for a frame without frame control or of another
 * protocol version, or a damaged one). */
WLANDEC_CAPTURE_API const char* wlandec_reason_text(uint32_t code);
WLANDEC_CAPTURE_API const char* wlandec_status_text(uint32_t code);
WLANDEC_CAPTURE_API const char* wlandec_eapol_kind_name(uint32_t kind);
WLANDEC_CAPTURE_API const char* wlandec_frame_name(const wlandec_frame_row* row);

/* ---- columns: chosen fields of every row, one array per field -----------
 *
 * A run that writes the fields a caller asks for straight into one array per
 * field, on the decoding threads, for bindings that build tables. A field of
 * values is copied (length bytes per row, as in the row); a field asked for
 * with dictionary gives an int32_t code per row into the column's distinct
 * values (its bytes at offset, then those at offset2), numbered in the order
 * they first appear. */
typedef struct wlandec_column_request {
  uint32_t offset;    /* of the field in the row */
  uint32_t length;    /* bytes, 1..WLANDEC_COLUMN_KEY_MAX */
  uint32_t offset2;   /* with dictionary: a second field of the value */
  uint32_t length2;   /* its bytes (0: none) */
  int32_t dictionary; /* nonzero: codes into distinct values */
  /* Nonzero: codes into the distinct texts of the column text_field - 1 of
   * wlandec_frame_row_fields, as csv writes them (offset, length and the
   * second field are then ignored). Each value is WLANDEC_COLUMN_KEY_MAX
   * bytes: the text's length, its bytes, zeros; a text longer than
   * WLANDEC_COLUMN_KEY_MAX - 1 bytes is cut there. For the columns formed
   * from several fields (WLANDEC_FIELD_DERIVED) that a binding does not form
   * itself. */
  uint32_t text_field;
} wlandec_column_request;
#define WLANDEC_COLUMN_KEY_MAX 255
typedef struct wlandec_columns wlandec_columns;
/* Runs the capture (the handle must not have been read from) with count
 * requests of request_size bytes each (sizeof(wlandec_column_request) as
 * the caller was built; the fields past that size are zero). Returns
 * WLANDEC_CAPTURE_OK, or WLANDEC_CAPTURE_EDAMAGED with the columns of the
 * frames before the damage (the message in wlandec_capture_error); on any
 * other code *columns is NULL. A field outside the row, a length of 0 or a
 * value over WLANDEC_COLUMN_KEY_MAX bytes is WLANDEC_CAPTURE_EUSAGE. */
WLANDEC_CAPTURE_API int wlandec_capture_columns(wlandec_capture* capture, const wlandec_column_request* requests,
                                                size_t count, size_t request_size, wlandec_columns** columns);
WLANDEC_CAPTURE_API uint64_t wlandec_columns_rows(const wlandec_columns* columns);
/* Column i: rows * length bytes, or rows int32_t codes; NULL (size 0) for
 * no rows or no column i. The memory belongs to columns. */
WLANDEC_CAPTURE_API const void* wlandec_columns_data(const wlandec_columns* columns, size_t i, size_t* size);
/* A dictionary column's distinct values, *count of them, each length +
 * length2 bytes; NULL (count 0) for a column of values. */
WLANDEC_CAPTURE_API const uint8_t* wlandec_columns_values(const wlandec_columns* columns, size_t i, size_t* count);
WLANDEC_CAPTURE_API void wlandec_columns_free(wlandec_columns* columns);

/* sizeof(wlandec_frame_row) as this library was built: WLANDEC_FRAME_ROW_SIZE. */
WLANDEC_CAPTURE_API size_t wlandec_frame_row_size(void);

/* The statistics of a whole capture (or of a part, by the options), as
 * `wlandec stats` gathers them. */
WLANDEC_CAPTURE_API int wlandec_stats_open(const char* path, const wlandec_capture_options* options,
                                           wlandec_stats** stats, char* error, size_t error_size);
/* Adds the statistics of the frames that follow those of into: the same as
 * gathering both in one run. Associative. */
WLANDEC_CAPTURE_API void wlandec_stats_merge(wlandec_stats* into, const wlandec_stats* later);
/* The JSON `wlandec stats --json` writes (file names the first part's file),
 * NUL-terminated; freed with wlandec_string_free. */
WLANDEC_CAPTURE_API char* wlandec_stats_json(const wlandec_stats* stats);
/* The statistics as bytes and back, so that statistics gathered in one
 * process merge in another (the bytes are freed with wlandec_string_free;
 * loading checks every length and count against the bytes given). */
WLANDEC_CAPTURE_API char* wlandec_stats_save(const wlandec_stats* stats, size_t* size);
WLANDEC_CAPTURE_API int wlandec_stats_load(const void* data, size_t size, wlandec_stats** stats, char* error,
                                           size_t error_size);
WLANDEC_CAPTURE_API uint64_t wlandec_stats_frames(const wlandec_stats* stats);
/* The statistics a run gathered (options.statistics), once it is over: a
 * value of their own, named after the capture and the link type that names
 * it; NULL when the run gathered none. */
WLANDEC_CAPTURE_API wlandec_stats* wlandec_capture_stats(const wlandec_capture* capture);
/* The statistics in each form `wlandec stats` writes them: the table, the
 * JSON (as wlandec_stats_json), and the access point and station tables as
 * CSV (RFC 4180, a header row). NUL-terminated, *size bytes before the NUL;
 * freed with wlandec_string_free; NULL for another form. */
#define WLANDEC_STATS_TABLE 0
#define WLANDEC_STATS_JSON 1
#define WLANDEC_STATS_APS_CSV 2
#define WLANDEC_STATS_STATIONS_CSV 3
WLANDEC_CAPTURE_API char* wlandec_stats_text(const wlandec_stats* stats, int form, size_t* size);
/* The one self-contained HTML page of `wlandec report` over the captures
 * whose statistics are given in order, each gathered with
 * WLANDEC_CAPTURE_REPORT (a value without the report's figures counts as
 * none of its frames); freed with wlandec_string_free. */
WLANDEC_CAPTURE_API char* wlandec_report_page(const wlandec_stats* const* captures, size_t count, size_t* size);
WLANDEC_CAPTURE_API void wlandec_stats_free(wlandec_stats* stats);
WLANDEC_CAPTURE_API void wlandec_string_free(char* text);

/* An index of a plain pcap or pcapng file: the offset and frame number of
 * the first record and of every every-th record after it, and the FCS
 * verdicts of its interfaces, for reading parts of the file independently
 * (start_offset, end_offset, start_frame and fcs_verdicts of the options).
 * The options are those the parts will be read with. */
typedef struct wlandec_index_entry {
  uint64_t offset;
  uint64_t frame;
} wlandec_index_entry;
typedef struct wlandec_index {
  wlandec_index_entry* entries;
  size_t count;
  uint64_t frames;    /* records in the file */
  char* fcs_verdicts; /* NUL-terminated */
} wlandec_index;
WLANDEC_CAPTURE_API int wlandec_capture_index(const char* path, const wlandec_capture_options* options, uint64_t every,
                                              wlandec_index** index, char* error, size_t error_size);
WLANDEC_CAPTURE_API void wlandec_index_free(wlandec_index* index);

#ifdef __cplusplus
}
#endif

#endif /* WLANDEC_CAPTURE_H */
