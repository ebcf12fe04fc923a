# Installing and packaging: the two programs (installed by app/), the demo settings, the demo
# launcher, a desktop entry and its icon, the manual pages and the copyright file; and a Debian
# package of all of it made by CPack:
#   cmake -S . -B build -DGIRDLEMARK_BENCH=OFF && make -C build -j8 && (cd build && cpack)
include(GNUInstallDirs)

set(GM_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# The demo settings: para.txt, the port file, the planning export and the point folder, copied
# by girdlemark-demo into the user's own folder at the first start.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/girdlemark/demo)
install(PROGRAMS ${GM_PACKAGING_DIR}/girdlemark-demo DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${GM_PACKAGING_DIR}/girdlemark.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${GM_PACKAGING_DIR}/girdlemark.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual pages of the programs built, compressed as Debian keeps them (gzip -n: no name or
# time stamp in the file, so every build makes the same bytes); plain where gzip is missing.
find_program(GM_GZIP gzip)
set(GM_MAN_PAGES girdlemark.1 girdlemark-path.1 girdlemark-console.1)
foreach(program girdlemark-bridge girdlemark-shop)
  if(TARGET ${program})
    list(APPEND GM_MAN_PAGES ${program}.1)
  endif()
endforeach()
set(GM_MAN_FILES)
foreach(page ${GM_MAN_PAGES})
  if(GM_GZIP)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
      COMMAND ${GM_GZIP} -n -9 -c ${GM_PACKAGING_DIR}/${page} > ${out}
      DEPENDS ${GM_PACKAGING_DIR}/${page}
      COMMENT "Compressing the manual page ${page}")
  else()
    set(out ${GM_PACKAGING_DIR}/${page})
  endif()
  list(APPEND GM_MAN_FILES ${out})
endforeach()
add_custom_target(gm_man_pages ALL DEPENDS ${GM_MAN_FILES})
install(FILES ${GM_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The copyright file in the Debian machine-readable format.
install(FILES ${GM_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/girdlemark)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME girdlemark)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "girdlemark")
set(CPACK_PACKAGE_CONTACT "girdlemark maintainers <girdlemark@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Operator panel of a laser girdle-marking station")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "The panel imports the sawing line exported by the planning program, turns\n"
  "it into a closed polar path and marks it around the stone; it jogs the\n"
  "spindle, height and focus axes, switches laser, vacuum, lights and camera\n"
  "view, parks and homes. It drives a simulated station unless told to use a\n"
  "parallel port; girdlemark-demo starts it with the demo settings.\n"
  "girdlemark-path is the marking-data pipeline without the panel.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://localhost/girdlemark")
# The panel's faces (Liberation Sans Narrow is part of fonts-liberation before its 2.x releases,
# a package of its own after), and the libraries the programs link against (Qt 6, the C++
# runtime) found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-liberation, fonts-liberation-sans-narrow | fonts-liberation (<< 1:2)")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(CPack)
