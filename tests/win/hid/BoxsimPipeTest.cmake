# boxsim's pipe ends on its I/O loop, in this process.
if(WIN32)
  add_executable(BoxsimPipeTest BoxsimPipeTest.cpp)
  target_link_libraries(BoxsimPipeTest PRIVATE boxsim_emulator callmonitor_warnings GTest::gmock_main)
  callmonitor_add_gtest(BoxsimPipeTest)
endif()
