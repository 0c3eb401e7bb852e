/*
 * wincmp: decodes a frame list (tests/windows/make-frame-list.py) through
 * every export of the library and writes all that the exports return:
 * results, text lengths, texts and both records in hex.
 *
 * One source, built twice: for Windows it loads wlandec.dll with LoadLibrary
 * and resolves each export by its plain name with GetProcAddress (or, built
 * with WINCMP_LINKED, links the import library); for Linux it loads
 * libwlandec.so with dlopen. The two output files must be identical byte for
 * byte, so this program formats nothing through the C runtime either.
 *
 * Usage: wincmp FRAME_LIST OUTPUT [LIBRARY]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wlandec/wlandec.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <pthread.h>
#endif

/* Runs each frame of a list through the library's exports and writes their results in a form that
   two builds can compare byte for byte. LoadExports fills an Exports table, and the calls into the
   library go through it. main then writes the record sizes, the subtype names and the null-pointer
   cases, walks the list with a Reader, and hands each frame and flags value to DecodeAll. The Put
   functions share the stream out, and the decodes share the buffers text and text_again, so main
   opens and allocates these before the first of them runs. Unload comes last, after the comparison
   with a second thread. */
typedef int32_t(WLANDEC_CALL* WlanDecodeFn)(int32_t, int32_t, const uint8_t*, int32_t*, char*);
typedef int32_t(WLANDEC_CALL* GetMessageInfoFn)(int32_t, int32_t, const uint8_t*, MessageInfo*);
typedef int32_t(WLANDEC_CALL* GetAirpInfoFn)(int32_t, int32_t, const uint8_t*, AirpInfo*);
typedef const char*(WLANDEC_CALL* GetSubtypeNameFn)(int32_t, int32_t*);
typedef int32_t(WLANDEC_CALL* GetBothFn)(int32_t, int32_t, const uint8_t*, MessageInfo*, AirpInfo*);
typedef int32_t(WLANDEC_CALL* GetMessageInfoAndXmlFn)(int32_t, int32_t, const uint8_t*, int32_t*, char*, MessageInfo*);
typedef int32_t(WLANDEC_CALL* WlanDecodeExFn)(int32_t, int32_t, const uint8_t*, int32_t*, char*, int32_t);
typedef int32_t(WLANDEC_CALL* GetMessageInfoAndXmlExFn)(int32_t, int32_t, const uint8_t*, int32_t*, char*, int32_t,
                                                        MessageInfo*);

/* Filled once by LoadExports and read-only afterwards, which is why the second thread can use the
   same table through a const pointer. */
typedef struct Exports {
  WlanDecodeFn wlan_decode;
  GetMessageInfoFn get_message_info;
  GetAirpInfoFn get_airp_info;
  GetSubtypeNameFn get_subtype_name;
  GetMessageInfoAndXmlFn get_message_info_and_xml;
  WlanDecodeExFn wlan_decode_ex;
  GetMessageInfoAndXmlExFn get_message_info_and_xml_ex;
  GetBothFn get_both;
} Exports;

/* Ends the process with status 1. Callers carry on after a check without an else branch or
   cleanup, so this must not return. */
static void Fail(const char* what, const char* detail) {
  fputs("wincmp: ", stderr);
  fputs(what, stderr);
  if (detail != NULL) {
    fputs(" ", stderr);
    fputs(detail, stderr);
  }
  fputs("\n", stderr);
  exit(1);
}

/* ---- the library ---------------------------------------------------- */

#if defined(WINCMP_LINKED)
static void LoadExports(const char* library, Exports* e) {
  (void)library;
  /* The names are bound when the program itself is loaded, so this variant has no failure path of
     its own and ignores the library argument. */
  e->wlan_decode = WLAN_Decode;
  e->get_message_info = GetMessageInfo;
  e->get_airp_info = GetAirpInfo;
  e->get_subtype_name = GetSubtypeName;
  e->get_message_info_and_xml = GetMessageInfoAndXML;
  e->wlan_decode_ex = WLAN_DecodeEx;
  e->get_message_info_and_xml_ex = GetMessageInfoAndXMLEx;
  e->get_both = GetMessageInfoAndAirpInfo;
}
static int Unload(void) { return 1; } /* the loader keeps a linked DLL to the end */
#else
#if defined(_WIN32)
typedef HMODULE Library;
static Library Open(const char* path) { return LoadLibraryA(path); }
/* FreeLibrary reports success as nonzero and dlclose as zero; both versions of Close turn that
   into 1 for success. */
