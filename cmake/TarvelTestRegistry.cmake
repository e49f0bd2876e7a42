# tarvel_require_registered(<folder> <pattern>...): fails the configure when a
# file under <folder> that matches one of the glob patterns (absolute, searched
# in every subfolder) is a source of no target made in <folder>, its
# CMakeLists.txt and the scripts it includes. A test source that nothing
# builds would otherwise be left out without a word.
function(tarvel_require_registered folder)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${ARGN})
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  set(registered)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    if(NOT sources)
      continue()
    endif()
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      get_filename_component(absolute ${source} ABSOLUTE BASE_DIR ${source_dir})
      list(APPEND registered ${absolute})
    endforeach()
  endforeach()
  set(missing)
  foreach(file IN LISTS found)
    if(NOT file IN_LIST registered)
      file(RELATIVE_PATH name ${folder} ${file})
      list(APPEND missing ${name})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing "\n  " names)
    message(FATAL_ERROR "These test sources are built by nothing, so their tests would never run:\n  ${names}\n"
                        "Put each in a folder that ${folder}/CMakeLists.txt builds, or register it there "
                        "(or in a script under ${folder}/scripts/).")
  endif()
endfunction()
