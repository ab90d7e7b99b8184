# What an installation holds: the component and its common library side by side in the library
# directory (libkestrin.so finds libquilcommon.so beside itself through its RUNPATH $ORIGIN), the
# host in the program directory (it finds the component from there, host/CMakeLists.txt) and the
# host's manual page. The message catalogs are installed with po/; nothing of tests/ is installed.
install(TARGETS kestrin quilcommon LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS kestrin-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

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
add_custom_target(man_pages ALL DEPENDS ${KESTRIN_MAN_PAGE}.gz)
install(FILES ${KESTRIN_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The header, pkg-config and CMake package files for hosts.
include(${CMAKE_CURRENT_LIST_DIR}/Kit.cmake)
