# The capture library's pieces (all but capture_api.cpp), relative to capture/.
set(WLANDEC_CAPTURE_CORE_SOURCES
  selection.cpp
  capture_reader.cpp
  pcapng_reader.cpp
  capture_source.cpp
  capture_headers.cpp
  link_adapter.cpp
  crc32.cpp
  capture_batch.cpp
  jobs.cpp
  stats.cpp
  stats_archive.cpp
  frame_facts.cpp
  oui.cpp
  report.cpp
  report_svg.cpp
)
