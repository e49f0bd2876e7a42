# The pictures under assets/ are exactly what tools/make_pictures draws.
add_test(NAME build_make_pictures
  COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target tarvel-make-pictures)
set_tests_properties(build_make_pictures PROPERTIES FIXTURES_SETUP make_pictures TIMEOUT 300 RESOURCE_LOCK build_tree)
add_test(NAME pictures_match_their_generator
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_pictures.sh
          $<TARGET_FILE:tarvel-make-pictures> ${CMAKE_SOURCE_DIR}/assets)
set_tests_properties(pictures_match_their_generator PROPERTIES FIXTURES_REQUIRED make_pictures TIMEOUT 60)
# The sample streams and what each must give are exactly what their
# generator writes.
add_test(NAME streams_match_their_generator
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check_streams.sh ${CMAKE_CURRENT_SOURCE_DIR}/data)
set_tests_properties(streams_match_their_generator PROPERTIES TIMEOUT 60)
