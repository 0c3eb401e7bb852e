# The capture library's stages, bottom up, each a folder of capture/ and its
# sources, relative to that folder (CMakeLists.txt builds a static library of
# each). Also read by the fuzz targets, which build the pieces with their own
# flags.
set(WLANDEC_CAPTURE_STAGES adapt read facts pool stats report run api)
set(WLANDEC_CAPTURE_ADAPT_SOURCES capture_headers.cpp link_adapter.cpp crc32.cpp)
set(WLANDEC_CAPTURE_READ_SOURCES capture_reader.cpp pcapng_reader.cpp)
set(WLANDEC_CAPTURE_FACTS_SOURCES frame_facts.cpp selection.cpp)
set(WLANDEC_CAPTURE_POOL_SOURCES capture_batch.cpp capture_source.cpp)
# The manufacturer registry built in comes apart (oui_index_gen.cpp).
set(WLANDEC_CAPTURE_STATS_SOURCES stats.cpp stats_collect.cpp stats_text.cpp stats_archive.cpp oui.cpp)
set(WLANDEC_CAPTURE_REPORT_SOURCES report.cpp report_page.cpp report_charts.cpp report_tables.cpp report_text.cpp
                                   report_svg.cpp)
set(WLANDEC_CAPTURE_RUN_SOURCES jobs.cpp)
set(WLANDEC_CAPTURE_API_SOURCES capture_api.cpp capture_runs.cpp capture_statistics.cpp capture_table.cpp)

# Every stage's sources, relative to capture/.
set(WLANDEC_CAPTURE_SOURCES "")
foreach(stage IN LISTS WLANDEC_CAPTURE_STAGES)
  string(TOUPPER ${stage} upper)
  foreach(source IN LISTS WLANDEC_CAPTURE_${upper}_SOURCES)
    list(APPEND WLANDEC_CAPTURE_SOURCES ${stage}/${source})
  endforeach()
endforeach()
