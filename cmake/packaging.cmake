# Installing and packaging: the two programs (installed by app/), the demo settings, the demo
# launcher, a desktop entry and its icon; and a Debian package of all of it made by CPack:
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
