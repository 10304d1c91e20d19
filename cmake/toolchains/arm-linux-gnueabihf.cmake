# 32-bit ARM (armv7, hard float) with Debian's cross compiler and multiarch libraries
# (libicu-dev:armhf and the rest), a 32-bit time_t like older devices; programs built for the
# target run under qemu-user, so ctest runs the suite here.
set(TARN_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(TARN_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
