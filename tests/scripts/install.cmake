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
set_tests_properties(readme_install PROPERTIES TIMEOUT 900)
