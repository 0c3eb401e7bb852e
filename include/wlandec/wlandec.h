/*
 * wlandec: decoder of captured IEEE 802.11 frames.
 *
 * One call decodes one captured frame (optionally behind a PPI, Radiotap or
 * 32-byte receive-metadata capture header) into a line-oriented XML text and
 * two packed little-endian summary records. The library keeps no state
 * between calls; calls that do not share output buffers may run on any
 * number of threads at once.
 */
#ifndef WLANDEC_WLANDEC_H
#define WLANDEC_WLANDEC_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define WLANDEC_CALL __cdecl
#else
#define WLANDEC_CALL
#endif

#if defined(_WIN32)
#if defined(WLANDEC_BUILDING)
#define WLANDEC_API __declspec(dllexport)
#else
#define WLANDEC_API __declspec(dllimport)
#endif
#elif defined(WLANDEC_BUILDING)
#define WLANDEC_API __attribute__((visibility("default")))
#else
#define WLANDEC_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* DecodeFlags: bits 0..3 name the capture header, bits 4..11 the TrailerMode. */
#define WLANDEC_KIND_MASK 0x0F
#define WLANDEC_KIND_PPI 1      /* PPI header with one 802.11-Common field, 32 bytes */
#define WLANDEC_KIND_METADATA 2 /* extensible-station receive metadata, 32 bytes */
#define WLANDEC_KIND_RADIOTAP 3 /* Radiotap header, 26 bytes */
#define WLANDEC_KIND_NONE 4     /* the data begins with the frame control field */
#define WLANDEC_TRAILER_MODE_SHIFT 4
#define WLANDEC_TRAILER_MODE_MASK 0xFF
#define WLANDEC_FLAGS_VALUE(kind, trailer_mode) \
  (((kind)&WLANDEC_KIND_MASK) | (((trailer_mode)&WLANDEC_TRAILER_MODE_MASK) << WLANDEC_TRAILER_MODE_SHIFT))
#ifdef __cplusplus
#define WLANDEC_FLAGS(kind, trailer_mode) static_cast<int32_t>(WLANDEC_FLAGS_VALUE(kind, trailer_mode))
#else
#define WLANDEC_FLAGS(kind, trailer_mode) ((int32_t)WLANDEC_FLAGS_VALUE(kind, trailer_mode))
#endif

/* Longest captured data decoded; longer (or negative) lengths are refused. */
#define WLANDEC_MAX_CAPTURED_LENGTH 20480
/* Text capacity that WLAN_Decode and GetMessageInfoAndXML assume for the
 * caller's buffer, terminating NUL and any text already in it included. */
#define WLANDEC_TEXT_CAPACITY 102400

#define WLANDEC_MESSAGE_INFO_SIZE 289
#define WLANDEC_AIRP_INFO_SIZE 91

#pragma pack(push, 1)

/* Per-frame statistics record. All integers little-endian; addresses are the
 * six octets in transmission order.
 *
 * Values and rules of the fields a reader may not guess:
 *   PhyFlags      bits: 0x1 5 GHz (channel flags, or a U-NII-3 frequency),
 *                 0x2 CCK, 0x4 OFDM, 0x8 an HT Capabilities element seen; a
 *                 metadata header (WLANDEC_KIND_METADATA) writes its PhyType
 *                 into the whole field instead.
 *   CaptureChannelNumber (and AirpInfo.ChannelNumber): 1 for a frequency on
 *                 no channel the library knows, or none: read
 *                 CaptureChannelFrequency (0: none).
 *   ReasonCode    set by a Disassociation frame only (0 on a Deauthentication,
 *                 whose reason is in the XML text).
 *   FcsStatus     0 good or not checked, 1 the capture header flags the FCS
 *                 invalid, 2 flagged invalid and a management or control
 *                 frame whose decoding did not end at its captured length.
 *   TransmitterAddress  the station on the wireless side by the DS bits: on
 *                 a frame from the DS (To DS 0, From DS 1) the receiver.
 *   NetworkType   0 ESS (or not said: beacons and probe responses say), 1 IBSS.
 *   SecurityType  0 no RSN or WAPI element, 1 one without 802.1X or PSK key
 *                 management, 2 RSN with 802.1X or PSK, 9 WAPI certificate,
 *                 10 WAPI PSK (the last WAPI suite decides).
 *   HtChannelWidth 0 20 MHz, 1 20 and 40 MHz.
 * AirpInfo.FrameType: 0 management, 1 control, 2 data, 3 extension. */
