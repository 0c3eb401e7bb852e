/*
 * export_rate: the speed of the decoding exports of one libwlandec.so, or of
 * two side by side (this revision's and an older one's). Each library is
 * loaded with dlopen and its exports resolved by name, as
 * tests/windows/wincmp.c does, so that one program built from this tree
 * times a build of any revision; a library without GetMessageInfoAndAirpInfo
 * (older than it) leaves that figure out.
 *
 * Frames: the benchmark beacon of bench/frames.h (its hex is taken from there
 * at configure time, kind 4 as bench/decode_bench.cpp passes it) and a frame
 * list (scripts/make-bench-frame-list.py: the distinct frames of the bench
 * capture). Each figure is a loop of calls over the frames timed by
 * CLOCK_MONOTONIC: ns per frame and, for the text exports, GB/s of text (the
 * sum of the text lengths returned, over the time).
 *
 * With two libraries their repetitions alternate (A B A B ...), so that a
 * slow moment of a shared machine falls on both; a figure is the median of
 * its repetitions and the speed-up the median of the pairwise ratios of
 * time (B / A: above 1 when the first library is faster).
 *
 * Usage: export_rate FRAME_LIST LIBRARY [AGAINST_LIBRARY [AGAINST_NAME]]
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <wlandec/wlandec.h>

#ifndef BENCH_BEACON_HEX
#error "BENCH_BEACON_HEX: the beacon of bench/frames.h, set by bench/CMakeLists.txt"
#endif

typedef int32_t(WLANDEC_CALL* WlanDecodeFn)(int32_t, int32_t, const uint8_t*, int32_t*, char*);
typedef int32_t(WLANDEC_CALL* GetMessageInfoFn)(int32_t, int32_t, const uint8_t*, MessageInfo*);
typedef int32_t(WLANDEC_CALL* GetAirpInfoFn)(int32_t, int32_t, const uint8_t*, AirpInfo*);
typedef int32_t(WLANDEC_CALL* GetBothFn)(int32_t, int32_t, const uint8_t*, MessageInfo*, AirpInfo*);
typedef int32_t(WLANDEC_CALL* GetMessageInfoAndXmlFn)(int32_t, int32_t, const uint8_t*, int32_t*, char*, MessageInfo*);

typedef struct Exports {
  const char* name; /* the column heading */
  WlanDecodeFn wlan_decode;
  GetMessageInfoFn get_message_info;
  GetAirpInfoFn get_airp_info;
  GetMessageInfoAndXmlFn get_message_info_and_xml;
  GetBothFn get_both; /* null in a library older than the export */
} Exports;

static void Fail(const char* what, const char* detail) {
  fprintf(stderr, "export_rate: %s%s%s\n", what, detail != NULL ? " " : "", detail != NULL ? detail : "");
  exit(1);
}

/* ---- the libraries -------------------------------------------------- */

typedef void (*AnyFn)(void);

static AnyFn Symbol(void* lib, const char* name) {
  /* POSIX guarantees that a symbol's address converts to a function pointer. */
  void* p = dlsym(lib, name);
  AnyFn f;
  memcpy(&f, &p, sizeof f);
  return f;
}

/* Function pointers of one type into another without a cast the compiler
 * would warn about; a required export that is missing stops the program. */
#define EXPORT_RATE_SET(field, lib, name, required)                  \
  do {                                                               \
    AnyFn any_ = Symbol(lib, name);                                  \
    if (any_ == NULL && (required)) Fail("export not found:", name); \
    memcpy(&(field), &any_, sizeof(field));                          \
  } while (0)

/* RTLD_LOCAL: two builds of the library export the same names, and each
 * must call its own. */
