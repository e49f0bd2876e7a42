# cmake --install puts the program, its icon and its desktop entry in place.
add_test(NAME install_layout COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install_layout PROPERTIES TIMEOUT 60)
# The README's install lines, run as they stand (with a build folder of their
# own and a temporary prefix instead of sudo): a Release build without the
# tests, which must print no warning, and a complete installation. With the
# compiler cache warm it takes seconds, cold a few minutes.
add_test(NAME readme_install
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_readme_install.sh
          ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/readme-install)
set_tests_properties(readme_install PROPERTIES TIMEOUT 900 LABELS sources)
# The man pages: mandoc -Tlint and man --warnings find nothing, and every
# option is described.
add_test(NAME man_pages
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_man_pages.sh ${CMAKE_SOURCE_DIR} $<TARGET_FILE:tarvel>
          $<TARGET_FILE:tarvel-clocksim>)
set_tests_properties(man_pages PROPERTIES TIMEOUT 60)
# The Debian package (scripts/package.sh): its fields, contents and lintian;
# in CI also installed, run, upgraded and purged. A Release build of its own
# with Debian's hardening flags: seconds with the compiler cache warm, a few
# minutes cold.
add_test(NAME debian_package
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_package.sh ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package)
set_tests_properties(debian_package PROPERTIES TIMEOUT 900 LABELS sources)
