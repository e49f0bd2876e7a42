# Every C++ file keeps to .clang-format.
add_test(NAME source_format COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_format.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(source_format PROPERTIES TIMEOUT 120 LABELS sources)
