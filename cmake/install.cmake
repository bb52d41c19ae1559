# SPDX-License-Identifier: MIT
# What `cmake --install` puts in place, for any prefix: the two programs, and for a desktop
# the menu entry, the AppStream file, the icons, the manuals, the shell completion and the
# package's documents; then the Debian package that `cpack -G DEB` makes of the same files.
# The programs read nothing from their install or build folder, so any prefix works.
include(GNUInstallDirs)

set(MIRA_DESKTOP_ID org.miranekuto.miranekuto)
set(MIRA_DIST ${PROJECT_SOURCE_DIR}/dist)
find_program(MIRA_GZIP gzip REQUIRED)

# Manuals and the changelog go compressed, as Debian wants them: best compression, no name or
# time stamp, so the files are the same at every build.
set(MIRA_COMPRESSED)
foreach(source man/miranekuto-render.1 man/miranekuto.1 man/ja/miranekuto-render.1 man/ja/miranekuto.1 changelog)
  set(out ${CMAKE_BINARY_DIR}/dist/${source}.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist/man/ja
    COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" ${MIRA_GZIP} ${MIRA_DIST}/${source} ${out}
    DEPENDS ${MIRA_DIST}/${source}
    VERBATIM)
  list(APPEND MIRA_COMPRESSED ${out})
endforeach()
add_custom_target(mira_compressed_docs ALL DEPENDS ${MIRA_COMPRESSED})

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
  install(FILES ${MIRA_DIST}/${MIRA_DESKTOP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(DIRECTORY ${MIRA_DIST}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

# The script's own font, where the fonts of the system are found, once it is there; the glob
# is checked at every build, so a tree configured before the font existed picks it up.
file(GLOB MIRA_FONT CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/font/Miranekuto.ttf)
if(MIRA_FONT)
  install(FILES ${MIRA_FONT} DESTINATION ${CMAKE_INSTALL_DATADIR}/fonts/truetype/miranekuto)
endif()

install(FILES ${MIRA_DIST}/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The web page, one file to open from the disk or to put on any web host.
if(MIRA_WEB_PAGE)
  install(FILES ${MIRA_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/miranekuto/web)
endif()

if(MIRA_BUILD_TESTS)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME icons_current COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make_icons.py --check)
  endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME miranekuto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "ミラネクト文字の仲間たち")
set(CPACK_PACKAGE_CONTACT "Miranekuto developers <dev@miranekuto.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write text in the invented Miranekuto script")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Type or load Japanese text and the picture beside it follows at once: every\n"
    "letter, digit and special symbol becomes a 16 x 16 glyph of the Miranekuto\n"
    "script, every other character stays ordinary text. Glyphs and background are\n"
    "each painted with a colour or a tiled BMP picture, and the picture is saved as\n"
    "BMP. Reads UTF-8 and code page 932 (Shift JIS) text files. miranekuto-render\n"
    "gives the same picture without a window, as BMP or PNG.")
string(JOIN "" CPACK_DEBIAN_PACKAGE_DESCRIPTION ${CPACK_DEBIAN_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found at run time, not linked: the Mincho face and Qt's Japanese dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-mincho, qt6-translations-l10n")
# The pane's crisp bitmap face; without it the pane draws in the Mincho face.
# (Debian's policy lets no package depend on an X font package.)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xfonts-efont-unicode")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