static int Close(Library lib) { return FreeLibrary(lib) != 0; }
static FARPROC Symbol(Library lib, const char* name) { return GetProcAddress(lib, name); }
typedef FARPROC AnyFn;
#else
typedef void* Library;
/* RTLD_NOW binds the library's undefined functions during the load, so a missing one fails here
   and not in the middle of a decode. */
static Library Open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static int Close(Library lib) { return dlclose(lib) == 0; }
typedef void (*AnyFn)(void);
static AnyFn Symbol(Library lib, const char* name) {
  /* POSIX guarantees that a symbol's address converts to a function pointer. */
  void* p = dlsym(lib, name);
  AnyFn f;
  /* Copies the pointer's bytes, since ISO C defines no conversion from an object pointer to a
     function pointer. It relies on both having the same size. */
  memcpy(&f, &p, sizeof f);
  return f;
}
#endif

/* Stops at the first missing export, so a table that LoadExports has filled holds no null pointer. */
static AnyFn Resolve(Library lib, const char* name) {
  AnyFn f = Symbol(lib, name);
  if (f == NULL) Fail("export not found:", name);
  return f;
}

/* Function pointers of one type into another, without a cast the compiler
 * would warn about (GetProcAddress returns a pointer to a function of no
 * particular type). */
#define WINCMP_SET(field, lib, name)        \
  do {                                      \
    AnyFn any_ = Resolve(lib, name);        \
    memcpy(&(field), &any_, sizeof(field)); \
  } while (0)

/* Set by LoadExports and kept for Unload. The pointers in Exports stay valid only while this
   library is loaded. */
static Library loaded;

static void LoadExports(const char* library, Exports* e) {
  Library lib = Open(library);
  if (lib == NULL) Fail("cannot load", library);
  loaded = lib;
  WINCMP_SET(e->wlan_decode, lib, "WLAN_Decode");
  WINCMP_SET(e->get_message_info, lib, "GetMessageInfo");
  WINCMP_SET(e->get_airp_info, lib, "GetAirpInfo");
  WINCMP_SET(e->get_subtype_name, lib, "GetSubtypeName");
  WINCMP_SET(e->get_message_info_and_xml, lib, "GetMessageInfoAndXML");
  WINCMP_SET(e->wlan_decode_ex, lib, "WLAN_DecodeEx");
  WINCMP_SET(e->get_message_info_and_xml_ex, lib, "GetMessageInfoAndXMLEx");
  WINCMP_SET(e->get_both, lib, "GetMessageInfoAndAirpInfo");
}

static int Unload(void) { return Close(loaded); }
#endif

/* ---- a decode on a thread of its own -------------------------------- */
/* On Windows the thread's start and end reach DllMain; the library keeps
 * no state, so the result must be that of the main thread. */

static const uint8_t kThreadBeacon[24] = {0x80, 0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0x11,
                                          0x22, 0x33, 0x44, 0x55, 0,    0x11, 0x22, 0x33, 0x44, 0x55, 0x10, 0};

/* Uses a buffer of its own instead of the global text, so it can run on either thread. The zeroed
   buffer starts as an empty string, which matters because the export appends to what is there. If
   the allocation fails it returns -1 and leaves text_length as the caller set it. */
static int DecodeOnce(const Exports* e, int32_t* text_length) {
  char* buf = (char*)calloc(WLANDEC_TEXT_CAPACITY, 1);
  MessageInfo mi;
  int32_t result;
  if (buf == NULL) return -1;
  result = e->get_message_info_and_xml(4, 24, kThreadBeacon, text_length, buf, &mi);
  free(buf);
  return result;
}

/* Carries the input to the thread and the results back. The caller owns it and reads the results
   only after RunThread has waited for the thread. */
