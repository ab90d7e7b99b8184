# The layers of the component, each a target linked only to the layers below it:
# quilcommon (common/) <- kestrin_framework (framework/) <- kestrin_keyboard (keyboard/, with
# keyboard/tests/) <- kestrin_component (component/); the host (host/) stands apart and knows
# only the public header.
#
# A layer's headers are found only through its include root: a directory of the build tree that
# holds one link, named like the layer's folder, to that folder. A target sees the roots of the
# layers it links, so `#include "framework/Device.h"` works from keyboard/ and
# `#include "component/TestComponent.h"` fails to compile there.
set(KESTRIN_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include-roots)

function(kestrin_include_root target folder)
  set(root ${KESTRIN_INCLUDE_ROOTS}/${folder})
  file(MAKE_DIRECTORY ${root})
  file(REMOVE ${root}/${folder})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# A layer of the component: its objects, compiled once, go into every library and executable
# that links kestrin_objects (component/CMakeLists.txt); only the host interface is exported.
function(kestrin_layer target folder)
  add_library(${target} OBJECT ${ARGN})
  kestrin_include_root(${target} ${folder})
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
endfunction()
