# What an installation holds: the component and its common library side by side in the library
# directory (libkestrin.so finds libquilcommon.so beside itself through its RUNPATH $ORIGIN), the
# host in the program directory (it finds the component from there, host/CMakeLists.txt) and the
# host's manual page. The message catalogs are installed with po/; nothing of tests/ is installed.
install(TARGETS kestrin quilcommon LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS kestrin-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages are installed compressed, as Debian's policy has them; -n keeps the name and time
# of the source out of the archive so that the same page always gives the same file.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(KESTRIN_MAN_PAGE ${CMAKE_BINARY_DIR}/man/kestrin-host.1)
configure_file(${CMAKE_SOURCE_DIR}/man/kestrin-host.1 ${CMAKE_BINARY_DIR}/man/source/kestrin-host.1 @ONLY)
add_custom_command(
  OUTPUT ${KESTRIN_MAN_PAGE}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/man/source/kestrin-host.1 ${KESTRIN_MAN_PAGE}
  COMMAND ${GZIP_EXECUTABLE} -9nf ${KESTRIN_MAN_PAGE}
  DEPENDS ${CMAKE_BINARY_DIR}/man/source/kestrin-host.1
  COMMENT "Compressing the manual page kestrin-host.1"
  VERBATIM)
add_custom_target(man_pages ALL DEPENDS ${KESTRIN_MAN_PAGE}.gz)
install(FILES ${KESTRIN_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
