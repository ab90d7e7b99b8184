# The Debian package of an installation (cmake/Install.cmake): `cpack` or the package target
# in the build directory. Depends is computed by dpkg-shlibdeps from what the installed binaries
# need, so that apt brings in GTK+ 2, pugixml and Boost.Locale with the package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrin)
set(CPACK_PACKAGE_CONTACT "Kestrin developers <dev@kestrin.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keyboard test component for Linux diagnostics")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "libkestrin.so is loaded by a diagnostics host, which drives it with XML\n"
  "commands: it identifies the attached keyboard, lists its tests and runs them\n"
  "(LED test, key press test), asking the user through the host.\n"
  "kestrin-host is a stand-in host for running it by hand or from scripts.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# CPack takes dpkg's architecture of this machine, which the 32-bit build (cmake/i386-toolchain.cmake)
# shares with amd64; its package is an i386 one.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
include(CPack)
