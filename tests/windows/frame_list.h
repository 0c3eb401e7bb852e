/*
 * The frame list of tests/windows/make-frame-list.py, read by wincmp and by
 * bench/export_rate: a bounded little-endian reader over the whole file.
 * The including file defines Fail(what, detail), which does not return,
 * before it includes this one.
 */
#ifndef WLANDEC_TESTS_WINDOWS_FRAME_LIST_H
#define WLANDEC_TESTS_WINDOWS_FRAME_LIST_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef struct Reader {
  const uint8_t* at;
  const uint8_t* end;
} Reader;

static uint32_t TakeU32(Reader* r, size_t n) {
  uint32_t v = 0;
  size_t i;
  if ((size_t)(r->end - r->at) < n) Fail("frame list cut short", NULL);
  for (i = 0; i < n; ++i) v |= (uint32_t)r->at[i] << (8 * i);
  r->at += n;
  return v;
}

static const uint8_t* TakeBytes(Reader* r, size_t n) {
  const uint8_t* p = r->at;
  if ((size_t)(r->end - r->at) < n) Fail("frame list cut short", NULL);
  r->at += n;
  return p;
}

static uint8_t* ReadWholeFile(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  uint8_t* data = NULL;
  size_t used = 0, cap = 0, got;
  if (f == NULL) Fail("cannot open", path);
  for (;;) {
    if (cap - used < 65536) {
      cap = cap * 2 + 65536;
      data = (uint8_t*)realloc(data, cap);
      if (data == NULL) Fail("out of memory", NULL);
    }
    got = fread(data + used, 1, cap - used, f);
    used += got;
    if (got == 0) break;
  }
  fclose(f);
  *size = used;
  return data;
}

#endif