static void LoadExports(const char* path, const char* name, Exports* e) {
  void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (lib == NULL) Fail("cannot load", dlerror());
  e->name = name;
  EXPORT_RATE_SET(e->wlan_decode, lib, "WLAN_Decode", 1);
  EXPORT_RATE_SET(e->get_message_info, lib, "GetMessageInfo", 1);
  EXPORT_RATE_SET(e->get_airp_info, lib, "GetAirpInfo", 1);
  EXPORT_RATE_SET(e->get_message_info_and_xml, lib, "GetMessageInfoAndXML", 1);
  EXPORT_RATE_SET(e->get_both, lib, "GetMessageInfoAndAirpInfo", 0);
}

/* ---- the frames ----------------------------------------------------- */

typedef struct Frame {
  int32_t flags;
  int32_t length;
  uint8_t* bytes;
} Frame;

typedef struct FrameSet {
  Frame* frames;
  size_t count;
  size_t cap;
} FrameSet;

/* Each frame in a block of its own, zero-padded to the length the exports
 * are told. */
static void AddFrame(FrameSet* set, int32_t flags, int32_t length, const uint8_t* bytes, size_t count) {
  const size_t room = length > 0 && (size_t)length > count ? (size_t)length : count;
  Frame* f;
  if (set->count == set->cap) {
    set->cap = set->cap * 2 + 64;
    set->frames = (Frame*)realloc(set->frames, set->cap * sizeof *set->frames);
    if (set->frames == NULL) Fail("out of memory", NULL);
  }
  f = &set->frames[set->count++];
  f->flags = flags;
  f->length = length;
  f->bytes = (uint8_t*)calloc(room + 1, 1);
  if (f->bytes == NULL) Fail("out of memory", NULL);
  if (count > 0) memcpy(f->bytes, bytes, count);
}

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static void AddHexFrame(FrameSet* set, int32_t flags, const char* hex) {
  uint8_t bytes[4096];
  size_t n = 0;
  int hi = -1;
  for (; *hex != '\0'; ++hex) {
    const int v = HexDigit(*hex);
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      if (n == sizeof bytes) Fail("benchmark frame too long", NULL);
      bytes[n++] = (uint8_t)(hi * 16 + v);
      hi = -1;
    }
  }
  AddFrame(set, flags, (int32_t)n, bytes, n);
}

#include "frame_list.h" /* tests/windows */

/* The frame list of tests/windows/make-frame-list.py: label, length, bytes,
 * DecodeFlags values; one frame per flags value. */
static void ReadFrameList(const char* path, FrameSet* set) {
  size_t used;
  uint8_t* data = ReadWholeFile(path, &used);
  Reader r;
  r.at = data;
  r.end = data + used;
  while (r.at < r.end) {
    size_t flag_count, i, count;
    int32_t length;
    const uint8_t* bytes;
    TakeBytes(&r, TakeU32(&r, 2)); /* the label */
    length = (int32_t)TakeU32(&r, 4);
    count = TakeU32(&r, 4);
    bytes = TakeBytes(&r, count);
    flag_count = TakeU32(&r, 1);
    for (i = 0; i < flag_count; ++i) AddFrame(set, (int32_t)TakeU32(&r, 4), length, bytes, count);
  }
  free(data);
  if (set->count == 0) Fail("no frames in", path);
}

/* ---- the calls ------------------------------------------------------ */

typedef struct Buffers {
  char* text; /* WLANDEC_TEXT_CAPACITY */
  MessageInfo info;
  AirpInfo airp;
} Buffers;

/* One call on one frame; returns the length of the text it wrote. */
typedef int32_t (*CallFn)(const Exports* e, const Frame* f, Buffers* b);

static int32_t CallWlanDecode(const Exports* e, const Frame* f, Buffers* b) {
  int32_t length = 0;
  b->text[0] = '\0'; /* the export appends to the text in the buffer */
  e->wlan_decode(f->flags, f->length, f->bytes, &length, b->text);
  return length;
}

