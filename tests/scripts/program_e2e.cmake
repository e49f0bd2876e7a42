# Tarvel as a whole against tarvel-clocksim, without the right to set the clock.
add_executable(program_check program/program_check.cpp)
target_link_libraries(program_check PRIVATE tarvel_test_support Qt6::Test)
add_dependencies(program_check tarvel-clocksim)
add_test(NAME program_end_to_end
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/without_sys_time.sh $<TARGET_FILE:program_check>)
set_tests_properties(program_end_to_end PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
