# What a host developer builds against: the header include/kestrin/kestrin.h, a pkg-config file
# (pkg-config --cflags --libs kestrin) and a CMake package (find_package(Kestrin), the imported
# target Kestrin::kestrin). Both files find the header and the component relative to where they
# are installed, so an installed tree can be moved (cmake --install --prefix, DESTDIR).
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

# The prefix as seen from each file's directory, "../.." for lib/pkgconfig.
foreach(kind PKGCONFIGDIR CMAKEDIR)
  file(RELATIVE_PATH KESTRIN_PREFIX_FROM_${kind} /${KESTRIN_${kind}} /)
  string(REGEX REPLACE "/$" "" KESTRIN_PREFIX_FROM_${kind} "${KESTRIN_PREFIX_FROM_${kind}}")
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/cmake/kit/kestrin.pc.in ${CMAKE_BINARY_DIR}/kit/kestrin.pc @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/cmake/kit/KestrinConfig.cmake.in ${CMAKE_BINARY_DIR}/kit/KestrinConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kit/KestrinConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kit/kestrin.pc DESTINATION ${KESTRIN_PKGCONFIGDIR} COMPONENT dev)
install(FILES ${CMAKE_BINARY_DIR}/kit/KestrinConfig.cmake ${CMAKE_BINARY_DIR}/kit/KestrinConfigVersion.cmake
        DESTINATION ${KESTRIN_CMAKEDIR} COMPONENT dev)
