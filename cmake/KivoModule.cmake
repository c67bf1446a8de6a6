# kivo_module(DEPS <libs...> [TEST_DEPS <libs...>] [SOURCES <extra sources...>])
#
# Turns the calling folder into the static library kivo_<path> (path from the repository root with '/'
# replaced by '_') built from its *.cpp files, and, when the folder has *_test.cpp files, the test
# executable kivo_<path>_test registered with CTest. A folder without sources becomes an INTERFACE library.
# Outside testing/, DEPS may not name a kivo_testing_ library: configuring stops with an error.
function(kivo_module_name out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" rel "${rel}")
  set(${out} "kivo_${rel}" PARENT_SCOPE)
endfunction()

function(kivo_module)
  cmake_parse_arguments(KM "" "" "DEPS;TEST_DEPS;SOURCES" ${ARGN})
  kivo_module_name(name)
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  foreach(src IN LISTS all_sources)
    if(src MATCHES "_test\\.cpp$")
      list(APPEND test_sources ${src})
    else()
      list(APPEND lib_sources ${src})
    endif()
  endforeach()
  list(APPEND lib_sources ${KM_SOURCES})
  # Test code stays out of the product: outside testing/ a library names kivo_testing_ libraries only among
  # its TEST_DEPS.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  if(NOT folder MATCHES "^testing(/|$)")
    foreach(dep IN LISTS KM_DEPS)
      if(dep MATCHES "^kivo_testing_")
        message(FATAL_ERROR "${name} is product code and may not depend on ${dep}")
      endif()
    endforeach()
  endif()

  if(lib_sources)
    add_library(${name} STATIC ${lib_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${KM_DEPS})
    kivo_thread_safety_strictness(${name})
    set(link_kind PRIVATE)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${KM_DEPS})
  endif()

  if(test_sources)
    kivo_add_test(${name}_test SOURCES ${test_sources} DEPS ${name} ${KM_TEST_DEPS})
  endif()
endfunction()

# kivo_add_test(<target> SOURCES <...> DEPS <...>): one GoogleTest executable registered with CTest.
function(kivo_add_test target)
  cmake_parse_arguments(KT "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${KT_SOURCES})
  target_link_libraries(${target} PRIVATE ${KT_DEPS} kivo_testing_fixture GTest::gmock)
  kivo_thread_safety_strictness(${target})
  if(KIVO_TEST_ONLY)
    # Only the tests of the chosen folders are built (with the libraries they need) and registered.
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    set(chosen OFF)
    foreach(folder IN LISTS KIVO_TEST_ONLY)
      if(rel STREQUAL folder OR rel MATCHES "^${folder}/")
        set(chosen ON)
      endif()
    endforeach()
    if(NOT chosen)
      return()
    endif()
    set_property(GLOBAL APPEND PROPERTY KIVO_CHOSEN_TESTS ${target})
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${KIVO_TEST_TIMEOUT} ENVIRONMENT_MODIFICATION "${KIVO_TEST_SANITIZER_ENV}")
  kivo_test_environment(${target})
endfunction()

# kivo_test_environment(<target>): the environment of the tests gtest_discover_tests found in <target>.
# Each test makes a fresh app home under TMPDIR: keep it in memory where the machine allows, so the
# databases' commits do not wait for the disk. KIVO_HOME names a home in the build tree, so that nothing a
# test runs before its fixture made its own home can reach the user's. The discovery passes each property a
# single value, so the list is set on the discovered tests by a file CTest reads after the discovery's own.
function(kivo_test_environment target)
  set(test_env "KIVO_HOME=${CMAKE_BINARY_DIR}/test-home")
  if(IS_DIRECTORY /dev/shm)
    list(APPEND test_env TMPDIR=/dev/shm)
  endif()
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${env_file}
       "if(${target}_TESTS)\n  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${test_env}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# Adds every immediate subfolder that holds a CMakeLists.txt.
function(kivo_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