typedef struct MessageInfo {
  uint64_t CaptureTimestamp;       /*   0 */
  int32_t TypeSubtypeCode;         /*   8: (0x8000 + type*256 + subtype) << 16 */
  uint32_t PhyFlags;               /*  12 */
  int32_t DsChannelFrequency;      /*  16 */
  int32_t DsChannel;               /*  20 */
  int32_t CaptureChannelFrequency; /* 24 */
  int32_t CaptureChannelNumber;    /* 28 */
  int32_t CaptureRate;             /*  32: 500 kbit/s units */
  uint8_t SourceAddress[6];        /*  36 */
  uint8_t DestinationAddress[6];   /* 42 */
  int32_t ReasonCode;              /*  48 */
  int32_t Reserved;                /*  52: always 0 */
  int32_t UnicastFlag;             /*  56 */
  int32_t MulticastFlag;           /*  60 */
  int32_t BroadcastFlag;           /*  64 */
  int32_t RetryFlag;               /*  68 */
  int32_t ValidRetryFlag;          /*  72 */
  int32_t FcsStatus;               /*  76 */
  int32_t ManagementFlag;          /*  80 */
  int32_t ControlFlag;             /*  84 */
  int32_t DataFlag;                /*  88 */
  int32_t UnicastBytes;            /*  92 */
  int32_t MulticastBytes;          /*  96 */
  int32_t BroadcastBytes;          /* 100 */
  int32_t RetryBytes;              /* 104 */
  int32_t FcsErrorBytes;           /* 108 */
  int32_t ValidRetryBytes;         /* 112 */
  int32_t ManagementBytes;         /* 116 */
  int32_t ControlBytes;            /* 120 */
  int32_t DataBytes;               /* 124 */
  int32_t TotalBytes;              /* 128 */
  int32_t DataSubtype;             /* 132 */
  int32_t EssBeaconFlag;           /* 136 */
  int32_t IbssBeaconFlag;          /* 140 */
  int32_t UplinkFlag;              /* 144 */
  uint8_t TransmitterAddress[6];   /* 148 */
  uint8_t Bssid[6];                /* 154 */
  uint8_t Ssid[33];                /* 160 */
  int32_t SignalDbm;               /* 193 */
  int32_t NoiseDbm;                /* 197 */
  int32_t SignalToNoise;           /* 201 */
  int32_t NetworkType;             /* 205 */
  int32_t PrivacyFlag;             /* 209 */
  int32_t SecurityType;            /* 213 */
  int32_t BeaconInterval;          /* 217 */
  int32_t ShortPreambleFlag;       /* 221 */
  int32_t CfParameterSetFlag;      /* 225 */
  int32_t WdsFlag;                 /* 229 */
  int32_t RateCount;               /* 233 */
  uint8_t Rates[22];               /* 237 */
  int32_t HtChannelWidth;          /* 259 */
  int32_t HtShortGi20;             /* 263 */
  int32_t HtShortGi40;             /* 267 */
  int32_t HtMaxAmpduFactor;        /* 271 */
  int32_t HtMinMpduSpacing;        /* 275 */
  uint8_t HtRxMcsBitmask[10];      /* 279 */
} MessageInfo;

/* Per-frame station and access point record. */
typedef struct AirpInfo {
  uint8_t SourceAddress[6];      /*  0 */
  uint8_t DestinationAddress[6]; /*  6 */
  uint8_t Bssid[6];              /* 12 */
  int32_t ProtocolVersion;       /* 18 */
  int32_t ChannelNumber;         /* 22 */
  uint8_t Ssid[33];              /* 26 */
  int32_t FrameType;             /* 59 */
  int32_t FrameSubtype;          /* 63 */
  int32_t SequenceNumber;        /* 67 */
  int32_t FragmentNumber;        /* 71 */
  int32_t BeaconInterval;        /* 75 */
  int32_t FrameControlFlags;     /* 79 */
  int32_t FcsInvalid;            /* 83 */
  int32_t DataTextSize;          /* 87 */
} AirpInfo;

#pragma pack(pop)

/* MSVC reports __cplusplus as 199711L unless told otherwise. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define WLANDEC_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define WLANDEC_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
/* Two steps so that __LINE__ is expanded: one typedef name per line. */
#define WLANDEC_PASTE_(a, b) a##b
#define WLANDEC_PASTE(a, b) WLANDEC_PASTE_(a, b)
#define WLANDEC_STATIC_ASSERT(cond, msg) typedef char WLANDEC_PASTE(wlandec_static_assert_, __LINE__)[(cond) ? 1 : -1]
#endif