typedef struct ThreadJob {
  const Exports* e;
  int32_t result;
  int32_t text_length;
} ThreadJob;

#if defined(_WIN32)
static DWORD WINAPI ThreadMain(LPVOID arg) {
  ThreadJob* job = (ThreadJob*)arg;
  job->result = DecodeOnce(job->e, &job->text_length);
  return 0;
}
/* Waits for the thread to end before returning, because job lives on the caller's stack and the
   thread writes into it. Returns 0 if no thread could be created. */
static int RunThread(ThreadJob* job) {
  HANDLE t = CreateThread(NULL, 0, ThreadMain, job, 0, NULL);
  if (t == NULL) return 0;
  WaitForSingleObject(t, INFINITE);
  CloseHandle(t);
  return 1;
}
#else
static void* ThreadMain(void* arg) {
  ThreadJob* job = (ThreadJob*)arg;
  job->result = DecodeOnce(job->e, &job->text_length);
  return NULL;
}
static int RunThread(ThreadJob* job) {
  pthread_t t;
  if (pthread_create(&t, NULL, ThreadMain, job) != 0) return 0;
  /* The join makes the thread's writes to job visible here; a failed join counts as a failed run. */
  return pthread_join(t, NULL) == 0;
}
#endif

/* ---- output without printf ------------------------------------------ */

static FILE* out;

static void Put(const char* s) { fputs(s, out); }
static void PutBytes(const char* s, size_t n) {
  if (n > 0 && fwrite(s, 1, n, out) != n) Fail("write failed", NULL);
}

/* Fills the buffer from its end, lowest digit first. Twelve bytes are just enough for the longest
   value: the sign, ten digits and the terminator of -2147483648. */
static void PutI32(int32_t v) {
  char buf[12];
  size_t i = sizeof buf;
  /* Negating in unsigned arithmetic avoids the signed overflow that -v would cause for INT32_MIN;
     that value gives 2147483648. */
  uint32_t u = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
  buf[--i] = '\0';
  /* The body runs at least once, so zero is written as "0" and not as an empty string. */
  do {
    buf[--i] = (char)('0' + u % 10u);
    u /= 10u;
  } while (u != 0);
  if (v < 0) buf[--i] = '-';
  Put(buf + i);
}

static const char kHexDigits[] = "0123456789abcdef";

static void PutHex32(uint32_t v) {
  char buf[9];
  int i;
  /* Takes the highest four bits first: the shift goes 28, 24, down to 0, so 0x0310 becomes
     00000310 with its leading zeros kept. */
  for (i = 0; i < 8; ++i) buf[i] = kHexDigits[(v >> (28 - 4 * i)) & 0xFu];
  buf[8] = '\0';
  Put(buf);
}

/* Writes the bytes in memory order, padding included. Callers fill a record with a known pattern
   first, so bytes the library leaves alone appear as that pattern. */
static void PutHexBytes(const void* p, size_t n) {
  const uint8_t* b = (const uint8_t*)p;
  char buf[2];
  size_t i;
  for (i = 0; i < n; ++i) {
    buf[0] = kHexDigits[b[i] >> 4];
    buf[1] = kHexDigits[b[i] & 0xFu];
    PutBytes(buf, 2);
  }
}

static void PutSame(const char* what, int same) {
  Put(" ");
  Put(what);
  Put(same ? "=same" : "=differs");
}

/* Bytes past the capacity given to the library must stay as they were. */
static void PutGuard(int intact) { Put(intact ? " guard=intact" : " guard=overrun"); }

/* "NAME RESULT RECORD-IN-HEX" */
static void PutRecordLine(const char* name, int32_t result, const void* record, size_t size) {
  Put(name);
  Put(" ");
  PutI32(result);
  Put(" ");
  PutHexBytes(record, size);
  Put("\n");
}

/* ---- the frame list ------------------------------------------------- */

#include "frame_list.h"

/* ---- the decodes ---------------------------------------------------- */

enum { kPrefixLength = 19, kGuard = 64 };
static const char kPrefix[kPrefixLength + 1] = "<!-- host text -->\n";

