# The hardening a Debian package is built with, taken from dpkg-buildflags
# with every hardening feature on (DEB_BUILD_MAINT_OPTIONS=hardening=+all):
# position-independent executables, -fstack-protector-strong,
# _FORTIFY_SOURCE=2, -Wformat -Werror=format-security, -z relro -z now.
# Control-flow protection (-fcf-protection) and stack clash protection
# (-fstack-clash-protection) are added where the compiler has them, as
# newer dpkg-buildflags do for amd64.
#
# Applied to everything the tree builds, so that the static libraries in
# the programs are hardened as the programs are. Optimisation and debug
# information stay the build type's; the sanitizer and fuzzing builds take
# no _FORTIFY_SOURCE, whose checked copies of the string functions would
# stand in the way of the sanitizers' own interceptors, and a build
# without optimisation takes none either (glibc needs it).
option(SUITE_HARDEN "Build with Debian's hardening flags" ON)
if(NOT SUITE_HARDEN)
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckPIESupported)

# -fPIE for every object and -pie for every executable.
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
  message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) gives the hardening flags; "
                      "install it (scripts/install-deps.sh) or configure with -DSUITE_HARDEN=OFF")
endif()

# dpkg-buildflags --get <name>: its words as a list. Optimisation, debug
# information and the reproducible-build path mapping are left to CMake.
function(suite_dpkg_buildflags out name)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env
      "DEB_BUILD_MAINT_OPTIONS=hardening=+all reproducible=-fixfilepath"
      "DEB_${name}_MAINT_STRIP=-g -O2"
      ${DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed (${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # -ffile-prefix-map of another folder would make the debug information
  # name the wrong sources; CMake's own build type sets -O and -g.
  list(FILTER flags EXCLUDE REGEX "^-ffile-prefix-map=|^-fdebug-prefix-map=|^-O[0-9sgz]?$|^-g$")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

suite_dpkg_buildflags(SUITE_HARDEN_CPPFLAGS CPPFLAGS)
suite_dpkg_buildflags(SUITE_HARDEN_CXXFLAGS CXXFLAGS)
suite_dpkg_buildflags(SUITE_HARDEN_CFLAGS CFLAGS)
suite_dpkg_buildflags(SUITE_HARDEN_LDFLAGS LDFLAGS)

# _FORTIFY_SOURCE only where it has effect and does not get in the way.
set(fortify ${SUITE_HARDEN_CPPFLAGS})
list(FILTER fortify INCLUDE REGEX "^-D_FORTIFY_SOURCE=")
list(FILTER SUITE_HARDEN_CPPFLAGS EXCLUDE REGEX "^-D_FORTIFY_SOURCE=")
if(NOT fortify)
  message(FATAL_ERROR "dpkg-buildflags gives no _FORTIFY_SOURCE")
endif()
if(SUITE_SANITIZE OR SUITE_FUZZ)
  set(fortify)
endif()

foreach(flag -fcf-protection -fstack-clash-protection)
  string(MAKE_C_IDENTIFIER "SUITE_HAVE${flag}" have)
  check_cxx_compiler_flag(${flag} ${have})
  if(${have} AND NOT flag IN_LIST SUITE_HARDEN_CXXFLAGS)
    list(APPEND SUITE_HARDEN_CXXFLAGS ${flag})
    list(APPEND SUITE_HARDEN_CFLAGS ${flag})
  endif()
endforeach()

add_compile_options(
  ${SUITE_HARDEN_CPPFLAGS}
  "$<$<AND:$<NOT:$<CONFIG:Debug>>,$<COMPILE_LANGUAGE:C,CXX>>:${fortify}>"
  "$<$<COMPILE_LANGUAGE:CXX>:${SUITE_HARDEN_CXXFLAGS}>"
  "$<$<COMPILE_LANGUAGE:C>:${SUITE_HARDEN_CFLAGS}>")
add_link_options(${SUITE_HARDEN_LDFLAGS})

list(JOIN SUITE_HARDEN_CXXFLAGS " " shown)
list(JOIN SUITE_HARDEN_LDFLAGS " " shown_ld)
message(STATUS "Hardening: ${shown} ${SUITE_HARDEN_CPPFLAGS} ${fortify} ${shown_ld}")
