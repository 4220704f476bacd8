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
  if(CALLMONITOR_TESTS_32)
    # Both stand-ins: the 64-bit one for the 64-bit test programs, and the 32-bit one, which the
    # 32-bit boxsim puts into the prefix's 32-bit system directory, for the 32-bit monitor.
    set(wine_32 ${CALLMONITOR_RUN_32BIT} ${CMAKE_SOURCE_DIR}/scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wineprefix-32)
    add_test(NAME boxsim_install_32 COMMAND ${wine_32} $<TARGET_FILE:boxsim> install)
    add_test(NAME boxsim32_install_32 COMMAND ${wine_32} ${CALLMONITOR_32BIT_BUILD}/tools/boxsim/boxsim.exe install)
    set_tests_properties(boxsim_install_32 boxsim32_install_32 PROPERTIES FIXTURES_SETUP boxsim_32
      FIXTURES_REQUIRED wine_32 ENVIRONMENT "${CALLMONITOR_32BIT_PROGRAMS}" LABELS 32)
  endif()

  add_executable(BoxsimRawTest BoxsimRawTest.cpp)
  target_compile_definitions(BoxsimRawTest PRIVATE BOXSIM_EXE="$<TARGET_FILE:boxsim>")
  target_link_libraries(BoxsimRawTest PRIVATE boxsim_emulator callmonitor_winsupport callmonitor_warnings GTest::gmock_main)
  callmonitor_add_gtest(BoxsimRawTest)
  set_tests_properties(BoxsimRawTest PROPERTIES FIXTURES_REQUIRED "wine;boxsim" TIMEOUT 180)
endif()