static int32_t CallMessageInfoAndXml(const Exports* e, const Frame* f, Buffers* b) {
  int32_t length = 0;
  b->text[0] = '\0';
  e->get_message_info_and_xml(f->flags, f->length, f->bytes, &length, b->text, &b->info);
  return length;
}

static int32_t CallMessageInfo(const Exports* e, const Frame* f, Buffers* b) {
  e->get_message_info(f->flags, f->length, f->bytes, &b->info);
  return 0;
}

/* Both records the way a host without the combined export gets them. */
static int32_t CallMessageInfoThenAirpInfo(const Exports* e, const Frame* f, Buffers* b) {
  e->get_message_info(f->flags, f->length, f->bytes, &b->info);
  e->get_airp_info(f->flags, f->length, f->bytes, &b->airp);
  return 0;
}

static int32_t CallBoth(const Exports* e, const Frame* f, Buffers* b) {
  e->get_both(f->flags, f->length, f->bytes, &b->info, &b->airp);
  return 0;
}

typedef struct Figure {
  const char* name;
  int on_mix; /* else the beacon */
  int text;   /* a text export: GB/s too */
  int needs_both;
  CallFn call;
} Figure;

static const Figure kFigures[] = {
    {"beacon: WLAN_Decode", 0, 1, 0, CallWlanDecode},
    {"beacon: GetMessageInfoAndXML", 0, 1, 0, CallMessageInfoAndXml},
    {"beacon: GetMessageInfo", 0, 0, 0, CallMessageInfo},
    {"mix: GetMessageInfo", 1, 0, 0, CallMessageInfo},
    {"mix: GetMessageInfo + GetAirpInfo", 1, 0, 0, CallMessageInfoThenAirpInfo},
    {"mix: GetMessageInfoAndAirpInfo", 1, 0, 1, CallBoth},
    {"mix: WLAN_Decode", 1, 1, 0, CallWlanDecode},
};

/* ---- the timing ----------------------------------------------------- */

enum { kRepetitions = 7 };
/* Per repetition; long enough that a timer tick or a page fault is lost in
 * it, short enough that the whole run stays in a minute. */
static const double kRepetitionSeconds = 0.1;

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

typedef struct Run {
  double seconds;
  double text_bytes;
} Run;

static Run Passes(const Exports* e, const Figure* fig, const FrameSet* set, long passes, Buffers* b) {
  Run run;
  long p;
  size_t i;
  double text_bytes = 0;
  const double start = Now();
  for (p = 0; p < passes; ++p)
    for (i = 0; i < set->count; ++i) text_bytes += (double)fig->call(e, &set->frames[i], b);
  run.seconds = Now() - start;
  run.text_bytes = text_bytes;
  return run;
}

/* Passes over the set for one repetition of about kRepetitionSeconds. */
static long Calibrate(const Exports* e, const Figure* fig, const FrameSet* set, Buffers* b) {
  long passes = 1;
  for (;;) {
    const Run run = Passes(e, fig, set, passes, b);
    if (run.seconds >= kRepetitionSeconds / 10 || passes > (1L << 40)) {
      const double scaled = (double)passes * kRepetitionSeconds / (run.seconds > 0 ? run.seconds : 1e-9);
      return scaled < 1 ? 1 : (long)scaled;
    }
    passes *= 2;
  }
}

