# Kivo::krb5: MIT Kerberos, whose pkg-config file names its header folder with -isystem.
#
# FindPkgConfig's own imported target is not used: it takes the -isystem folder out of the flags only when
# it asks pkg-config, at the first configure, and later configures build the target from the cached flags
# with the folder left in them. The folder thus moves from the include directories to the compile options
# between the first and the second configure, which changes the command line of everything that uses the
# target and rebuilds it all. This target is made the same way at every configure, from the full flags.
pkg_check_modules(KRB5 REQUIRED QUIET krb5)
set(_kivo_krb5_includes "")
set(_kivo_krb5_options "")
set(_kivo_krb5_next_is_folder OFF)
foreach(flag IN LISTS KRB5_CFLAGS)
  if(_kivo_krb5_next_is_folder)
    list(APPEND _kivo_krb5_includes "${flag}")
    set(_kivo_krb5_next_is_folder OFF)
  elseif(flag STREQUAL "-isystem" OR flag STREQUAL "-I")
    set(_kivo_krb5_next_is_folder ON)
  elseif(flag MATCHES "^-(I|isystem)(.+)$")
    list(APPEND _kivo_krb5_includes "${CMAKE_MATCH_2}")
  else()
    list(APPEND _kivo_krb5_options "${flag}")
  endif()
endforeach()
add_library(Kivo::krb5 INTERFACE IMPORTED GLOBAL)
set_target_properties(Kivo::krb5 PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_kivo_krb5_includes}"
  INTERFACE_COMPILE_OPTIONS "${_kivo_krb5_options}"
  INTERFACE_LINK_LIBRARIES "${KRB5_LINK_LIBRARIES}")
