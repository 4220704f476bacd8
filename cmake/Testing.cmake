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

# Under Wine, Windows' ANSI code page follows the Unix locale. Every Windows test runs on an
# English system (code page 1252) in the build tree's prefix; callmonitor_also_on_chinese_windows
# runs one once more on a Chinese system (936), in a prefix of its own. Each test binary checks
# that it got the code page it was meant for (tests/win/support/CodePageCheck.cpp).
set(CALLMONITOR_ENGLISH_WINDOWS "LC_ALL=en_US.UTF-8;CALLMONITOR_CODE_PAGE=1252")
set(CALLMONITOR_CHINESE_WINDOWS "LC_ALL=zh_CN.UTF-8;CALLMONITOR_CODE_PAGE=936")

# Natively every case becomes a ctest test; on Windows each binary is one ctest test
# run under Wine (the emulator), which keeps the number of Wine process starts low.
function(callmonitor_add_gtest target)
  if(WIN32)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/win/support/CodePageCheck.cpp)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine ${ARGN}
                                              ENVIRONMENT "${CALLMONITOR_ENGLISH_WINDOWS}")
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  endif()
endfunction()

# The same Windows test once more on a Chinese system: the prefix wineprefix-zh, the fixtures
# wine_zh and boxsim_zh in place of wine and boxsim, the other properties as they are.
function(callmonitor_also_on_chinese_windows target)
  get_test_property(${target} FIXTURES_REQUIRED fixtures)
  list(TRANSFORM fixtures APPEND _zh)
  add_test(NAME ${target}_zh COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wineprefix-zh
                                     $<TARGET_FILE:${target}> --gtest_brief=1)
  set_tests_properties(${target}_zh PROPERTIES FIXTURES_REQUIRED "${fixtures}"
                                               ENVIRONMENT "${CALLMONITOR_CHINESE_WINDOWS}" LABELS chinese)
  foreach(property RUN_SERIAL TIMEOUT)
    get_test_property(${target} ${property} value)
    if(value)
      set_tests_properties(${target}_zh PROPERTIES ${property} ${value})
    endif()
  endforeach()
endfunction()
