# Builds one include probe of the layers (CMakeLists.txt beside this file): EXPECTED "refused"
# passes only when the compiler could not find HEADER, "allowed" only when the probe compiled.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# The compiler's words for a header it cannot find (gcc, then clang), naming HEADER itself: a
# header found whose own includes are missing is no refusal of HEADER.
string(REPLACE "." "\\." header "${HEADER}")
string(REGEX MATCH "error: ${header}: No such file or directory|'${header}' file not found" missing "${output}")
if(EXPECTED STREQUAL "allowed")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} does not compile where it should:\n${output}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} compiled where the layers refuse it:\n${output}")
elseif(NOT missing)
  message(FATAL_ERROR "the probe failed, but not for want of ${HEADER}:\n${output}")
endif()
