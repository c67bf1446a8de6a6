# Warnings for our own code; generated and third-party code opt out per target.
add_compile_options(-Wall -Wextra)

# clang checks the lock annotations of platform/core/ThreadAnnotations.h (GUARDED_BY, REQUIRES, ...) in every
# target. In the folders below (paths from the repository root; their subfolders too) whose locks are fully
# annotated, a finding is an error: a new access to a guarded member without its lock does not build.
# Add a folder here once its locks are annotated. GCC ignores the annotations.
set(KIVO_THREAD_SAFETY_STRICT
    media/audioengine
    media/base
    media/cache
    media/facade
    media/link
    media/p2p
    media/runtime
    media/session
    media/videoengine
    mobilelink
    platform/display)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wthread-safety)
endif()

# kivo_thread_safety_strictness(<target>): makes the lock analysis's findings errors in <target> when the
# calling folder is one of KIVO_THREAD_SAFETY_STRICT.
function(kivo_thread_safety_strictness target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(folder IN LISTS KIVO_THREAD_SAFETY_STRICT)
    if(rel STREQUAL folder OR rel MATCHES "^${folder}/")
      target_compile_options(${target} PRIVATE -Werror=thread-safety)
      return()
    endif()
  endforeach()
endfunction()
