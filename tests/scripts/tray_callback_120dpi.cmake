# The tray callbacks again at 120 dots per inch, 12 twips a pixel: the left
# button's release must restore the window at any display scale.
add_test(NAME tray_callback_qtest_120dpi COMMAND tray_callback_qtest)
set_tests_properties(tray_callback_qtest_120dpi PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_FONT_DPI=120;QT_ENABLE_HIGHDPI_SCALING=0;TARVEL_EXPECT_DPI=120"
  TIMEOUT 120)
