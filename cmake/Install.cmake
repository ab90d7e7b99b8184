# What an installation holds, in three parts that the Debian packages follow
# (debian/*.install): "libraries", the component and its common library side by side in
# their private library directory (libkestrin.so finds libquilcommon.so beside itself through its
# RUNPATH $ORIGIN) with the component's message catalogs (po/); "host", the host in the program
# directory (it finds the component from there, host/CMakeLists.txt), its manual page and its
# catalogs (po/host/); "dev", what a host developer compiles against. Nothing of tests/ is
# installed.
install(TARGETS kestrin quilcommon LIBRARY DESTINATION ${KESTRIN_INSTALL_PRIVATE_LIBDIR} COMPONENT libraries)
install(TARGETS kestrin-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host)

# The manual page is made from the host's own --help and --version by help2man, with the
# sections --help has no place for (man/kestrin-host.h2m), so that page and help never differ.
# Manual pages are installed compressed, as Debian's policy has them; -n keeps the name and time
# of the source out of the archive so that the same page always gives the same file.
find_program(HELP2MAN_EXECUTABLE help2man REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(KESTRIN_MAN_PAGE ${CMAKE_BINARY_DIR}/man/kestrin-host.1)
add_custom_command(
  OUTPUT ${KESTRIN_MAN_PAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  # A sanitized host must not fail the page for what it leaves allocated at exit.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 LANGUAGE= LC_ALL=C
          ${HELP2MAN_EXECUTABLE} --no-info --section=1 --source=kestrin --manual="User Commands"
          --include=${CMAKE_SOURCE_DIR}/man/kestrin-host.h2m --output=${KESTRIN_MAN_PAGE} $<TARGET_FILE:kestrin-host>
  COMMAND ${GZIP_EXECUTABLE} -9nf ${KESTRIN_MAN_PAGE}
  DEPENDS kestrin-host kestrin ${CMAKE_SOURCE_DIR}/man/kestrin-host.h2m
  COMMENT "Making the manual page kestrin-host.1 from --help"
  VERBATIM)
# The interface's page, kestrin(3), is written by hand (man/kestrin.3) for host developers.
set(KESTRIN_INTERFACE_PAGE ${CMAKE_BINARY_DIR}/man/kestrin.3)
add_custom_command(
  OUTPUT ${KESTRIN_INTERFACE_PAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/man/kestrin.3 ${KESTRIN_INTERFACE_PAGE}
  COMMAND ${GZIP_EXECUTABLE} -9nf ${KESTRIN_INTERFACE_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/man/kestrin.3
  COMMENT "Compressing the manual page kestrin.3"
  VERBATIM)
add_custom_target(man_pages ALL DEPENDS ${KESTRIN_MAN_PAGE}.gz ${KESTRIN_INTERFACE_PAGE}.gz)
install(FILES ${KESTRIN_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT host)
install(FILES ${KESTRIN_INTERFACE_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev)
# The XML reference goes with the development files.
install(FILES ${CMAKE_SOURCE_DIR}/doc/commands.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kestrin-dev COMPONENT dev)

# The header, pkg-config and CMake package files for hosts, which name the component in the
# libraries' private directory.
set(KESTRIN_LIBDIR ${KESTRIN_INSTALL_PRIVATE_LIBDIR})
include(${CMAKE_CURRENT_LIST_DIR}/Kit.cmake)
