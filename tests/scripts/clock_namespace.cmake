# The Linux system clock makes the real clock_settime call only here, in a
# process that cannot hold CAP_SYS_TIME, where the system refuses it. The
# test itself fails if it finds the capability.
add_test(NAME linux_system_clock_refused_without_cap_sys_time
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/without_sys_time.sh
          $<TARGET_FILE:tarvel_os_tests> --gtest_also_run_disabled_tests
          --gtest_filter=LinuxSystemClockWithoutCapability.DISABLED_EveryOperationIsRefusedWithAdvice)
set_tests_properties(linux_system_clock_refused_without_cap_sys_time PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 60
  # Exactly one test ran and passed: a filter that matches nothing fails.
  PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] 1 test\\."
  FAIL_REGULAR_EXPRESSION "FAILED")
