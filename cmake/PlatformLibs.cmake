# The platform layer. By default the library carries its own stand-ins for what it uses of
# Android's libutils and liblog (base/platform/standin/); with TARN_WITH_PLATFORM_LIBS it is
# compiled against the real ones that Debian ships and links them. What Debian's host
# libraries lack (properties, the media status codes, VideoFrame, the 2D library, ABitReader)
# is our own in both builds (base/platform/). A build for a device takes the properties from
# libcutils instead; that is the platform tree's module (Android.bp), and CMake builds here test
# it with Debian's libcutils header (tests/device/).
#
# Defines the imported targets Tarn::android_utils and Tarn::android_log when Debian's
# libraries are there (the interposition test uses them beside the default build), and sets
# TARN_PLATFORM_LIBS (what the library links), TARN_GENERATED_INCLUDE_DIR (where
# base/TarnPlatformConfig.h is written), TARN_ANDROID_SOURCES, TARN_STANDIN_SOURCES and
# TARN_ANDROID_LIBS (each build's own share, for the check of Android.bp), and adds the build's
# platform sources to TARN_LIBRARY_SOURCES. With TARN_WITH_PLATFORM_LIBS it also finds libcutils'
# header (TARN_CUTILS_INCLUDE_DIR) for tests/device/.
set(TARN_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
set(TARN_PLATFORM_LIBS)
set(TARN_WITH_PLATFORM_LIBS_VALUE 0)
set(TARN_LOGGER_TAKES_MESSAGE_RECORD_VALUE 0)
set(TARN_VIDEOFRAME_HEADER "" CACHE STRING
    "The media framework's own VideoFrame header, as #include names it (<...> or \"...\"), to use instead of the library's; its directory goes on the include path (CMAKE_CXX_FLAGS)")

set(TARN_ANDROID_LIB_HINT /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
find_path(TARN_ANDROID_INCLUDE_DIR utils/Vector.h PATH_SUFFIXES android)
find_library(TARN_LIBUTILS utils PATHS ${TARN_ANDROID_LIB_HINT} NO_DEFAULT_PATH)
find_library(TARN_LIBLOG log PATHS ${TARN_ANDROID_LIB_HINT} NO_DEFAULT_PATH)
if(TARN_ANDROID_INCLUDE_DIR AND TARN_LIBUTILS AND TARN_LIBLOG)
  foreach(lib utils log)
    string(TOUPPER ${lib} upper)
    add_library(Tarn::android_${lib} UNKNOWN IMPORTED)
    set_target_properties(Tarn::android_${lib} PROPERTIES
      IMPORTED_LOCATION ${TARN_LIB${upper}}
      INTERFACE_INCLUDE_DIRECTORIES ${TARN_ANDROID_INCLUDE_DIR})
  endforeach()
elseif(TARN_WITH_PLATFORM_LIBS)
  message(FATAL_ERROR "TARN_WITH_PLATFORM_LIBS needs android-libutils-dev and android-liblog-dev")
endif()

# Each build's own sources and libraries; both sets are named, since the check of Android.bp
# (tests/android-bp/) compares it with the platform build from any build.
file(GLOB TARN_ANDROID_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/base/platform/android/*.cpp)
file(GLOB TARN_STANDIN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/base/platform/standin/*.cpp)
set(TARN_ANDROID_LIBS Tarn::android_utils Tarn::android_log)
if(TARN_WITH_PLATFORM_LIBS)
  set(TARN_WITH_PLATFORM_LIBS_VALUE 1)
  set(TARN_PLATFORM_LIBS ${TARN_ANDROID_LIBS})
  # Released liblog (Android 11 and later) hands a logger one record with the message in it;
  # Debian's has the record and the message apart.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_INCLUDES ${TARN_ANDROID_INCLUDE_DIR})
  check_cxx_source_compiles("#include <android/log.h>
int main() { __android_log_message record{}; return record.priority; }"
                            TARN_LIBLOG_HAS_MESSAGE_RECORD)
  unset(CMAKE_REQUIRED_INCLUDES)
  if(TARN_LIBLOG_HAS_MESSAGE_RECORD)
    set(TARN_LOGGER_TAKES_MESSAGE_RECORD_VALUE 1)
  endif()
  # libcutils' header, for the test of the device's property path (Debian ships the header,
  # not the functions).
  find_path(TARN_CUTILS_INCLUDE_DIR cutils/properties.h PATH_SUFFIXES android)
  if(NOT TARN_CUTILS_INCLUDE_DIR)
    message(FATAL_ERROR "TARN_WITH_PLATFORM_LIBS needs android-libcutils-dev too")
  endif()
  # Debian keeps them out of the loader's default path: programs find them by run path.
  set(CMAKE_INSTALL_RPATH_USE_LINK_PATH ON)
  # For the pkg-config file: what a consumer adds to build and link against this build.
  set(TARN_PC_PLATFORM_CFLAGS "-isystem ${TARN_ANDROID_INCLUDE_DIR}")
  set(TARN_PC_PLATFORM_LIBS
      "-L${TARN_ANDROID_LIB_HINT} -lutils -llog -Wl,-rpath,${TARN_ANDROID_LIB_HINT}")
  set(TARN_PLATFORM_SOURCES ${TARN_ANDROID_SOURCES})
else()
  set(TARN_PLATFORM_SOURCES ${TARN_STANDIN_SOURCES})
endif()
list(APPEND TARN_LIBRARY_SOURCES ${TARN_PLATFORM_SOURCES})
configure_file(${PROJECT_SOURCE_DIR}/cmake/TarnPlatformConfig.h.in
               ${TARN_GENERATED_INCLUDE_DIR}/base/TarnPlatformConfig.h @ONLY)
