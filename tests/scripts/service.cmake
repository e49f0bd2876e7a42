# Tarvel as a service: what systemd hears on its notify socket.
add_executable(service_notify_check program/service_notify_check.cpp)
target_link_libraries(service_notify_check PRIVATE tarvel_test_support)
gtest_discover_tests(service_notify_check DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 60)
