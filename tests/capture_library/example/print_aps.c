/* Prints the access points of a capture: BSSID, channel, signal and SSID of
 * the first beacon of each, through libwlandec-capture. */
#include <stdio.h>
#include <string.h>

#include <wlandec/capture.h>

/* Size of the seen table. Once 256 different BSSIDs have been printed, beacons of further ones are
   passed over without a message. */
#define MAX_APS 256

int main(int argc, char** argv) {
  wlandec_capture_options options;
  wlandec_capture* capture = NULL;
  wlandec_batch* batch = NULL;
  unsigned char seen[MAX_APS][6];
  size_t aps = 0;
  char error[256];
  int status;
  const char* beacons[2];

  if (argc != 2) {
    fprintf(stderr, "usage: print_aps CAPTURE\n");
    return 2;
  }
  wlandec_capture_options_init(&options);
  beacons[0] = "subtype=Management_Beacon_Messages";
  /* The NULL entry ends the selector list, so the array has one slot more than it has selectors. */
  beacons[1] = NULL;
  options.select = beacons;
  status = wlandec_capture_open(argv[1], &options, &capture, error, sizeof error);
  if (status != WLANDEC_CAPTURE_OK) {
    fprintf(stderr, "print_aps: %s\n", error);
    return 1;
  }
  /* Any status but OK ends the loop, and the code after it tells a complete reading (END) from a
     failure. */
  while ((status = wlandec_capture_read(capture, &batch)) == WLANDEC_CAPTURE_OK) {
    size_t count = 0, i, k;
    const wlandec_frame_row* rows = wlandec_batch_rows(batch, &count);
    for (i = 0; i < count; ++i) {
      const MessageInfo* info = &rows[i].info;
      /* The search has no body: k stops at the matching entry, or at aps when the BSSID is new. */
      for (k = 0; k < aps && memcmp(seen[k], info->Bssid, 6) != 0; ++k) {
      }
      if (k < aps || aps == MAX_APS) continue;
      memcpy(seen[aps++], info->Bssid, 6);
      /* A row without a signal prints 0 dBm, and the precision in %.33s bounds how much of Ssid is
         read. */
      printf("%02x:%02x:%02x:%02x:%02x:%02x  channel %3d  signal %4d dBm  %.33s\n", info->Bssid[0], info->Bssid[1],
             info->Bssid[2], info->Bssid[3], info->Bssid[4],
             info->Bssid[5], /* 5 GHz beacons carry no DS Parameter Set: the capture's channel */
             (int)(info->DsChannel > 0 ? info->DsChannel : info->CaptureChannelNumber),
             rows[i].has_signal ? (int)info->SignalDbm : 0, (const char*)info->Ssid);
    }
    wlandec_batch_free(batch);
  }
  /* The message is fetched through the handle, so this comes before the close. */
  if (status != WLANDEC_CAPTURE_END) fprintf(stderr, "print_aps: %s\n", wlandec_capture_error(capture));
  wlandec_capture_close(capture);
  return status == WLANDEC_CAPTURE_END ? 0 : 1;
}
