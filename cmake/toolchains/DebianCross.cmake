# What the Debian cross toolchains share; the per-CPU files set TARN_CROSS_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR and TARN_CROSS_QEMU first.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${TARN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARN_CROSS_TRIPLET}-g++)

# Headers and libraries of the target come from Debian's multiarch directories
# (/usr/include/TRIPLET, /usr/lib/TRIPLET), which the cross compiler searches by itself; CMake
# packages and pkg-config files are looked up there too, programs on the build machine.
set(CMAKE_LIBRARY_ARCHITECTURE ${TARN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH /usr/${TARN_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TARN_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Target programs run under qemu-user; no binfmt registration is needed. They load from the
# root, where the multiarch libc (libc6:ARCH, which the libraries above bring) has its loader
# beside the libraries: the cross sysroot's older loader would meet the multiarch libc, and a
# mismatched pair hangs in fork.
find_program(TARN_CROSS_QEMU_PATH ${TARN_CROSS_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARN_CROSS_QEMU_PATH})
