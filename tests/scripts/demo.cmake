# scripts/run.sh starts the demonstration's Tarvel so that it can never set
# the clock: a probe in its place reports what it was allowed and given.
add_executable(tarvel-demo-probe scripts/demo_probe.cpp)
add_dependencies(tarvel-demo-probe tarvel-clocksim)
add_test(NAME demo_never_sets_the_clock
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_demo.sh
          ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR} $<TARGET_FILE:tarvel-demo-probe>)
set_tests_properties(demo_never_sets_the_clock PROPERTIES TIMEOUT 60)
