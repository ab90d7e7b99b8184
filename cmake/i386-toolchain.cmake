# The 32-bit x86 build on a Debian amd64 machine with the i386 architecture added
# (scripts/install-deps-i386): the multilib compilers with -m32, and the i386 libraries of
# Debian's multiarch tree. The machine runs the result natively, so this is not cross-compiling:
# tests, test discovery and try_run execute the built programs directly.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CROSSCOMPILING FALSE)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

foreach(language C CXX)
  set(CMAKE_${language}_FLAGS_INIT "-m32")
endforeach()
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-m32")
endforeach()

# Libraries and CMake package files come from the i386 tree (the compiler's implicit
# directories give CMAKE_LIBRARY_ARCHITECTURE); the amd64 tree is never searched, so that a
# missing i386 package fails at configure time and not at link time.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
