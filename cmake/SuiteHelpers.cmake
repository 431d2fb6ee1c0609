# suite_glob_sources(<out-var> <dir>...): the .cpp/.h files of the given folders
# (not recursive), picked up again when files are added.
function(suite_glob_sources out)
  set(files)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# suite_add_testing_library(<name> DIR <dir> LIBS <libs...>): a program's
# shared test support (<program>/testing/) as a static library whose headers
# are included by their bare names.
function(suite_add_testing_library name)
  cmake_parse_arguments(T "" "DIR" "LIBS" ${ARGN})
  suite_glob_sources(sources ${T_DIR})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${T_DIR})
  target_link_libraries(${name} PUBLIC ${T_LIBS})
endfunction()

# Builds every GUI-free test program and what it needs (the sanitizer run
# builds only this).
if(NOT TARGET suite_core_tests)
  add_custom_target(suite_core_tests)
endif()

# suite_add_tests(<prefix> DIR <dir> LIBS <libs...> [GUI] [LOCK <resource>])
# Every <dir>/test_*.cpp becomes one GoogleTest program named <prefix>_<name>
# and one CTest entry. Helpers shared by the tests of one folder live in
# <dir>/testing/*.cpp. GUI tests run offscreen and are left out of a
# SUITE_GUI=OFF build. Tests sharing a LOCK resource never run at the same time.
function(suite_add_tests prefix)
  cmake_parse_arguments(T "GUI" "DIR;LOCK" "LIBS" ${ARGN})
  if(T_GUI AND NOT SUITE_GUI)
    return()
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${T_DIR}/test_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${T_DIR}/testing/*.cpp ${T_DIR}/testing/*.h)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "^test_" "" name ${name})
    set(target ${prefix}_${name}_test)
    add_executable(${target} ${src} ${support})
    target_include_directories(${target} PRIVATE ${T_DIR})
    target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_compile_definitions(${target} PRIVATE
      SUITE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
      SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_test(NAME ${target} COMMAND ${target})
    set(env "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu")
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    if(T_LOCK)
      set_tests_properties(${target} PROPERTIES RESOURCE_LOCK ${T_LOCK})
    endif()
    if(T_GUI)
      set_tests_properties(${target} PROPERTIES LABELS gui)
    else()
      set_tests_properties(${target} PROPERTIES LABELS core)
      add_dependencies(suite_core_tests ${target})
    endif()
  endforeach()
endfunction()

# suite_run_cases_apart(<test> CASES <case>...): a GoogleTest program whose
# parameterised cases must each run in a process of their own (the
# accessibility bus's client connects once per process) runs as <test>
# (its tests without parameters) and as <test>_<case> for each case (the
# tests named .../<case>), each with the properties <test> has by then.
function(suite_run_cases_apart test)
  cmake_parse_arguments(T "" "" "CASES" ${ARGN})
  if(NOT TEST ${test})
    return()
  endif()
  get_test_property(${test} ENVIRONMENT env)
  get_test_property(${test} TIMEOUT timeout)
  get_test_property(${test} LABELS labels)
  get_test_property(${test} RESOURCE_LOCK lock)
  foreach(case ${T_CASES})
    add_test(NAME ${test}_${case} COMMAND ${test})
    set_tests_properties(${test}_${case} PROPERTIES ENVIRONMENT "${env};GTEST_FILTER=*/${case}" TIMEOUT ${timeout}
                                                    LABELS "${labels}")
    if(lock)
      set_tests_properties(${test}_${case} PROPERTIES RESOURCE_LOCK "${lock}")
    endif()
  endforeach()
  set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env};GTEST_FILTER=-*/*")
endfunction()
