# Tarvel as a whole against tarvel-clocksim, without the right to set the
# clock. Each check runs on its own, so that one failing does not hide the
# others and none depends on what another left behind.
#
# Some checks here start Tarvel on its default settings, where Com1 is
# /dev/ttyS0: these run through without_serial_devices.sh, which keeps them
# off this machine's serial devices.
set(TARVEL_AWAY_FROM_DEVICES ${CMAKE_CURRENT_SOURCE_DIR}/scripts/without_serial_devices.sh
    ${CMAKE_SOURCE_DIR}/scripts/without_sys_time.sh)
add_test(NAME checks_kept_off_serial_devices
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_without_serial_devices.sh
          ${CMAKE_CURRENT_SOURCE_DIR}/scripts/without_serial_devices.sh)
set_tests_properties(checks_kept_off_serial_devices PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77 LABELS sources)
add_executable(program_check program/program_check.cpp)
target_link_libraries(program_check PRIVATE tarvel_test_support Qt6::Test)
add_dependencies(program_check tarvel-clocksim)
foreach(check IN ITEMS time_arrives_send_and_send_times_go_out a_second_start_brings_every_setting_back
                      a_double_click_on_the_time_shows_its_quality a_damaged_settings_file_is_told_at_start
                      a_folder_as_the_settings_file_is_one_box)
  add_test(NAME program_${check}
    COMMAND ${TARVEL_AWAY_FROM_DEVICES} $<TARGET_FILE:program_check> ${check})
  set_tests_properties(program_${check} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120
    # A function name that matches nothing makes Qt Test fail, not pass.
    PASS_REGULAR_EXPRESSION "Totals: 3 passed, 0 failed")
endforeach()

# The program from its command line: --headless with no display, --config,
# the stop signals, one Tarvel per settings file, --help and --version. Each
# case runs without the right to set the clock, and so does every Tarvel it
# starts.
add_executable(command_line_check program/command_line_check.cpp)
target_link_libraries(command_line_check PRIVATE tarvel_test_support GTest::gtest_main)
add_dependencies(command_line_check tarvel tarvel-clocksim)
set_target_properties(command_line_check PROPERTIES CROSSCOMPILING_EMULATOR "${TARVEL_AWAY_FROM_DEVICES}")
gtest_discover_tests(command_line_check DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 120)

# A second start with a window on the same settings brings the running
# window back and ends.
add_executable(instance_check program/instance_check.cpp)
target_link_libraries(instance_check PRIVATE tarvel_test_support Qt6::Test)
add_dependencies(instance_check tarvel tarvel-clocksim)
add_test(NAME program_second_start_hands_over
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/without_sys_time.sh $<TARGET_FILE:instance_check>)
set_tests_properties(program_second_start_hands_over PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  TIMEOUT 120 PASS_REGULAR_EXPRESSION "Totals: 3 passed, 0 failed")

# The lock that keeps a second Tarvel off a settings file, and the stop
# signals, in one process.
add_executable(instance_lock_check program/instance_lock_check.cpp program/stop_signals_check.cpp)
target_link_libraries(instance_lock_check PRIVATE tarvel_test_support GTest::gtest_main)
gtest_discover_tests(instance_lock_check DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)
