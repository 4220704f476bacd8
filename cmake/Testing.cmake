# GoogleTest comes from the Debian sources (/usr/src/googletest) for both builds, so the
# native and the MinGW test binaries are built the same way.
set(CALLMONITOR_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")

macro(callmonitor_use_gtest)
  if(NOT TARGET gtest_main)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(${CALLMONITOR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
  include(GoogleTest)
endmacro()

# The Windows tests run on an English system (code page 1252, 96 DPI) in the build tree's
# prefix. Some run once more on another kind of system, each in a prefix of its own:
# callmonitor_also_on_chinese_windows (code page 936; under Wine the ANSI code page follows the
# Unix locale) and callmonitor_also_at_144_dpi (the screen at 150 %). Each test binary checks
# that it got the system it was meant for (tests/win/support/SystemCheck.cpp).
set(CALLMONITOR_ENGLISH_WINDOWS "LC_ALL=en_US.UTF-8;CALLMONITOR_CODE_PAGE=1252")
set(CALLMONITOR_CHINESE_WINDOWS "LC_ALL=zh_CN.UTF-8;CALLMONITOR_CODE_PAGE=936")
set(CALLMONITOR_WINDOWS_AT_144_DPI "${CALLMONITOR_ENGLISH_WINDOWS};CALLMONITOR_DPI=144")

# Natively every case becomes a ctest test; on Windows each binary is one ctest test
# run under Wine (the emulator), which keeps the number of Wine process starts low.
function(callmonitor_add_gtest target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/win/support/SystemCheck.cpp)
    target_link_libraries(${target} PRIVATE gdi32)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine ${ARGN}
                                              ENVIRONMENT "${CALLMONITOR_ENGLISH_WINDOWS}")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  endif()
endfunction()

# The same Windows test once more in the prefix wineprefix-VARIANT with the environment given:
# its fixtures wine_VARIANT and boxsim_VARIANT in place of wine and boxsim, the other
# properties as they are. RUNNER: a command that Wine runs under (scripts/in-qemu32).
function(callmonitor_also_in_prefix target variant environment)
  cmake_parse_arguments(PARSE_ARGV 3 arg "" "" "RUNNER")
  get_test_property(${target} FIXTURES_REQUIRED fixtures)
  list(TRANSFORM fixtures APPEND _${variant})
  add_test(NAME ${target}_${variant}
           COMMAND ${arg_RUNNER} ${PROJECT_SOURCE_DIR}/scripts/wine-run
                   --prefix ${CMAKE_BINARY_DIR}/wineprefix-${variant} $<TARGET_FILE:${target}> --gtest_brief=1)
  set_tests_properties(${target}_${variant} PROPERTIES FIXTURES_REQUIRED "${fixtures}" ENVIRONMENT "${environment}"
                                                       LABELS ${variant})
  foreach(property RUN_SERIAL TIMEOUT)
    get_test_property(${target} ${property} value)
    if(value)
      set_tests_properties(${target}_${variant} PROPERTIES ${property} ${value})
    endif()
  endforeach()
endfunction()

function(callmonitor_also_on_chinese_windows target)
  callmonitor_also_in_prefix(${target} zh "${CALLMONITOR_CHINESE_WINDOWS}")
endfunction()

function(callmonitor_also_at_144_dpi target)
  callmonitor_also_in_prefix(${target} dpi144 "${CALLMONITOR_WINDOWS_AT_144_DPI}")
endfunction()

# The prefix of a variant: made and its wineserver started before its tests (options: those of
# scripts/wine-run --start), stopped after them; they carry the variant's name as their label.
# Where one ctest runs every Windows test, a variant's run begins once the run named by AFTER
# (that test) has ended: every prefix has its tray at the same place on the one X display.
# scripts/test runs each label's tests in a lane of their own instead, on a display of its own.
# RUNNER: as above.
function(callmonitor_add_prefix variant environment)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "AFTER" "START_OPTIONS;RUNNER")
  set(prefix ${CMAKE_BINARY_DIR}/wineprefix-${variant})
  add_test(NAME wine_start_${variant} COMMAND ${arg_RUNNER} ${PROJECT_SOURCE_DIR}/scripts/wine-run --prefix ${prefix}
                                              --start ${arg_START_OPTIONS})
  add_test(NAME wine_stop_${variant} COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run --prefix ${prefix} --stop)
  set_tests_properties(wine_start_${variant} PROPERTIES FIXTURES_SETUP wine_${variant} ENVIRONMENT "${environment}"
                                                        DEPENDS "${arg_AFTER}" LABELS ${variant})
  set_tests_properties(wine_stop_${variant} PROPERTIES FIXTURES_CLEANUP wine_${variant} LABELS ${variant})
endfunction()

# The shipped programs are 32-bit. Where this machine runs 32-bit Wine only through QEMU
# (scripts/in-qemu32), the tests whose names end in _32 run the 32-bit build's programs
# (CALLMONITOR_32BIT_BUILD; the test programs themselves stay 64-bit) in a 64-bit prefix of
# their own, wineprefix-32, as on 64-bit Windows. `ctest -L 32` runs them alone.
set(CALLMONITOR_32BIT_BUILD "" CACHE PATH "The 32-bit build tree whose programs the tests ending in _32 run")
set(CALLMONITOR_RUN_32BIT ${PROJECT_SOURCE_DIR}/scripts/in-qemu32)
set(CALLMONITOR_TESTS_32 OFF)
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND CALLMONITOR_32BIT_BUILD)
  execute_process(COMMAND ${CALLMONITOR_RUN_32BIT} --check RESULT_VARIABLE qemu32_check)
  if(NOT qemu32_check EQUAL 0)
    message(STATUS "No tests of the 32-bit programs: 32-bit Wine does not run here (scripts/in-qemu32 --check)")
  elseif(NOT EXISTS ${CALLMONITOR_32BIT_BUILD}/src/CallMonitor.exe)
    message(STATUS "No tests of the 32-bit programs: ${CALLMONITOR_32BIT_BUILD} holds no CallMonitor.exe")
  else()
    set(CALLMONITOR_TESTS_32 ON)
  endif()
endif()
# Under emulation a program's start alone can take over 30 s on a loaded machine: every wait
# of these tests gets four times the usual deadline (tests/win/support/WaitUntil.h).
set(CALLMONITOR_32BIT_PROGRAMS
    "${CALLMONITOR_ENGLISH_WINDOWS};CALLMONITOR_PROGRAMS_FROM=${CALLMONITOR_32BIT_BUILD};CALLMONITOR_PATIENCE_MS=120000")

function(callmonitor_also_with_32bit_programs target)
  if(CALLMONITOR_TESTS_32)
    callmonitor_also_in_prefix(${target} 32 "${CALLMONITOR_32BIT_PROGRAMS}" RUNNER ${CALLMONITOR_RUN_32BIT})
  endif()
endfunction()
