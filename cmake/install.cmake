# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place, for any prefix: the two programs, and for a desktop
# the menu entry, the AppStream file, the icons, the manuals, the shell completion and the
# package's documents. The Debian packages are made of the same files by debian/rules
# (scripts/package.sh). The programs read nothing from their install or build folder, so any
# prefix works.
include(GNUInstallDirs)

set(MIRA_DESKTOP_ID org.miranekuto.miranekuto)
set(MIRA_DIST ${PROJECT_SOURCE_DIR}/dist)
# The copyright and the changelog are the Debian package's, one file each for every install.
option(MIRA_INSTALL_DOCS "Install the copyright and the changelog under share/doc (dh installs its own)" ON)
find_program(MIRA_GZIP gzip REQUIRED)

# Manuals and the changelog go compressed, as Debian wants them: best compression, no name or
# time stamp, so the files are the same at every build.
set(MIRA_COMPRESSED)
foreach(source dist/man/miranekuto-render.1 dist/man/miranekuto.1 dist/man/ja/miranekuto-render.1
       dist/man/ja/miranekuto.1 debian/changelog)
  string(REPLACE "debian/" "dist/" out ${source})
  set(out ${CMAKE_BINARY_DIR}/${out}.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist/man/ja
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${MIRA_GZIP} ${PROJECT_SOURCE_DIR}/${source} ${out}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND MIRA_COMPRESSED ${out})
endforeach()
add_custom_target(mira_compressed_docs ALL DEPENDS ${MIRA_COMPRESSED})

# The AppStream file gives the project's web address and the screenshots in dist/screenshots/ only
# when the project has an address (project(HOMEPAGE_URL), or MIRA_HOMEPAGE_URL), and the
# screenshots as that host serves the source tree (or from MIRA_SCREENSHOT_URL): an address of
# our own making would be a guess. Without one the file lists neither.
set(MIRA_HOMEPAGE_URL "${PROJECT_HOMEPAGE_URL}" CACHE STRING "The project's web address, for the AppStream file")
set(MIRA_SCREENSHOT_URL "" CACHE STRING "Where dist/screenshots/ is served (default: below MIRA_HOMEPAGE_URL)")
set(MIRA_METAINFO_LINKS "")
if(MIRA_HOMEPAGE_URL)
  set(shots "${MIRA_SCREENSHOT_URL}")
  if(NOT shots)
    set(shots "${MIRA_HOMEPAGE_URL}/dist/screenshots")
  endif()
  string(CONCAT MIRA_METAINFO_LINKS
    "  <url type=\"homepage\">${MIRA_HOMEPAGE_URL}</url>\n"
    "  <screenshots>\n"
    "    <screenshot type=\"default\">\n"
    "      <caption>The window: a text and its picture</caption>\n"
    "      <image>${shots}/window.png</image>\n"
    "    </screenshot>\n"
    "    <screenshot>\n"
    "      <caption>The same tool as a web page in a browser</caption>\n"
    "      <image>${shots}/page-desktop.png</image>\n"
    "    </screenshot>\n"
    "    <screenshot>\n"
    "      <caption>The web page on a phone</caption>\n"
    "      <image>${shots}/page-phone.png</image>\n"
    "    </screenshot>\n"
    "  </screenshots>\n")
endif()
configure_file(${MIRA_DIST}/${MIRA_DESKTOP_ID}.metainfo.xml.in ${CMAKE_BINARY_DIR}/dist/${MIRA_DESKTOP_ID}.metainfo.xml @ONLY)

install(TARGETS miranekuto-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/dist/man/miranekuto-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/dist/man/ja/miranekuto-render.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
install(FILES ${MIRA_DIST}/bash-completion/miranekuto-render
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

if(TARGET miranekuto)
  install(TARGETS miranekuto RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_BINARY_DIR}/dist/man/miranekuto.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/dist/man/ja/miranekuto.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1)
  install(FILES ${MIRA_DIST}/${MIRA_DESKTOP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_BINARY_DIR}/dist/${MIRA_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${MIRA_DIST}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# The script's own fonts, where the fonts of the system are found: the two faces as TrueType,
# as bitmap-only OpenType and as PCF for X (among the misc fonts, whose fonts.dir the system
# makes), and the rule that lets Debian's fontconfig use the OTB faces, to be linked into
# conf.d. The BDF files (for pbmtext) and the WOFF2 files (for web pages) are taken by their
# path, and lie outside the fonts folder, where fontconfig would index them as second copies.
# MIRA_FONT_DIR is where the font files are taken from: the committed ones, or those a build
# made again from assets/glyphs.txt (the Debian package's, which checks they are the same).
set(MIRA_FONT_DIR ${PROJECT_SOURCE_DIR}/assets/font CACHE PATH "The folder of the font files to install")
set(MIRA_FONT_STEMS Miranekuto Miranekuto-Narrow)
list(TRANSFORM MIRA_FONT_STEMS PREPEND ${MIRA_FONT_DIR}/)
foreach(kind ttf otb pcf bdf woff2)
  list(TRANSFORM MIRA_FONT_STEMS APPEND .${kind} OUTPUT_VARIABLE MIRA_FONT_${kind})
endforeach()
install(FILES ${MIRA_FONT_ttf} DESTINATION ${CMAKE_INSTALL_DATADIR}/fonts/truetype/miranekuto)
install(FILES ${MIRA_FONT_otb} DESTINATION ${CMAKE_INSTALL_DATADIR}/fonts/opentype/miranekuto)
install(FILES ${MIRA_FONT_pcf} DESTINATION ${CMAKE_INSTALL_DATADIR}/fonts/X11/misc)
install(FILES ${MIRA_DIST}/fontconfig/69-miranekuto-bitmaps.conf DESTINATION ${CMAKE_INSTALL_DATADIR}/fontconfig/conf.avail)
install(FILES ${MIRA_FONT_bdf} ${MIRA_FONT_woff2} DESTINATION ${CMAKE_INSTALL_DATADIR}/miranekuto/fonts)

if(MIRA_INSTALL_DOCS)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The web page, one file to open from the disk or to put on any web host, and
# beside it what installs it as an app and keeps it offline when it is served.
if(MIRA_WEB_PAGE)
  get_filename_component(MIRA_WEB_DIR ${MIRA_WEB_PAGE} DIRECTORY)
  install(FILES ${MIRA_WEB_PAGE} ${MIRA_WEB_DIR}/manifest.webmanifest ${MIRA_WEB_DIR}/service-worker.js
                ${MIRA_WEB_DIR}/icon-192.png ${MIRA_WEB_DIR}/icon-512.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/miranekuto/web)
endif()

if(MIRA_BUILD_TESTS)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME icons_current COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make_icons.py --check)
  endif()
endif()
