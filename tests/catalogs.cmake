# Compiles every fixtures/locale/<lang>/LC_MESSAGES/<domain>.po into
# ${CMAKE_CURRENT_BINARY_DIR}/locale/<lang>/LC_MESSAGES/<domain>.mo (KESTRIN_TEST_LOCALEDIR).
include(${CMAKE_SOURCE_DIR}/po/CompileCatalog.cmake)

set(_catalog_source_root ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/locale)
file(GLOB _catalog_sources CONFIGURE_DEPENDS ${_catalog_source_root}/*/LC_MESSAGES/*.po)

set(_catalog_outputs)
foreach(_po IN LISTS _catalog_sources)
  file(RELATIVE_PATH _relative ${_catalog_source_root} ${_po})
  string(REGEX REPLACE "\\.po$" ".mo" _relative_mo ${_relative})
  kestrin_compile_catalog(${_po} ${CMAKE_CURRENT_BINARY_DIR}/locale/${_relative_mo} _catalog_outputs)
endforeach()

add_custom_target(test_catalogs ALL DEPENDS ${_catalog_outputs})

# The test executables are defined after this file is included: attach the catalogs to them
# once the directory is complete, so that building a single test target compiles them too.
# Tests of the texts the product ships find its catalogs, po/<lang>.po, built into
# KESTRIN_SHIPPED_LOCALEDIR (the locale directory beside the common library).
file(GLOB _shipped_catalogs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
function(_kestrin_attach_test_catalogs)
  foreach(_target unit_tests gui_unit_tests integration_tests gui_integration_tests)
    if(TARGET ${_target})
      add_dependencies(${_target} test_catalogs message_catalogs)
      target_compile_definitions(${_target} PRIVATE
        KESTRIN_SHIPPED_CATALOG_SOURCES="${CMAKE_SOURCE_DIR}/po"
        KESTRIN_SHIPPED_LOCALEDIR="${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/locale")
      # A test per shipped language is listed when the executable is linked: a new catalog
      # links it again.
      set_property(TARGET ${_target} APPEND PROPERTY LINK_DEPENDS ${_shipped_catalogs})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL _kestrin_attach_test_catalogs)
