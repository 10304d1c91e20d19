# 64-bit ARM with Debian's cross compiler and multiarch libraries (libicu-dev:arm64 and the
# rest); programs built for the target run under qemu-user, so ctest runs the suite here.
set(TARN_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TARN_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/DebianCross.cmake)
