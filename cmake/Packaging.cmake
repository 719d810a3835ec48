# What `cmake --install` puts where, and the Debian package CPack makes of it (`make deb`).
include(GNUInstallDirs)
# Installing (and packaging) takes what is built and builds nothing itself: `make install-tools`
# and `make deb` build first, and a package made while tests run must not rebuild the tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

install(TARGETS vexa vexa-saver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the Debian changelog are installed compressed, as Debian policy wants them;
# gzip -n keeps the bytes independent of the build time.
set(VEXA_MAN_PAGES vexa.1 vexa-saver.6)
set(VEXA_COMPRESSED)
foreach(page ${VEXA_MAN_PAGES})
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/man/${page} > ${out}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/man/${page} VERBATIM)
  list(APPEND VEXA_COMPRESSED ${out})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/package/changelog > ${changelog}
  DEPENDS ${CMAKE_SOURCE_DIR}/docs/package/changelog VERBATIM)
add_custom_target(vexa_docs ALL DEPENDS ${VEXA_COMPRESSED} ${changelog})

install(FILES ${CMAKE_SOURCE_DIR}/scripts/completion/vexa.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vexa)
install(FILES ${CMAKE_SOURCE_DIR}/docs/package/copyright ${changelog}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexa)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vexa developers <maintainers@users.noreply.c-seed-62217779.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "runtime and tools for Vexa screen savers")
set(CPACK_PACKAGE_DESCRIPTION "A Vexa screen saver is one executable: the runtime with a saver file
appended (pictures with transition effects, text pages, wave and MIDI
sounds, frame animations and small scripts). This package brings the
runtime (vexa-saver), the screen lock's guard and password check, and the
tools to build, inspect, extract, convert, play, render and install savers
for the desktop's screen saver hosts.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg, xscreensaver | xsecurelock | mate-screensaver")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES TRUE)
# Only the folders the package owns: /usr and its standard parents are the base system's.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
