# The Debian 12 package of the Linux program (cpack -G DEB, as scripts/package-deb runs it).
#
# The program reads "Admin.ini" beside its executable, and the executable's path is its real path:
# the package puts the program in /usr/lib/quorvane, with /usr/bin/quorvane pointing at it, and
# /usr/lib/quorvane/Admin.ini pointing at /etc/quorvane/Admin.ini, a configuration file of the
# package that an upgrade leaves as the administrator wrote it.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)
# Not the multiarch library folder: a program of its own, as Debian keeps them, in /usr/lib/quorvane.
set(quorvane_libexec "lib/quorvane")
set(quorvane_linux "${CMAKE_SOURCE_DIR}/packaging/linux")

install(TARGETS quorvane RUNTIME DESTINATION "${quorvane_libexec}")
install(FILES "${quorvane_linux}/Admin.ini" DESTINATION /etc/quorvane)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging")
file(CREATE_LINK ../lib/quorvane/quorvane "${CMAKE_BINARY_DIR}/packaging/quorvane" SYMBOLIC)
file(CREATE_LINK /etc/quorvane/Admin.ini "${CMAKE_BINARY_DIR}/packaging/Admin.ini" SYMBOLIC)
install(FILES "${CMAKE_BINARY_DIR}/packaging/quorvane" DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${CMAKE_BINARY_DIR}/packaging/Admin.ini" DESTINATION "${quorvane_libexec}")
install(FILES "${quorvane_linux}/quorvane.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${quorvane_linux}/quorvane.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION "1.0.0")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane <quorvane@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FCP percentages per NCM and UF, and the UFs' adhesion to FCP")
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Qt's X11 platform plugin comes with libqt6gui6, which the library dependencies bring; fonts
# metric-compatible with Arial stand in for the Windows ones.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${quorvane_linux}/conffiles")
include(CPack)
