# The 32-bit x86 build on a Debian amd64 machine with the i386 architecture added
# (scripts/install-deps-i386): Debian's i686 compilers (crossbuild-essential-i386, the ones
# dpkg-buildpackage -ai386 uses too) and the i386 libraries of Debian's multiarch tree. The
# machine runs the result natively, so this is not cross-compiling: tests, test discovery and
# try_run execute the built programs directly.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_CROSSCOMPILING FALSE)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)

# Libraries and CMake package files come from the i386 tree; the amd64 tree is never searched,
# so that a missing i386 package fails at configure time and not at link time.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig")
