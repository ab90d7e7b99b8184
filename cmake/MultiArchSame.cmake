# Run by cpack once the packages are built (CPACK_POST_BUILD_SCRIPTS, cmake/Packaging.cmake):
# CPack has no Multi-Arch field, so each package named in CPACK_KESTRIN_MULTIARCH_SAME is
# unpacked, given "Multi-Arch: same" after its Architecture field, and built again by dpkg-deb,
# which checks the control file it is given.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb --field ${deb} Package
                  OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(NOT package IN_LIST CPACK_KESTRIN_MULTIARCH_SAME)
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REGEX REPLACE "(^|\n)(Architecture: [^\n]*\n)" "\\1\\2Multi-Arch: same\n" marked "${control}")
  if(marked STREQUAL control)
    message(FATAL_ERROR "${deb} has no Architecture field to add Multi-Arch to")
  endif()
  file(WRITE ${tree}/DEBIAN/control "${marked}")
  execute_process(COMMAND dpkg-deb --root-owner-group --build ${tree} ${deb} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