WLANDEC_STATIC_ASSERT(sizeof(MessageInfo) == WLANDEC_MESSAGE_INFO_SIZE, "MessageInfo is 289 bytes");
WLANDEC_STATIC_ASSERT(sizeof(AirpInfo) == WLANDEC_AIRP_INFO_SIZE, "AirpInfo is 91 bytes");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, TypeSubtypeCode) == 8, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, PhyFlags) == 12, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, DsChannelFrequency) == 16, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, DsChannel) == 20, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, CaptureChannelFrequency) == 24, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, CaptureChannelNumber) == 28, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, CaptureRate) == 32, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, SourceAddress) == 36, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, DestinationAddress) == 42, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, ReasonCode) == 48, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, Reserved) == 52, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, UnicastFlag) == 56, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, MulticastFlag) == 60, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, BroadcastFlag) == 64, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, RetryFlag) == 68, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, ValidRetryFlag) == 72, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, FcsStatus) == 76, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, ManagementFlag) == 80, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, ControlFlag) == 84, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, DataFlag) == 88, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, UnicastBytes) == 92, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, MulticastBytes) == 96, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, BroadcastBytes) == 100, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, RetryBytes) == 104, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, FcsErrorBytes) == 108, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, ValidRetryBytes) == 112, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, ManagementBytes) == 116, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, ControlBytes) == 120, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, DataBytes) == 124, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, TotalBytes) == 128, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, DataSubtype) == 132, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, EssBeaconFlag) == 136, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, IbssBeaconFlag) == 140, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, UplinkFlag) == 144, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, TransmitterAddress) == 148, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, Bssid) == 154, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, Ssid) == 160, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, SignalDbm) == 193, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, NoiseDbm) == 197, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, SignalToNoise) == 201, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, NetworkType) == 205, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, PrivacyFlag) == 209, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, SecurityType) == 213, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, BeaconInterval) == 217, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, ShortPreambleFlag) == 221, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, CfParameterSetFlag) == 225, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, WdsFlag) == 229, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, RateCount) == 233, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, Rates) == 237, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, HtChannelWidth) == 259, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, HtShortGi20) == 263, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, HtShortGi40) == 267, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, HtMaxAmpduFactor) == 271, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, HtMinMpduSpacing) == 275, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(MessageInfo, HtRxMcsBitmask) == 279, "MessageInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, DestinationAddress) == 6, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, Bssid) == 12, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, ProtocolVersion) == 18, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, ChannelNumber) == 22, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, Ssid) == 26, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, FrameType) == 59, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, FrameSubtype) == 63, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, SequenceNumber) == 67, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, FragmentNumber) == 71, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, BeaconInterval) == 75, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, FrameControlFlags) == 79, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, FcsInvalid) == 83, "AirpInfo layout");
WLANDEC_STATIC_ASSERT(offsetof(AirpInfo, DataTextSize) == 87, "AirpInfo layout");

/*
 * Decodes one frame and appends its XML text to the NUL-terminated text in
 * xml (at most WLANDEC_TEXT_CAPACITY bytes in all, NUL included; longer text
 * is cut, stays well-formed and says so). *text_length receives the length of
 * the whole text. Returns 1 when a management, control or data frame was
 * decoded, else 0. xml or text_length may be null.
 */
WLANDEC_API int32_t WLANDEC_CALL WLAN_Decode(int32_t decode_flags, int32_t captured_length, const uint8_t* captured,
                                             int32_t* text_length, char* xml);

/* Fills *info (289 bytes) for one frame; builds no text. 0 when captured is null. */
WLANDEC_API int32_t WLANDEC_CALL GetMessageInfo(int32_t decode_flags, int32_t captured_length, const uint8_t* captured,
                                                MessageInfo* info);

/* Fills *info (91 bytes) for one frame; builds no text. 0 when captured or info is null. */
WLANDEC_API int32_t WLANDEC_CALL GetAirpInfo(int32_t decode_flags, int32_t captured_length, const uint8_t* captured,
                                             AirpInfo* info);

/* GetMessageInfo and GetAirpInfo from one decode: both records exactly as
 * the two calls fill them, for hosts that keep statistics and station lists
 * of the same frames. 0 when captured, info or airp is null. */
WLANDEC_API int32_t WLANDEC_CALL GetMessageInfoAndAirpInfo(int32_t decode_flags, int32_t captured_length,
                                                           const uint8_t* captured, MessageInfo* info, AirpInfo* airp);

/* The message name of a type/subtype code (type in bits 8..11, subtype in
 * bits 0..7); *length receives its length. The text is constant. */
WLANDEC_API const char* WLANDEC_CALL GetSubtypeName(int32_t type_subtype_code, int32_t* length);

/* WLAN_Decode and GetMessageInfo in one call. 0 when captured is null. */
WLANDEC_API int32_t WLANDEC_CALL GetMessageInfoAndXML(int32_t decode_flags, int32_t captured_length,
                                                      const uint8_t* captured, int32_t* text_length, char* xml,
                                                      MessageInfo* info);

/* As WLAN_Decode and GetMessageInfoAndXML, for a text buffer of the given
 * capacity in bytes (NUL and text already in the buffer included). */
WLANDEC_API int32_t WLANDEC_CALL WLAN_DecodeEx(int32_t decode_flags, int32_t captured_length, const uint8_t* captured,
                                               int32_t* text_length, char* xml, int32_t capacity);
WLANDEC_API int32_t WLANDEC_CALL GetMessageInfoAndXMLEx(int32_t decode_flags, int32_t captured_length,
                                                        const uint8_t* captured, int32_t* text_length, char* xml,
                                                        int32_t capacity, MessageInfo* info);

#ifdef __cplusplus
}
#endif

#endif /* WLANDEC_WLANDEC_H */
