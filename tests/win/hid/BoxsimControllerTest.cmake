# The HID layer with its Windows adapter against emulated boxes: what the program itself
# does with a box, with nothing mocked.
if(WIN32)
  add_executable(BoxsimControllerTest BoxsimControllerTest.cpp)
  target_link_libraries(BoxsimControllerTest PRIVATE boxsim_emulator callmonitor_win32 callmonitor_winsupport
    callmonitor_warnings
    GTest::gmock_main)
  callmonitor_add_gtest(BoxsimControllerTest)
  set_tests_properties(BoxsimControllerTest PROPERTIES FIXTURES_REQUIRED "wine;boxsim" TIMEOUT 180)
endif()