static char* text;       /* WLANDEC_TEXT_CAPACITY + guard */
static char* text_again; /* the same, for the calls that must agree */

/* Looks for the '#' fill that ResetText put behind the capacity; from must be the same capacity
   that was given there. */
static int GuardIntact(const char* buf, size_t from) {
  size_t i;
  for (i = 0; i < kGuard; ++i)
    if (buf[from + i] != '#') return 0;
  return 1;
}

/* Needs capacity + kGuard bytes at buf and a start text shorter than capacity. The zero fill
   supplies the terminator that the copy of start leaves out. */
static void ResetText(char* buf, size_t capacity, const char* start) {
  memset(buf, 0, capacity);
  memset(buf + capacity, '#', kGuard);
  memcpy(buf, start, strlen(start));
}

/* Every export on one frame under one DecodeFlags value. */
static void DecodeAll(const Exports* e, int32_t flags, int32_t length, const uint8_t* data, uint32_t serial) {
  MessageInfo mi, mi_again;
  AirpInfo ai;
  int32_t result, text_length, length_again;
  int32_t capacity;
  size_t plain_length;
  int same_text;

  Put("flags=");
  PutHex32((uint32_t)flags);
  Put("\n");

  ResetText(text, WLANDEC_TEXT_CAPACITY, "");
  /* A preset that no text length can equal: -7 in the output means that the export did not store a
     length. */
  text_length = -7;
  result = e->wlan_decode(flags, length, data, &text_length, text);
  plain_length = strlen(text);
  Put("WLAN_Decode ");
  PutI32(result);
  Put(" ");
  PutI32(text_length);
  PutGuard(GuardIntact(text, WLANDEC_TEXT_CAPACITY));
  Put("\n");
  PutBytes(text, plain_length);
  Put("--\n");

  /* Any byte the export does not write stays a5 and shows up in the hex line. */
  memset(&mi, 0xA5, sizeof mi);
  result = e->get_message_info(flags, length, data, &mi);
  PutRecordLine("GetMessageInfo", result, &mi, sizeof mi);

  memset(&ai, 0xA5, sizeof ai);
  result = e->get_airp_info(flags, length, data, &ai);
  PutRecordLine("GetAirpInfo", result, &ai, sizeof ai);

  /* Both records from one decode: the lines of the two calls again. */
  memset(&mi, 0x3C, sizeof mi);
  /* A different fill from the one before the single calls: a byte that is never written would show
     as 3c here and as a5 in the earlier line. */
  memset(&ai, 0x3C, sizeof ai);
  result = e->get_both(flags, length, data, &mi, &ai);
  PutRecordLine("GetMessageInfoAndAirpInfo.MessageInfo", result, &mi, sizeof mi);
  PutRecordLine("GetMessageInfoAndAirpInfo.AirpInfo", result, &ai, sizeof ai);

  /* Appended to the host's own text, the same text and the same record. */
  ResetText(text_again, WLANDEC_TEXT_CAPACITY, kPrefix);
  /* mi still holds the record from get_both, filled with 3c beforehand. With 5a here, a byte that
     neither call writes makes the comparison report a difference. */
  memset(&mi_again, 0x5A, sizeof mi_again);
  length_again = -7;
  result = e->get_message_info_and_xml(flags, length, data, &length_again, text_again, &mi_again);
  same_text = memcmp(text_again, kPrefix, kPrefixLength) == 0 && strcmp(text_again + kPrefixLength, text) == 0;
  Put("GetMessageInfoAndXML ");
  PutI32(result);
  Put(" ");
  PutI32(length_again);
  PutSame("text", same_text);
  PutSame("record", memcmp(&mi, &mi_again, sizeof mi) == 0);
  PutGuard(GuardIntact(text_again, WLANDEC_TEXT_CAPACITY));
  Put("\n");
  /* The appended text is written only when it disagrees, since the plain text is already in the
     output. */
  if (!same_text) {
    PutBytes(text_again, strlen(text_again));
    Put("--\n");
  }

  /* A small buffer, a different size for every decode: the cut lands
   * everywhere in the text over the whole list. */
  capacity = (int32_t)(1u + (serial * 7919u + (uint32_t)flags * 131u) % 3000u);
  /* The capacity is between 1 and 3000: serial 1 with flags 4 gives (7919 + 524) % 3000 + 1 =
     2444. It must not exceed WLANDEC_TEXT_CAPACITY, or the guard would fall outside the
     allocation. This reset also overwrites the whole text, whose remaining copy is in text_again
     behind the prefix. */
  ResetText(text, (size_t)capacity, "");
  text_length = -7;
  result = e->wlan_decode_ex(flags, length, data, &text_length, text, capacity);
  Put("WLAN_DecodeEx ");
  PutI32(capacity);
  Put(" ");
  PutI32(result);
  Put(" ");
  PutI32(text_length);
  PutGuard(GuardIntact(text, (size_t)capacity));
  /* The cut text repeats the start of the whole text: only the line where
   * they part and what follows is written. */
  {
    /* Must be read before text_again is reset below. If the cut text is "a\nbc" and the whole is
       "a\nbd", three characters agree, the count steps back to 2, and "bc" is written. */
    const char* whole = text_again + kPrefixLength;
    size_t common = 0;
    while (text[common] != '\0' && text[common] == whole[common]) ++common;
    while (common > 0 && text[common - 1] != '\n') --common; /* whole lines */
    Put(" common ");
    PutI32((int32_t)common);
    Put("\n");
    PutBytes(text + common, strlen(text + common));
  }
  Put("--\n");

  /* Same capacity as the call before, so both cut texts must agree, while the record must still
     equal the one decoded without a size limit. */
  ResetText(text_again, (size_t)capacity, "");
  memset(&mi_again, 0x5A, sizeof mi_again);
  length_again = -7;
  result = e->get_message_info_and_xml_ex(flags, length, data, &length_again, text_again, capacity, &mi_again);
  Put("GetMessageInfoAndXMLEx ");
  PutI32(result);
  Put(" ");
  PutI32(length_again);
  PutSame("text", strcmp(text, text_again) == 0);
  PutSame("record", memcmp(&mi, &mi_again, sizeof mi) == 0);
  PutGuard(GuardIntact(text_again, (size_t)capacity));
  Put("\n");
}

