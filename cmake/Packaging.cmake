# The Debian package: `cpack -G DEB` in the build folder. dpkg-shlibdeps works
# out the Qt 6 runtime packages from what the program links.
set(CPACK_PACKAGE_NAME kelvorne-tracker)
set(CPACK_PACKAGE_VENDOR "Kelvorne Player Tracker")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Keep a list of players with their e-mail and aliases")
set(CPACK_PACKAGE_DESCRIPTION
    "A small desktop program for people who meet the same players online under many handles. \
It keeps a list of players, each with a name, an e-mail address and any number of aliases, \
and finds a player by any of them.")
set(CPACK_PACKAGE_CONTACT "Kelvorne Player Tracker maintainers <maintainers@kelvorne.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)

include(CPack)
