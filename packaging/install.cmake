# What `cmake --install` puts where, and the Debian package cpack makes of it.
#   <libdir>/textbook/      the program, its web module and its Access helper, side by side
#   <bindir>/textbook       a link to the program, the command on PATH
#   <datadir>/textbook/sample/   the sample course: db.mdb and html/
#   <datadir>/applications, metainfo, icons/hicolor   the desktop's entries
set(TEXTBOOK_APP_ID "ru.textbook.Textbook" CACHE STRING "The desktop entry's and AppStream's id")
set(TEXTBOOK_HOMEPAGE "https://textbook.example.org" CACHE STRING "The project's web page, for AppStream")
set(TEXTBOOK_MAINTAINER "Textbook developers <textbook@example.org>" CACHE STRING "The package's maintainer")

set(PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/textbook)
set(PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)
install(TARGETS textbook RUNTIME DESTINATION ${PROGRAM_DIR})
install(TARGETS textbookweb LIBRARY DESTINATION ${PROGRAM_DIR})
install(TARGETS textbook-access RUNTIME DESTINATION ${PROGRAM_DIR})

# The command: a relative link, so the tree can move as a whole (a package
# root, another prefix). The program finds its folder through the link.
file(RELATIVE_PATH PROGRAM_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR}/textbook/textbook)
file(MAKE_DIRECTORY ${PACKAGING_DIR}/bin)
file(CREATE_LINK ${PROGRAM_FROM_BIN} ${PACKAGING_DIR}/bin/textbook SYMBOLIC)
install(FILES ${PACKAGING_DIR}/bin/textbook DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${SAMPLE_DIR}/db.mdb DESTINATION ${CMAKE_INSTALL_DATADIR}/textbook/sample)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/sample/html DESTINATION ${CMAKE_INSTALL_DATADIR}/textbook/sample)

# The desktop entry, the AppStream metainfo, and the icon at the hicolor
# theme's sizes, drawn from its SVG like the program's own pictures.
configure_file(${CMAKE_CURRENT_LIST_DIR}/textbook.desktop.in ${PACKAGING_DIR}/${TEXTBOOK_APP_ID}.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/textbook.metainfo.xml.in ${PACKAGING_DIR}/${TEXTBOOK_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PACKAGING_DIR}/${TEXTBOOK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PACKAGING_DIR}/${TEXTBOOK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(APP_SVG ${CMAKE_SOURCE_DIR}/resources/icons/textbook.svg)
set(APP_ICONS)
foreach(size 16 24 32 48 64 128 256)
  set(folder ${PACKAGING_DIR}/hicolor/${size})
  add_custom_command(
    OUTPUT ${folder}/textbook.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND rendericons ${folder} ${size} ${APP_SVG}
    DEPENDS rendericons ${APP_SVG}
    COMMENT "Drawing the desktop icon at ${size} pixels")
  list(APPEND APP_ICONS ${folder}/textbook.png)
  install(FILES ${folder}/textbook.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TEXTBOOK_APP_ID}.png)
endforeach()
install(FILES ${APP_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${TEXTBOOK_APP_ID}.svg)

# The licence, the release notes and the manual page, where Debian keeps them.
find_program(GZIP gzip REQUIRED)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${PACKAGING_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${PACKAGING_DIR}/changelog.gz
  COMMAND ${GZIP} -9nc ${PACKAGING_DIR}/changelog > ${PACKAGING_DIR}/changelog.gz
  DEPENDS ${PACKAGING_DIR}/changelog)
add_custom_command(
  OUTPUT ${PACKAGING_DIR}/textbook.1.gz
  COMMAND ${GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/textbook.1 > ${PACKAGING_DIR}/textbook.1.gz
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/textbook.1)
add_custom_target(desktopfiles ALL DEPENDS ${APP_ICONS} ${PACKAGING_DIR}/changelog.gz ${PACKAGING_DIR}/textbook.1.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PACKAGING_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PACKAGING_DIR}/textbook.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME textbook)
set(CPACK_PACKAGE_CONTACT "${TEXTBOOK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "electronic textbook for one course")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_CURRENT_LIST_DIR}/description.txt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TEXTBOOK_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The libraries the program links, as dpkg-shlibdeps finds them (the web
# engine's helper process comes with them); beside them what Qt loads by
# name: the SQLite driver, the X11 platform and its own Russian texts, and
# the libraries that read courses of other programs (data/packagelibraries.h),
# the formula engines the pages load (KaTeX with its fonts, MathJax) and Qt's
# speech library, which reading aloud loads with the web module.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, qt6-translations-l10n, libzip4, libchm1, libjs-katex, fonts-katex, libjs-mathjax, libqt6texttospeech6")
# Courses on a PostgreSQL server: Qt's driver, which brings libpq. Reading
# aloud: Qt's speech-dispatcher plugin and a synthesizer with Russian.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql, qt6-speech-speechd-plugin, speech-dispatcher-espeak-ng")
include(CPack)
