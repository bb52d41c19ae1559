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

if(MIRA_INSTALL_DOCS)
  install(FILES ${PROJECT_SOURCE_DIR}/debian/copyright ${CMAKE_BINARY_DIR}/dist/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(MIRA_BUILD_TESTS)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME icons_current COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/make_icons.py --check)
  endif()
endif()
