# What a host developer builds against. The component is a plug-in that a host loads with dlopen,
# not a library it links: the kit gives the header include/kestrin/kestrin.h and the path of the
# installed component, through a pkg-config file (pkg-config --cflags kestrin, and the variable
# "component") and a CMake package (find_package(Kestrin): the header-only target Kestrin::kestrin,
# which defines KESTRIN_COMPONENT_PATH, and the variable Kestrin_COMPONENT).
#
# KESTRIN_LIBDIR is where the component is installed, relative to the prefix; a layout that keeps
# the libraries in a directory of their own sets it before this file is read.
if(NOT DEFINED KESTRIN_LIBDIR)
  set(KESTRIN_LIBDIR ${CMAKE_INSTALL_LIBDIR})
endif()
if(IS_ABSOLUTE "${KESTRIN_LIBDIR}")
  file(RELATIVE_PATH KESTRIN_LIBDIR ${CMAKE_INSTALL_PREFIX} ${KESTRIN_LIBDIR})
endif()
set(KESTRIN_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(KESTRIN_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Kestrin)

install(FILES ${CMAKE_SOURCE_DIR}/include/kestrin/kestrin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kestrin COMPONENT dev)

# The pkg-config file names the prefix the tree is installed to (cmake --install --prefix
# included) as a plain path, written when it is installed; the rest is known now. It is written
# apart for each destination, as one tree may be installed to two places at once.
set(KESTRIN_INSTALLED_PREFIX "@KESTRIN_INSTALLED_PREFIX@")
configure_file(${CMAKE_SOURCE_DIR}/cmake/kit/kestrin.pc.in ${CMAKE_BINARY_DIR}/kit/kestrin.pc.in @ONLY)
install(CODE "
  cmake_path(SET KESTRIN_INSTALLED_PREFIX NORMALIZE \"\${CMAKE_INSTALL_PREFIX}\")
  string(REGEX REPLACE \"(.)/$\" \"\\\\1\" KESTRIN_INSTALLED_PREFIX \"\${KESTRIN_INSTALLED_PREFIX}\")
  string(MD5 destination \"\$ENV{DESTDIR}\${KESTRIN_INSTALLED_PREFIX}\")
  set(written \"${CMAKE_BINARY_DIR}/kit/\${destination}/kestrin.pc\")
  configure_file(\"${CMAKE_BINARY_DIR}/kit/kestrin.pc.in\" \"\${written}\" @ONLY)
  cmake_path(APPEND CMAKE_INSTALL_PREFIX \"${KESTRIN_PKGCONFIGDIR}\" OUTPUT_VARIABLE directory)
  file(INSTALL DESTINATION \"\${directory}\" TYPE FILE FILES \"\${written}\")
" COMPONENT dev)

# The CMake package finds the prefix from its own place, so an installed tree can be moved.
file(RELATIVE_PATH KESTRIN_PREFIX_FROM_CMAKEDIR /${KESTRIN_CMAKEDIR} /)
string(REGEX REPLACE "/$" "" KESTRIN_PREFIX_FROM_CMAKEDIR "${KESTRIN_PREFIX_FROM_CMAKEDIR}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/kit/KestrinConfig.cmake.in ${CMAKE_BINARY_DIR}/kit/KestrinConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/KestrinConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kit/KestrinConfig.cmake ${CMAKE_BINARY_DIR}/kit/KestrinConfigVersion.cmake
        DESTINATION ${KESTRIN_CMAKEDIR} COMPONENT dev)
