# The adapter without any emulated box: library loading, Wine's own HID interface, the
# watch window and the main-thread hand-off. A decoy hid.dll sits beside the test program
# and in its working directory, where a search-path load would pick it up.
if(WIN32)
  set(hid_adapter_dir ${CMAKE_CURRENT_BINARY_DIR}/adapter)

  add_library(planted_hid SHARED PlantedHid.cpp)
  set_target_properties(planted_hid PROPERTIES OUTPUT_NAME hid PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${hid_adapter_dir})

  add_executable(HidAdapterTest HidAdapterTest.cpp)
  set_target_properties(HidAdapterTest PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${hid_adapter_dir})
  target_link_libraries(HidAdapterTest PRIVATE callmonitor_win32 callmonitor_winsupport callmonitor_warnings
    GTest::gmock_main)
  add_dependencies(HidAdapterTest planted_hid)
  callmonitor_add_gtest(HidAdapterTest)
  set_tests_properties(HidAdapterTest PROPERTIES WORKING_DIRECTORY ${hid_adapter_dir} TIMEOUT 120)
endif()
