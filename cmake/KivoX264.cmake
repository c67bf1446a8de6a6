# Kivo::x264: the H.264 encoder with the interleaved reference order, which scripts/install-deps builds
# from Debian's source package with our patch. Every target that encodes H.264 links this one, never the
# system's library, so the process holds a single x264 with one parameter record layout.
set(KIVO_X264_PREFIX /opt/kivo/x264 CACHE PATH "Prefix of the patched x264 (scripts/install-deps)")
find_library(KIVO_X264_LIBRARY NAMES libx264.a PATHS ${KIVO_X264_PREFIX}/lib NO_DEFAULT_PATH REQUIRED)
find_path(KIVO_X264_INCLUDE_DIR x264.h PATHS ${KIVO_X264_PREFIX}/include NO_DEFAULT_PATH REQUIRED)
add_library(Kivo::x264 STATIC IMPORTED GLOBAL)
set_target_properties(Kivo::x264 PROPERTIES
  IMPORTED_LOCATION ${KIVO_X264_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${KIVO_X264_INCLUDE_DIR}
  INTERFACE_LINK_LIBRARIES "Threads::Threads;m;dl")
