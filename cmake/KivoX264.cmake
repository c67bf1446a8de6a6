# Kivo::x264: the H.264 encoder with the interleaved reference order, which scripts/install-deps builds
# from Debian's source package with our patch into /opt/kivo/x264-<first 16 hex digits of the patch's
# SHA-256>. Every target that encodes H.264 links this one, never the system's library, so the process
# holds a single x264 with one parameter record layout.
set(_kivo_x264_patch ${PROJECT_SOURCE_DIR}/scripts/patches/x264-interleave.patch)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kivo_x264_patch})
file(SHA256 ${_kivo_x264_patch} _kivo_x264_hash)
string(SUBSTRING ${_kivo_x264_hash} 0 16 _kivo_x264_hash)
set(KIVO_X264_PREFIX /opt/kivo/x264-${_kivo_x264_hash})
if(NOT EXISTS ${KIVO_X264_PREFIX}/lib/libx264.a OR NOT EXISTS ${KIVO_X264_PREFIX}/include/x264.h)
  message(FATAL_ERROR "The patched x264 is missing from ${KIVO_X264_PREFIX}: run scripts/install-deps")
endif()
add_library(Kivo::x264 STATIC IMPORTED GLOBAL)
set_target_properties(Kivo::x264 PROPERTIES
  IMPORTED_LOCATION ${KIVO_X264_PREFIX}/lib/libx264.a
  INTERFACE_INCLUDE_DIRECTORIES ${KIVO_X264_PREFIX}/include
  INTERFACE_LINK_LIBRARIES "Threads::Threads;m;dl")