static void SubtypeNames(const Exports* e) {
  /* Negative, extreme and high-bit codes that the loops do not reach; 0x0400 and 0x0310 come up in
     both. */
  static const int32_t odd_codes[] = {-1, INT32_MIN, INT32_MAX, 0x10000, 0x8000, 0x0400, 0x1000, 0x00FF, 0x0310};
  int32_t type, subtype;
  size_t i;
  for (type = 0; type < 5; ++type)
    for (subtype = 0; subtype < 17; ++subtype) {
      /* The type goes in the high byte and the subtype in the low one, so type 2 with subtype 8
         gives 0x0208. The loops run one step past 4 bits of subtype, to 16. */
      const int32_t code = type * 256 + subtype;
      int32_t n = -7;
      const char* name = e->get_subtype_name(code, &n);
      Put("GetSubtypeName ");
      PutHex32((uint32_t)code);
      Put(" ");
      PutI32(n);
      if (name != NULL) {
        /* The length is checked only for a name that exists, because strlen must not be given a
           null pointer. */
        PutSame("length", strlen(name) == (size_t)n);
        Put(" ");
        Put(name);
      } else {
        Put(" null");
      }
      Put("\n");
    }
  for (i = 0; i < sizeof odd_codes / sizeof odd_codes[0]; ++i) {
    int32_t n = -7;
    const char* name = e->get_subtype_name(odd_codes[i], &n);
    Put("GetSubtypeName ");
    PutHex32((uint32_t)odd_codes[i]);
    Put(" ");
    PutI32(n);
    Put(" ");
    Put(name != NULL ? name : "null");
    Put("\n");
  }
  Put("GetSubtypeName without length ");
  /* With no length to compare, only the presence of a name is recorded. */
  Put(e->get_subtype_name(0x0080, NULL) != NULL ? "name" : "null");
  Put("\n");
}

