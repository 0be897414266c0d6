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
install(FILES "${CMAKE_SOURCE_DIR}/packaging/quorvane.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# What Debian asks of every package beside the program: the copyright file, the changelog (CHANGELOG
# is written in Debian's changelog format for this) and the manual page, both compressed as Debian
# does it (gzip -9n: no name and no time stamp inside, so two builds give the same bytes).
set(quorvane_doc "${CMAKE_INSTALL_DATADIR}/doc/quorvane")
set(quorvane_gz "${CMAKE_BINARY_DIR}/packaging/changelog.gz" "${CMAKE_BINARY_DIR}/packaging/quorvane.1.gz")
add_custom_command(OUTPUT ${quorvane_gz}
  COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" gzip "${CMAKE_SOURCE_DIR}/CHANGELOG" "${CMAKE_BINARY_DIR}/packaging/changelog.gz"
  COMMAND sh -c "gzip -9n -c \"$1\" >\"$2\"" gzip "${quorvane_linux}/quorvane.1" "${CMAKE_BINARY_DIR}/packaging/quorvane.1.gz"
  DEPENDS "${CMAKE_SOURCE_DIR}/CHANGELOG" "${quorvane_linux}/quorvane.1"
  VERBATIM)
add_custom_target(quorvane_package_docs ALL DEPENDS ${quorvane_gz})
install(FILES "${quorvane_linux}/copyright" "${CMAKE_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${quorvane_doc}")
install(FILES "${CMAKE_BINARY_DIR}/packaging/quorvane.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")

set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Quorvane")
# Whoever answers for the package in the company: a release sets its real address with
# -DQUORVANE_MAINTAINER=... The default is of a valid form on a reserved domain (example.com), so
# that no mail meant for it reaches a stranger.
set(QUORVANE_MAINTAINER "Quorvane <quorvane@example.com>" CACHE STRING "The Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${QUORVANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FCP percentages per NCM and UF, and the UFs' adhesion to FCP")
# The extended description, as dpkg and apt show it below the summary (cpack puts the summary first).
set(CPACK_PACKAGE_DESCRIPTION "A desktop tool, in Brazilian Portuguese, for the tax back office of a retail
company. It keeps in the company's MySQL or MariaDB database the FCP
percentage (the surcharge of the state poverty-fighting fund) of every NCM in
each of the 27 UFs, and whether each UF has adhered to FCP. Products are found
by code, NCM or the beginning of their description; percentages are typed into
a grid and saved as each cell is left, and a second window flips a UF's
adhesion with one click.

The connection to the database is read from /etc/quorvane/Admin.ini.")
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
