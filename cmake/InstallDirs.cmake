# The install directories of GNUInstallDirs, with the library directory Debian's.
# Debian's multiarch directory (lib/x86_64-linux-gnu) under any prefix, unless a libdir was
# asked for: the loader, pkg-config and CMake all look there, under /usr and /usr/local alike,
# and libraries of several architectures can be installed side by side.
if(CMAKE_LIBRARY_ARCHITECTURE AND CMAKE_INSTALL_LIBDIR STREQUAL "lib")
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