/* Null pointers: nothing is written, the results say so. */
static void NullArguments(const Exports* e) {
  static const uint8_t beacon[24] = {0x80, 0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0x11,
                                     0x22, 0x33, 0x44, 0x55, 0,    0x11, 0x22, 0x33, 0x44, 0x55, 0x10, 0};
  MessageInfo mi;
  AirpInfo ai;
  int32_t n = -7;
  memset(&mi, 0xA5, sizeof mi);
  memset(&ai, 0xA5, sizeof ai);
  /* One text, one length and two records serve all six calls below. They are printed after the
     last call, so a write by any of them can show: the text should still read "untouched" and the
     records begin with a5. */
  ResetText(text, WLANDEC_TEXT_CAPACITY, "untouched");
  Put("null captured:");
  Put(" WLAN_Decode ");
  PutI32(e->wlan_decode(4, 24, NULL, &n, text));
  Put(" GetMessageInfo ");
  PutI32(e->get_message_info(4, 24, NULL, &mi));
  Put(" GetAirpInfo ");
  PutI32(e->get_airp_info(4, 24, NULL, &ai));
  Put(" GetMessageInfoAndXML ");
  PutI32(e->get_message_info_and_xml(4, 24, NULL, &n, text, &mi));
  Put(" WLAN_DecodeEx ");
  PutI32(e->wlan_decode_ex(4, 24, NULL, &n, text, 100));
  Put(" GetMessageInfoAndXMLEx ");
  PutI32(e->get_message_info_and_xml_ex(4, 24, NULL, &n, text, 100, &mi));
  Put(" length ");
  PutI32(n);
  Put(" text ");
  Put(text);
  Put(" records ");
  PutHexBytes(&mi, 4);
  PutHexBytes(&ai, 4);
  Put("\n");

  Put("null record: GetMessageInfo ");
  PutI32(e->get_message_info(4, 24, beacon, NULL));
  Put(" GetAirpInfo ");
  PutI32(e->get_airp_info(4, 24, beacon, NULL));
  ResetText(text, WLANDEC_TEXT_CAPACITY, "");
  n = -7;
  Put(" GetMessageInfoAndXML ");
  PutI32(e->get_message_info_and_xml(4, 24, beacon, &n, text, NULL));
  Put(" ");
  PutI32(n);
  /* The buffer was empty before the call, so the reported length must equal the length of the
     whole string. */
  PutSame("length", strlen(text) == (size_t)n);
  Put("\n");

  n = -7;
  Put("null text: WLAN_Decode ");
  PutI32(e->wlan_decode(4, 24, beacon, &n, NULL));
  Put(" ");
  PutI32(n);
  Put(" GetMessageInfoAndXML ");
  /* The record is filled afresh and written out in full, which shows what the call stores when it
     has nowhere to put the text. */
  memset(&mi, 0xA5, sizeof mi);
  n = -7;
  PutI32(e->get_message_info_and_xml(4, 24, beacon, &n, NULL, &mi));
  Put(" ");
  PutI32(n);
  Put(" ");
  PutHexBytes(&mi, sizeof mi);
  Put("\n");

  ResetText(text, WLANDEC_TEXT_CAPACITY, "");
  Put("null length: WLAN_Decode ");
  PutI32(e->wlan_decode(4, 24, beacon, NULL, text));
  Put(" ");
  PutI32((int32_t)strlen(text));
  Put(" WLAN_DecodeEx capacity 0 ");
  /* The buffer keeps 16 zero bytes before the guard although the export is told 0 and then -1. The
     guard result below covers both calls. */
  ResetText(text, 16, "");
  n = -7;
  PutI32(e->wlan_decode_ex(4, 24, beacon, &n, text, 0));
  Put(" ");
  PutI32(n);
  Put(" capacity -1 ");
  n = -7;
  PutI32(e->wlan_decode_ex(4, 24, beacon, &n, text, -1));
  Put(" ");
  PutI32(n);
  PutGuard(text[0] == '\0' && GuardIntact(text, 16));
  Put("\n");
}

