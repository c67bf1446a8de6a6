option(KIVO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(KIVO_FUZZ "Build the fuzz targets with libFuzzer (clang; implies the sanitizers)" OFF)
if(KIVO_FUZZ)
  set(KIVO_SANITIZE ON)
  # Every library gets libFuzzer's coverage instrumentation; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(KIVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Programs link position-dependent: in this build a position-independent test program carries about 330 MB
  # of run-time relocations (mostly of the checks' static data) in its 1.2 GB, and a full build writes some
  # 150 such programs, which a build machine's disk may not hold.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

option(KIVO_TSAN "Build with ThreadSanitizer" OFF)
if(KIVO_TSAN)
  if(KIVO_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer does not combine with AddressSanitizer: choose KIVO_SANITIZE or KIVO_TSAN")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
# The tests' ThreadSanitizer settings: the libraries' own reports that are suppressed (each with its reason
# in the file), and both stacks of a lock-order report. A report fails the test (exit code 66).
set(KIVO_TSAN_OPTIONS "suppressions=${PROJECT_SOURCE_DIR}/testing/tsan.supp:second_deadlock_stack=1")
# The one environment change the tests' sanitizer needs, for the tests' ENVIRONMENT_MODIFICATION: a single
# value, since a second one would be read as the name of another test property. The leak checker of the
# other builds skips the caches of the font and drawing libraries.
# The bound after which a test counts as hung: ThreadSanitizer runs the code several times slower (the
# longest test, every operation of every view on the page, takes some 80 s there alone, 10 s without it).
set(KIVO_TEST_TIMEOUT 120)
if(KIVO_TSAN)
  set(KIVO_TEST_TIMEOUT 300)
  set(KIVO_TEST_SANITIZER_ENV "TSAN_OPTIONS=set:${KIVO_TSAN_OPTIONS}")
else()
  set(KIVO_TEST_SANITIZER_ENV "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/testing/lsan.supp")
endif()
