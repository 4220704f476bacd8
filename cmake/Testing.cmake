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

# Natively every case becomes a ctest test; on Windows each binary is one ctest test
# run under Wine (the emulator), which keeps the number of Wine process starts low.
function(callmonitor_add_gtest target)
  if(WIN32)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine ${ARGN})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  endif()
endfunction()
