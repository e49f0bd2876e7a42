# Tarvel as a whole against tarvel-clocksim, without the right to set the
# clock. Each check runs on its own, so that one failing does not hide the
# others and none depends on what another left behind.
add_executable(program_check program/program_check.cpp)
target_link_libraries(program_check PRIVATE tarvel_test_support Qt6::Test)
add_dependencies(program_check tarvel-clocksim)
foreach(check IN ITEMS time_arrives_send_and_send_times_go_out a_second_start_brings_every_setting_back
                      a_double_click_on_the_time_shows_its_quality a_damaged_settings_file_is_told_at_start)
  add_test(NAME program_${check}
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/without_sys_time.sh $<TARGET_FILE:program_check> ${check})
  set_tests_properties(program_${check} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120
    # A function name that matches nothing makes Qt Test fail, not pass.
    PASS_REGULAR_EXPRESSION "Totals: 3 passed, 0 failed")
endforeach()
