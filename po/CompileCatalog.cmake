# kestrin_compile_catalog(<po> <mo> <outputs>): compiles the message catalog <po>, checked
# (headers, format strings), into <mo> and appends <mo> to the list variable <outputs>.
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

function(kestrin_compile_catalog po mo outputs)
  get_filename_component(directory ${mo} DIRECTORY)
  file(RELATIVE_PATH shown ${CMAKE_BINARY_DIR} ${mo})
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${directory}
    COMMAND ${MSGFMT_EXECUTABLE} --check -o ${mo} ${po}
    DEPENDS ${po}
    COMMENT "Compiling message catalog ${shown}"
    VERBATIM)
  set(${outputs} ${${outputs}} ${mo} PARENT_SCOPE)
endfunction()
