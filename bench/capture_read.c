/* Reads every batch of a capture through libwlandec-capture and prints the
 * frames and seconds it took: the C reader's speed, for the benchmark.
 *   capture_read CAPTURE [THREADS] */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <wlandec/capture.h>

int main(int argc, char** argv) {
  wlandec_capture_options options;
  wlandec_capture* capture = NULL;
  wlandec_batch* batch = NULL;
  char error[256];
  unsigned long long frames = 0;
  struct timespec start, end;
  int status;
  if (argc < 2) {
    fprintf(stderr, "usage: capture_read CAPTURE [THREADS]\n");
    return 2;
  }
  wlandec_capture_options_init(&options);
  if (argc > 2) options.threads = atoi(argv[2]);
  clock_gettime(CLOCK_MONOTONIC, &start);
  if (wlandec_capture_open(argv[1], &options, &capture, error, sizeof error) != WLANDEC_CAPTURE_OK) {
    fprintf(stderr, "capture_read: %s\n", error);
    return 1;
  }
  while ((status = wlandec_capture_read(capture, &batch)) == WLANDEC_CAPTURE_OK) {
    size_t count = 0;
    wlandec_batch_rows(batch, &count);
    frames += count;
    wlandec_batch_free(batch);
  }
  wlandec_capture_close(capture);
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("%llu frames %.3f s\n", frames,
         (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
  return status == WLANDEC_CAPTURE_END ? 0 : 1;
}
