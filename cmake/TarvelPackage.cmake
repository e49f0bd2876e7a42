# The man pages, the package's documents, and the Debian package that CPack
# makes from the install rules (scripts/package.sh: cpack -G DEB).

# Man pages, compressed as Debian wants them (man reads both).
set(tarvel_man_pages tarvel.1 tarvel-clocksim.1)
set(tarvel_man_gz)
foreach(page IN LISTS tarvel_man_pages)
  set(gz ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/${page} > ${gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/${page}
    COMMENT "Compressing the man page ${page}")
  list(APPEND tarvel_man_gz ${gz})
endforeach()
add_custom_target(tarvel_man_pages ALL DEPENDS ${tarvel_man_gz})
install(FILES ${tarvel_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# What Debian wants beside every package, and the example for the service.
set(tarvel_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${tarvel_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${tarvel_changelog_gz}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
add_custom_target(tarvel_changelog ALL DEPENDS ${tarvel_changelog_gz})
install(FILES ${tarvel_changelog_gz} packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvel)
install(FILES packaging/Tarvel.ini DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarvel/examples)
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tarvel)

set(TARVEL_PACKAGE_MAINTAINER "Tarvel developers <tarvel@example.org>" CACHE STRING
    "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${TARVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# tarvel_<version>_<arch>.deb
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel of a GPS master clock on a serial port")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tarvel shows the time a GPS master clock sends over a serial port, sets the
PC's clock from it or hands it to the time service (chrony, ntpd) as a
reference clock, configures the GPS receiver inside the clock and programs
its relay unit. It runs with a window and a tray icon on a desktop, or as
the system service tarvel.service without one.
.
The package makes the groups tarvel-time and tarvel-clock; it grants no
right to set the clock and enables no service.")
# The libraries from the programs themselves; addgroup for the groups.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chrony")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_SOURCE_DIR}/packaging/postinst;${CMAKE_SOURCE_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Stripped as dh_strip does: the symbols, and the compiler's notes too.
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/packaging/strip_notes.cmake)
include(CPack)
