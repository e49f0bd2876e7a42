# The tray icon for real: on Xvfb with a private session bus, where a small
# status notifier watcher of our own stands for the desktop's notification
# area. The run also keeps a screenshot of the window in artifacts/window.png.
find_package(Qt6 REQUIRED COMPONENTS DBus Test)

add_executable(tarvel-status-notifier-watcher EXCLUDE_FROM_ALL tray_xvfb/status_notifier_watcher.cpp)
target_link_libraries(tarvel-status-notifier-watcher PRIVATE Qt6::Core Qt6::DBus)

add_executable(tray_session_check tray_xvfb/tray_session_check.cpp)
target_link_libraries(tray_session_check PRIVATE tarvel_test_support Qt6::Test Qt6::DBus)
add_dependencies(tray_session_check tarvel-status-notifier-watcher)

add_test(NAME tray_session_xvfb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tray_xvfb/run_tray_session.sh
          $<TARGET_FILE:tarvel-status-notifier-watcher> $<TARGET_FILE:tray_session_check>
          ${CMAKE_BINARY_DIR}/artifacts)
set_tests_properties(tray_session_xvfb PROPERTIES TIMEOUT 120)

# The same display and bus with no notification area: HIDE keeps the window.
add_executable(no_tray_check tray_xvfb/no_tray_check.cpp)
target_link_libraries(no_tray_check PRIVATE tarvel_test_support Qt6::Test)
add_test(NAME no_tray_xvfb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tray_xvfb/run_tray_session.sh - $<TARGET_FILE:no_tray_check>
          ${CMAKE_BINARY_DIR}/artifacts)
set_tests_properties(no_tray_xvfb PROPERTIES TIMEOUT 120)

# A panel that comes up only after the load, as at login: the icon docks then
# and HIDE hides. Once with a status notifier watcher (D-Bus), once with an
# X11 system tray.
add_executable(tarvel-xembed-tray EXCLUDE_FROM_ALL tray_xvfb/xembed_tray.cpp)
target_link_libraries(tarvel-xembed-tray PRIVATE PkgConfig::XCB)

add_executable(late_tray_check tray_xvfb/late_tray_check.cpp)
target_link_libraries(late_tray_check PRIVATE tarvel_test_support Qt6::Test Qt6::DBus)
add_dependencies(late_tray_check tarvel-status-notifier-watcher tarvel-xembed-tray)
foreach(kind IN ITEMS status-notifier xembed)
  if(kind STREQUAL "xembed")
    set(panel $<TARGET_FILE:tarvel-xembed-tray>)
  else()
    set(panel $<TARGET_FILE:tarvel-status-notifier-watcher>)
  endif()
  add_test(NAME late_tray_${kind}_xvfb
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tray_xvfb/run_tray_session.sh - $<TARGET_FILE:late_tray_check>
            ${CMAKE_BINARY_DIR}/artifacts)
  set_tests_properties(late_tray_${kind}_xvfb PROPERTIES TIMEOUT 120
    ENVIRONMENT "TARVEL_LATE_PANEL=${panel};TARVEL_LATE_PANEL_KIND=${kind}")
endforeach()

# The real program on that display, ended by SIGTERM and SIGINT: status 0 and
# the icon gone. Each Tarvel runs without the right to set the clock.
add_executable(stop_signal_tray_check tray_xvfb/stop_signal_tray_check.cpp)
target_link_libraries(stop_signal_tray_check PRIVATE tarvel_test_support Qt6::Test Qt6::DBus)
add_dependencies(stop_signal_tray_check tarvel tarvel-clocksim tarvel-status-notifier-watcher)
add_test(NAME stop_signal_tray_xvfb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tray_xvfb/run_tray_session.sh
          $<TARGET_FILE:tarvel-status-notifier-watcher> $<TARGET_FILE:stop_signal_tray_check>
          ${CMAKE_BINARY_DIR}/artifacts)
set_tests_properties(stop_signal_tray_xvfb PROPERTIES TIMEOUT 120)

# A window moved by the user, hidden and brought back from the icon, under a
# real window manager (openbox): it stands where the user left it.
add_executable(window_manager_check tray_xvfb/window_manager_check.cpp)
target_link_libraries(window_manager_check PRIVATE tarvel_test_support Qt6::Test Qt6::DBus PkgConfig::XCB)
add_dependencies(window_manager_check tarvel-status-notifier-watcher)
add_test(NAME window_manager_xvfb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tray_xvfb/run_tray_session.sh
          $<TARGET_FILE:tarvel-status-notifier-watcher> $<TARGET_FILE:window_manager_check>
          ${CMAKE_BINARY_DIR}/artifacts)
set_tests_properties(window_manager_xvfb PROPERTIES TIMEOUT 120 ENVIRONMENT "TARVEL_WINDOW_MANAGER=openbox")

# The real program as the first and only client of an X server that resets
# when its last client leaves, as a bare X server does: Tarvel's check of the
# display keeps its connection until Qt has made its own.
add_executable(first_client_check tray_xvfb/first_client_check.cpp)
target_link_libraries(first_client_check PRIVATE tarvel_test_support Qt6::Test Qt6::DBus)
add_dependencies(first_client_check tarvel tarvel-clocksim tarvel-status-notifier-watcher)
add_test(NAME first_client_xvfb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tray_xvfb/run_tray_session.sh
          $<TARGET_FILE:tarvel-status-notifier-watcher> $<TARGET_FILE:first_client_check>
          ${CMAKE_BINARY_DIR}/artifacts)
set_tests_properties(first_client_xvfb PROPERTIES TIMEOUT 120
  ENVIRONMENT "TARVEL_X_AUDIT_LOG=${CMAKE_BINARY_DIR}/artifacts/x_server_clients.log")
