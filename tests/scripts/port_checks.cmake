# The serial port of the real program, headless: what stands for its lock
# file, a flood on the line, a device that appears after the start. Each case
# runs without the right to set the clock, and so does every Tarvel it
# starts.
add_executable(port_check program/port_check.cpp)
target_link_libraries(port_check PRIVATE tarvel_test_support GTest::gtest_main)
add_dependencies(port_check tarvel)
set_target_properties(port_check PROPERTIES
  CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/without_sys_time.sh)
gtest_discover_tests(port_check DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# The same late device with the window.
add_executable(late_device_check program/late_device_check.cpp)
target_link_libraries(late_device_check PRIVATE tarvel_test_support Qt6::Test)
add_test(NAME program_late_device_opens_with_the_window
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/without_sys_time.sh $<TARGET_FILE:late_device_check>)
set_tests_properties(program_late_device_opens_with_the_window PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  TIMEOUT 120 PASS_REGULAR_EXPRESSION "Totals: 3 passed, 0 failed")
