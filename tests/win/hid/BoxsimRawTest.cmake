# boxsim seen through the raw Windows API: the emulated devices must look real to SetupAPI,
# CreateFileA, HID.dll and overlapped reads. The stand-in HID.dll is installed into the
# build tree's prefix once per run, by the boxsim fixture, which other tests may require.
if(WIN32)
  add_test(NAME boxsim_install COMMAND boxsim install)
  set_tests_properties(boxsim_install PROPERTIES FIXTURES_SETUP boxsim FIXTURES_REQUIRED wine)
  add_test(NAME boxsim_install_zh
           COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wineprefix-zh $<TARGET_FILE:boxsim> install)
  set_tests_properties(boxsim_install_zh PROPERTIES FIXTURES_SETUP boxsim_zh FIXTURES_REQUIRED wine_zh
                                                    ENVIRONMENT "${CALLMONITOR_CHINESE_WINDOWS}" LABELS zh)

  add_executable(BoxsimRawTest BoxsimRawTest.cpp)
  target_compile_definitions(BoxsimRawTest PRIVATE BOXSIM_EXE="$<TARGET_FILE:boxsim>")
  target_link_libraries(BoxsimRawTest PRIVATE boxsim_emulator callmonitor_winsupport callmonitor_warnings GTest::gmock_main)
  callmonitor_add_gtest(BoxsimRawTest)
  set_tests_properties(BoxsimRawTest PROPERTIES FIXTURES_REQUIRED "wine;boxsim" TIMEOUT 180)
endif()
