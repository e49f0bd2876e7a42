# The layers as the build enforces them: a probe that includes across a layer
# in the wrong direction fails to compile, and names the header it could not
# find. One probe that keeps to the rules compiles, so that the failures are
# the layers' and not the probes'.
function(tarvel_layer_probe name layer)
  add_library(layer_probe_${name} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/layers/${name}.cpp)
  target_link_libraries(layer_probe_${name} PRIVATE ${layer})
  add_test(NAME layers_${name}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layer_probe_${name})
  set_tests_properties(layers_${name} PROPERTIES TIMEOUT 120 RESOURCE_LOCK build_tree LABELS sources ${ARGN})
endfunction()

tarvel_layer_probe(link_includes_receiver tarvel_link
  PASS_REGULAR_EXPRESSION "receiver/encoders.h: No such file")
tarvel_layer_probe(core_includes_link tarvel_core
  PASS_REGULAR_EXPRESSION "link/clock_update.h: No such file")
tarvel_layer_probe(panel_includes_qt tarvel_panel
  PASS_REGULAR_EXPRESSION "QString: No such file")
tarvel_layer_probe(link_includes_core tarvel_link)
tarvel_layer_probe(link_includes_os tarvel_link
  PASS_REGULAR_EXPRESSION "os/linux_system_clock.h: No such file")
tarvel_layer_probe(os_includes_qt tarvel_os
  PASS_REGULAR_EXPRESSION "QString: No such file")
tarvel_layer_probe(os_includes_feeds tarvel_os
  PASS_REGULAR_EXPRESSION "feeds/chrony_sock_feed.h: No such file")
tarvel_layer_probe(timing_includes_feeds tarvel_timing
  PASS_REGULAR_EXPRESSION "feeds/feed_table.h: No such file")
tarvel_layer_probe(feeds_includes_qt tarvel_feeds
  PASS_REGULAR_EXPRESSION "QObject: No such file")
tarvel_layer_probe(devices_includes_widgets tarvel_devices
  PASS_REGULAR_EXPRESSION "QWidget: No such file")
tarvel_layer_probe(devices_includes_gui tarvel_devices
  PASS_REGULAR_EXPRESSION "gui/main_window.h: No such file")
tarvel_layer_probe(gui_includes_charts tarvel_gui
  PASS_REGULAR_EXPRESSION "QChart: No such file")
tarvel_layer_probe(gui_includes_program tarvel_gui
  PASS_REGULAR_EXPRESSION "program/program.h: No such file")
tarvel_layer_probe(program_includes_below tarvel_program)
