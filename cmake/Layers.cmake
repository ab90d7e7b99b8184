# The layers of the component, as cmake/layers.txt lists them: each a target linked only to the
# layer below it; the host stands apart and knows only the public header. Every layer compiles
# against the source tree itself, so that compiler messages and debug information name the
# source files; the build refuses an include that runs up the layers by running the include
# check (cmake/check-include-graph.sh) before any layer compiles, whenever a source changed.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/layers.txt KESTRIN_LAYER_TABLE REGEX "^[a-z]")
foreach(line IN LISTS KESTRIN_LAYER_TABLE)
  string(REGEX MATCHALL "[^ \t]+" fields "${line}")
  list(GET fields 0 folder)
  list(GET fields 1 rank)
  list(GET fields 2 target)
  set(KESTRIN_LAYER_${folder}_TARGET ${target})
  if(NOT rank STREQUAL "apart")
    set(KESTRIN_LAYER_AT_${rank} ${target})
    set(KESTRIN_LAYER_${folder}_RANK ${rank})
  endif()
  list(APPEND KESTRIN_LAYER_FOLDERS ${folder})
endforeach()

set(KESTRIN_LAYER_SOURCES)
foreach(folder IN LISTS KESTRIN_LAYER_FOLDERS)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(APPEND KESTRIN_LAYER_SOURCES ${sources})
endforeach()
set(KESTRIN_LAYERS_CHECKED ${CMAKE_BINARY_DIR}/layers.checked)
add_custom_command(
  OUTPUT ${KESTRIN_LAYERS_CHECKED}
  COMMAND ${CMAKE_SOURCE_DIR}/cmake/check-include-graph.sh ${CMAKE_SOURCE_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${KESTRIN_LAYERS_CHECKED}
  DEPENDS ${KESTRIN_LAYER_SOURCES} ${CMAKE_CURRENT_LIST_DIR}/layers.txt ${CMAKE_CURRENT_LIST_DIR}/check-include-graph.sh
  COMMENT "Checking that no include runs up the layers"
  VERBATIM)
add_custom_target(kestrin_layer_check DEPENDS ${KESTRIN_LAYERS_CHECKED})

# The target the table names for folder, checked against the one its CMakeLists makes.
function(kestrin_layer_target target folder)
  if(NOT KESTRIN_LAYER_${folder}_TARGET STREQUAL target)
    message(FATAL_ERROR "cmake/layers.txt names ${KESTRIN_LAYER_${folder}_TARGET} for ${folder}/, not ${target}")
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  add_dependencies(${target} kestrin_layer_check)
endfunction()

# A layer of the component above the common library: its objects, compiled once, go into every
# library and executable that links kestrin_objects (component/CMakeLists.txt); only the host
# interface is exported. It links the layer below it.
function(kestrin_layer folder)
  set(target ${KESTRIN_LAYER_${folder}_TARGET})
  add_library(${target} OBJECT ${ARGN})
  kestrin_layer_target(${target} ${folder})
  math(EXPR below "${KESTRIN_LAYER_${folder}_RANK} - 1")
  target_link_libraries(${target} PUBLIC ${KESTRIN_LAYER_AT_${below}})
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
endfunction()
