# The capture library's pieces (all but the C interface, api/capture_api.cpp),
# relative to capture/, and the folders of their headers.
set(WLANDEC_CAPTURE_CORE_SOURCES
  facts/selection.cpp
  read/capture_reader.cpp
  read/pcapng_reader.cpp
  pool/capture_source.cpp
  adapt/capture_headers.cpp
  adapt/link_adapter.cpp
  adapt/crc32.cpp
  pool/capture_batch.cpp
  run/jobs.cpp
  stats/stats.cpp
  stats/stats_archive.cpp
  facts/frame_facts.cpp
  stats/oui.cpp
  report/report.cpp
  report/report_svg.cpp
)
set(WLANDEC_CAPTURE_INCLUDE_DIRS adapt read facts pool stats report run)
