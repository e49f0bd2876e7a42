# Tarvel as a service: what systemd hears on its notify socket.
add_executable(service_notify_check program/service_notify_check.cpp)
target_link_libraries(service_notify_check PRIVATE tarvel_test_support)
gtest_discover_tests(service_notify_check DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)

# The whole program as a service and a command: systemd's notify socket and
# the journal's priorities, --list-ports, and the network served through
# two private chronyds. Each case runs without the right to set the clock,
# and so does every Tarvel it starts.
add_executable(service_check program/service_check.cpp)
target_link_libraries(service_check PRIVATE tarvel_test_support)
add_dependencies(service_check tarvel tarvel-clocksim)
set_target_properties(service_check PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/without_sys_time.sh)
gtest_discover_tests(service_check DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 180)

# "Serial ports…" in the real program: a device given to a ComN, stored and
# opened. Without the right to set the clock.
add_executable(serial_ports_check program/serial_ports_check.cpp)
target_link_libraries(serial_ports_check PRIVATE tarvel_test_support)
set_target_properties(serial_ports_check PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/without_sys_time.sh)
gtest_discover_tests(serial_ports_check DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