static int CompareDouble(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double Median(double* v, size_t n) {
  qsort(v, n, sizeof *v, CompareDouble);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/* A figure of one library: its median time per frame and text rate. */
typedef struct Result {
  int present;
  double ns_per_frame;
  double gb_per_second;
} Result;

static void PrintResult(const Figure* fig, const Result* r) {
  char cell[64];
  if (!r->present) {
    snprintf(cell, sizeof cell, "%s", "(no export)");
  } else if (fig->text) {
    snprintf(cell, sizeof cell, "%8.1f ns %6.3f GB/s", r->ns_per_frame, r->gb_per_second);
  } else {
    snprintf(cell, sizeof cell, "%8.1f ns", r->ns_per_frame);
  }
  printf(" %-24s", cell);
}

static void RunFigure(const Figure* fig, const Exports* libs, size_t lib_count, const FrameSet* set, Buffers* b) {
  double seconds[2][kRepetitions], rates[2][kRepetitions], ratios[kRepetitions];
  Result results[2];
  long passes = 0;
  size_t lib, rep;
  for (lib = 0; lib < lib_count; ++lib) {
    results[lib].present = !fig->needs_both || libs[lib].get_both != NULL;
    if (!results[lib].present) continue;
    /* Calibrated on the first library that has the export; the other
     * warms up on a tenth of it. */
    if (passes == 0) {
      passes = Calibrate(&libs[lib], fig, set, b);
    } else {
      Passes(&libs[lib], fig, set, passes / 10 + 1, b);
    }
  }
  for (rep = 0; rep < kRepetitions; ++rep)
    for (lib = 0; lib < lib_count; ++lib) {
      Run run;
      if (!results[lib].present) continue;
      run = Passes(&libs[lib], fig, set, passes, b);
      seconds[lib][rep] = run.seconds;
      rates[lib][rep] = run.text_bytes / run.seconds * 1e-9;
    }
  /* The ratios first: Median sorts its array. */
  if (lib_count == 2 && results[0].present && results[1].present)
    for (rep = 0; rep < kRepetitions; ++rep) ratios[rep] = seconds[1][rep] / seconds[0][rep];
  printf("%-34s", fig->name);
  for (lib = 0; lib < lib_count; ++lib) {
    if (results[lib].present) {
      results[lib].ns_per_frame = Median(seconds[lib], kRepetitions) / ((double)passes * (double)set->count) * 1e9;
      results[lib].gb_per_second = Median(rates[lib], kRepetitions);
    }
    PrintResult(fig, &results[lib]);
  }
  if (lib_count == 2 && results[0].present && results[1].present) printf(" %8.2f", Median(ratios, kRepetitions));
  printf("\n");
  fflush(stdout);
}

int main(int argc, char** argv) {
  Exports libs[2];
  size_t lib_count = 1, i;
  FrameSet beacon = {NULL, 0, 0}, mix = {NULL, 0, 0};
  Buffers b;
  double mix_bytes = 0;
  char heading[64];

  if (argc < 3 || argc > 5) Fail("usage: export_rate FRAME_LIST LIBRARY [AGAINST_LIBRARY [AGAINST_NAME]]", NULL);
  LoadExports(argv[2], "this tree", &libs[0]);
  if (argc > 3) {
    LoadExports(argv[3], argc > 4 ? argv[4] : "against", &libs[1]);
    lib_count = 2;
  }
  AddHexFrame(&beacon, WLANDEC_FLAGS(WLANDEC_KIND_NONE, 0), BENCH_BEACON_HEX);
  ReadFrameList(argv[1], &mix);
  for (i = 0; i < mix.count; ++i) mix_bytes += mix.frames[i].length;
  b.text = (char*)malloc(WLANDEC_TEXT_CAPACITY);
  if (b.text == NULL) Fail("out of memory", NULL);

  printf("beacon of bench/frames.h: %d bytes; mix: %zu frames of %.0f bytes on average\n", beacon.frames[0].length,
         mix.count, mix_bytes / (double)mix.count);
  snprintf(heading, sizeof heading, "export (median of %d)", kRepetitions);
  printf("%-34s", heading);
  for (i = 0; i < lib_count; ++i) printf(" %-24s", libs[i].name);
  if (lib_count == 2) printf(" %8s", "speed-up");
  printf("\n");
  for (i = 0; i < sizeof kFigures / sizeof kFigures[0]; ++i)
    RunFigure(&kFigures[i], libs, lib_count, kFigures[i].on_mix ? &mix : &beacon, &b);
  free(b.text);
  return 0;
}
