# What the capture library's pieces link: libpcap, libdeflate (CRC-32) and
# threads; sets WLANDEC_PCAP and WLANDEC_DEFLATE. Also included by the fuzz
# targets, which build its pieces with their own flags.
find_package(Threads REQUIRED)
find_package(PkgConfig QUIET)

# A library by its pkg-config module, else by its header and library file;
# OUT names the target to link.
function(wlandec_find_dependency out module header library package)
  string(TOUPPER ${library} prefix)
  if(PkgConfig_FOUND)
    pkg_check_modules(${prefix} QUIET IMPORTED_TARGET ${module})
  endif()
  if(TARGET PkgConfig::${prefix})
    set(${out} PkgConfig::${prefix} PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET wlandec_${library})
    find_path(${prefix}_INCLUDE_DIR ${header})
    find_library(${prefix}_LIBRARY ${library})
    if(NOT ${prefix}_INCLUDE_DIR OR NOT ${prefix}_LIBRARY)
      message(FATAL_ERROR "${module} not found: install ${package} or configure with -DWLANDEC_BUILD_TOOLS=OFF")
    endif()
    add_library(wlandec_${library} INTERFACE)
    target_include_directories(wlandec_${library} INTERFACE ${${prefix}_INCLUDE_DIR})
    target_link_libraries(wlandec_${library} INTERFACE ${${prefix}_LIBRARY})
  endif()
  set(${out} wlandec_${library} PARENT_SCOPE)
endfunction()

wlandec_find_dependency(WLANDEC_PCAP libpcap pcap/pcap.h pcap libpcap-dev)
wlandec_find_dependency(WLANDEC_DEFLATE libdeflate libdeflate.h deflate libdeflate-dev)
