# SPDX-License-Identifier: MIT
# The Debian package: `cpack -G DEB` in the build folder. dpkg-shlibdeps works
# out the Qt 6 runtime packages from what the program links.
include(GNUInstallDirs)

# Debian needs a maintainer with a mail address for the package and its
# changelog; the project publishes none, so a packager sets their own.
set(KELVORNE_MAINTAINER "Kelvorne Player Tracker developers <maintainers@kelvorne.invalid>"
    CACHE STRING "The Debian package's maintainer, as \"Name <address>\"")

# The licence and the changelog, where Debian looks for them. The project is
# its own Debian source, so the package is native: its version has no Debian
# revision and its changelog is changelog.gz.
set(kelvorne_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/kelvorne-tracker)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE kelvorne_license)
# In a machine-readable copyright file the licence text is indented by one
# space and an empty line is written as a lone ".".
string(REGEX REPLACE "\n+$" "" kelvorne_license "${kelvorne_license}")
string(REPLACE "\n\n" "\n.\n" kelvorne_license "${kelvorne_license}")
string(REPLACE "\n" "\n " kelvorne_license "${kelvorne_license}")
string(REGEX REPLACE "^MIT License\n \\.\n " "" kelvorne_license "${kelvorne_license}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${PROJECT_BINARY_DIR}/debian/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)

# Debian keeps the changelog and the manual pages compressed with gzip -9n,
# which leaves out the file's name and time, so each build gives the same bytes.
find_program(GZIP gzip REQUIRED)
set(kelvorne_compressed)
foreach(source IN ITEMS
        ${PROJECT_BINARY_DIR}/debian/changelog
        ${PROJECT_SOURCE_DIR}/app/kelvorne-tracker.1
        ${PROJECT_SOURCE_DIR}/app/kelvorne-tracker-launcher.1)
    get_filename_component(name ${source} NAME)
    set(target ${PROJECT_BINARY_DIR}/debian/${name}.gz)
    add_custom_command(OUTPUT ${target}
        COMMAND ${GZIP} -9nc ${source} > ${target}
        DEPENDS ${source}
        VERBATIM)
    list(APPEND kelvorne_compressed ${target})
endforeach()
add_custom_target(compressed-docs ALL DEPENDS ${kelvorne_compressed})

install(FILES ${PROJECT_BINARY_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.gz
    DESTINATION ${kelvorne_docdir})
install(FILES ${PROJECT_BINARY_DIR}/debian/kelvorne-tracker.1.gz
              ${PROJECT_BINARY_DIR}/debian/kelvorne-tracker-launcher.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME kelvorne-tracker)
set(CPACK_PACKAGE_VENDOR "Kelvorne Player Tracker")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keep a list of players with their e-mail and aliases")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop program for people who meet the same players online under
many handles. It keeps a list of players, each with a name, an e-mail address
and any number of aliases, and finds a player by any of them, whatever the
letter case.

The list is a plain comma-separated text file. Started from the desktop menu,
the program keeps it in a folder of its own in the user's data folder.")
set(CPACK_PACKAGE_CONTACT "${KELVORNE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window is laid out for Liberation Sans; with another face its captions
# and help texts do not fit their places.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation2)
# Qt's Wayland platform plugin is a package of its own; without it the window
# goes through XWayland in a Wayland session, and QT_QPA_PLATFORM=wayland
# cannot start at all.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
# Programs are stripped as Debian's own packages are, without the compiler's
# notes.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/strip.cmake)

include(CPack)