int main(int argc, char** argv) {
  Exports e;
  size_t list_size;
  uint8_t* list;
  Reader r;
  uint32_t serial = 0;
  /* Static because the stream uses it until fclose, and because 1 MiB is large for a stack. */
  static char out_buffer[1 << 20];

  if (argc < 3) Fail("usage: wincmp FRAME_LIST OUTPUT [LIBRARY]", NULL);
#if defined(_WIN32)
  LoadExports(argc > 3 ? argv[3] : "wlandec.dll", &e);
#else
  LoadExports(argc > 3 ? argv[3] : "libwlandec.so", &e);
#endif
  list = ReadWholeFile(argv[1], &list_size);
  /* Binary mode keeps Windows from writing each "\n" as "\r\n", which would make the two outputs
     differ. */
  out = fopen(argv[2], "wb");
  if (out == NULL) Fail("cannot create", argv[2]);
  /* Has to come before the first write to the stream. */
  setvbuf(out, out_buffer, _IOFBF, sizeof out_buffer);
  text = (char*)malloc(WLANDEC_TEXT_CAPACITY + kGuard);
  text_again = (char*)malloc(WLANDEC_TEXT_CAPACITY + kGuard);
  if (text == NULL || text_again == NULL) Fail("out of memory", NULL);

  /* Puts the record sizes first, so a layout difference between the builds shows before any hex. */
  Put("sizeof MessageInfo ");
  PutI32((int32_t)sizeof(MessageInfo));
  Put(" AirpInfo ");
  PutI32((int32_t)sizeof(AirpInfo));
  Put("\n");
  SubtypeNames(&e);
  NullArguments(&e);

  r.at = list;
  r.end = list + list_size;
  while (r.at < r.end) {
    /* An entry is a 2-byte label length, the label, a 4-byte length for the exports, a 4-byte
       count, that many bytes, a 1-byte flags count and 4 bytes per flags value. The reads must
       keep this order. */
    const size_t label_length = TakeU32(&r, 2);
    const uint8_t* label = TakeBytes(&r, label_length);
    /* Independent of count and possibly negative: 0xFFFFFFFF in the list reaches the exports as
       -1. */
    const int32_t length = (int32_t)TakeU32(&r, 4);
    const size_t count = TakeU32(&r, 4);
    const uint8_t* bytes = TakeBytes(&r, count);
    const size_t flag_count = TakeU32(&r, 1);
    /* The bytes in a block of their own, zero-padded to the length the
     * exports are told, so that even a faulty library reads only ours. */
    const size_t room = length > 0 && (size_t)length > count ? (size_t)length : count;
    /* With length 100 and count 40, the last 60 of the 100 bytes read as zero. The extra byte
       keeps the request above zero, for which calloc may return NULL. */
    uint8_t* frame = (uint8_t*)calloc(room + 1, 1);
    size_t i;
    if (frame == NULL) Fail("out of memory", NULL);
    if (count > 0) memcpy(frame, bytes, count);
    Put("== ");
    PutBytes((const char*)label, label_length);
    Put(" length ");
    PutI32(length);
    Put("\n");
    /* serial runs on across frames, so the same frame and flags later in the list get another
       small capacity. */
    for (i = 0; i < flag_count; ++i) DecodeAll(&e, (int32_t)TakeU32(&r, 4), length, frame, serial++);
    free(frame);
  }
  {
    ThreadJob job;
    int32_t main_length = -7;
    /* The reference result from the main thread. The -7 presets on both sides make an unset length
       compare equal only if neither call stored one. */
    const int32_t main_result = DecodeOnce(&e, &main_length);
    job.e = &e;
    job.result = -7;
    job.text_length = -7;
    if (!RunThread(&job)) Fail("cannot run a thread", NULL);
    Put("thread");
    PutSame("result", job.result == main_result && job.text_length == main_length);
    Put("\n");
  }
  /* Marks a complete run; an output that stopped early lacks this line. */
  Put("end\n");
  /* Closing flushes the buffered output, so a full disk may be noticed only here. */
  if (fclose(out) != 0) Fail("write failed", argv[2]);
  /* No export may be called after this point. */
  if (!Unload()) Fail("the library does not unload", NULL);
  free(text);
  free(text_again);
  free(list);
  return 0;
}
