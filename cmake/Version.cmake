# The program's version is project(VERSION) in the top CMakeLists.txt and nowhere else: the .deb,
# the Windows version resource, the zip and the MSI all take it from there. A release also tells
# what it brought in CHANGELOG, whose newest entry must name this version, so that a version
# raised without its note (or a note without its version) stops the build here and not at a
# lintian run or an installer.
file(STRINGS "${CMAKE_SOURCE_DIR}/CHANGELOG" quorvane_changelog_head LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/CHANGELOG")
if(NOT quorvane_changelog_head MATCHES "^quorvane \\(([^)]+)\\) ")
  message(FATAL_ERROR "CHANGELOG: the first line is not \"quorvane (VERSION) ...\": ${quorvane_changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG's newest entry is ${CMAKE_MATCH_1}, the project's version ${PROJECT_VERSION}: "
    "give the release its entry in CHANGELOG (or the entry its version in CMakeLists.txt)")
endif()
