# The Debian packages of an installation (cmake/Install.cmake), one for each install component:
# `cpack` or the package target in the build directory. Depends is computed by dpkg-shlibdeps from
# what the installed binaries need, so that apt brings in GTK+ 2, pugixml and Boost.Locale.
#   kestrin       "libraries": component, common library, their catalogs; Multi-Arch: same, so
#                 that the i386 and amd64 packages install side by side
#   kestrin-host  "host": the stand-in host, its manual page and catalogs
#   kestrin-dev   "dev": header, pkg-config and CMake package files; Multi-Arch: same
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME kestrin)
set(CPACK_DEBIAN_PACKAGE_SOURCE kestrin)
set(CPACK_PACKAGE_CONTACT "Kestrin developers <dev@kestrin.invalid>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# CPack takes dpkg's architecture of this machine, which the 32-bit build (cmake/i386-toolchain.cmake)
# shares with amd64; its packages are i386 ones.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^i.86$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()

set(CPACK_DEBIAN_LIBRARIES_PACKAGE_NAME kestrin)
set(CPACK_DEBIAN_LIBRARIES_PACKAGE_SECTION libs)
string(CONCAT CPACK_DEBIAN_LIBRARIES_DESCRIPTION
  "keyboard test component for Linux diagnostics\n"
  "libkestrin.so is loaded by a diagnostics host, which drives it with XML\n"
  "commands: it identifies the attached keyboard, lists its tests and runs them\n"
  "(LED test, key press test), asking the user through the host.")

set(CPACK_DEBIAN_HOST_PACKAGE_NAME kestrin-host)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_HOST_DEPENDS libraries)
string(CONCAT CPACK_DEBIAN_HOST_DESCRIPTION
  "stand-in diagnostics host for the Kestrin keyboard test\n"
  "kestrin-host loads the Kestrin keyboard test component and drives it from the\n"
  "command line: it identifies the keyboard, prints the test catalog and runs\n"
  "the tests, asking the person at the keyboard on the terminal.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME kestrin-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEV_DEPENDS libraries)
string(CONCAT CPACK_DEBIAN_DEV_DESCRIPTION
  "development files for the Kestrin keyboard test component\n"
  "The C header of the component's entry points, its pkg-config file and its\n"
  "CMake package, for building a diagnostics host that loads the component.")

# CPack writes no Multi-Arch field: cmake/MultiArchSame.cmake adds it once the packages are built.
set(CPACK_KESTRIN_MULTIARCH_SAME kestrin kestrin-dev)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/MultiArchSame.cmake)

# Every package carries the licence and the history, in its own /usr/share/doc directory. The
# changelog is compressed without name or time, so that the i386 and amd64 copies are the same
# file, as dpkg requires of a file that both Multi-Arch: same packages hold.
set(KESTRIN_CHANGELOG ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_command(
  OUTPUT ${KESTRIN_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${KESTRIN_CHANGELOG}
  COMMAND ${GZIP_EXECUTABLE} -9nf ${KESTRIN_CHANGELOG}
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "Compressing the package changelog"
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${KESTRIN_CHANGELOG}.gz)
set(KESTRIN_PACKAGED_COMPONENTS libraries host dev)
foreach(component IN LISTS KESTRIN_PACKAGED_COMPONENTS)
  string(TOUPPER ${component} COMPONENT)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${KESTRIN_CHANGELOG}.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${COMPONENT}_PACKAGE_NAME}
          COMPONENT ${component})
endforeach()
include(CPack)
