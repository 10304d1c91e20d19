# The platform layer. By default the library carries its own stand-ins for what it uses of
# Android's libutils and liblog (base/platform/standin/); with TARN_WITH_PLATFORM_LIBS it is
# compiled against the real ones that Debian ships and links them. What Debian's host
# libraries lack (properties, the media status codes, VideoFrame, the 2D library, ABitReader)
# is our own in both builds (base/platform/).
#
# Defines the imported targets Tarn::android_utils and Tarn::android_log when Debian's
# libraries are there (the interposition test uses them beside the default build), and sets
# TARN_PLATFORM_LIBS (what the library links), TARN_GENERATED_INCLUDE_DIR (where
# base/TarnPlatformConfig.h is written), and adds the build's platform sources to
# TARN_LIBRARY_SOURCES.
set(TARN_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
set(TARN_PLATFORM_LIBS)
set(TARN_WITH_PLATFORM_LIBS_VALUE 0)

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

if(TARN_WITH_PLATFORM_LIBS)
  set(TARN_WITH_PLATFORM_LIBS_VALUE 1)
  set(TARN_PLATFORM_LIBS Tarn::android_utils Tarn::android_log)
  # Debian keeps them out of the loader's default path: programs find them by run path.
  set(CMAKE_INSTALL_RPATH_USE_LINK_PATH ON)
  # For the pkg-config file: what a consumer adds to build and link against this build.
  set(TARN_PC_PLATFORM_CFLAGS "-isystem ${TARN_ANDROID_INCLUDE_DIR}")
  set(TARN_PC_PLATFORM_LIBS
      "-L${TARN_ANDROID_LIB_HINT} -lutils -llog -Wl,-rpath,${TARN_ANDROID_LIB_HINT}")
  file(GLOB TARN_PLATFORM_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/base/platform/android/*.cpp)
else()
  file(GLOB TARN_PLATFORM_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/base/platform/standin/*.cpp)
endif()
list(APPEND TARN_LIBRARY_SOURCES ${TARN_PLATFORM_SOURCES})
configure_file(${PROJECT_SOURCE_DIR}/cmake/TarnPlatformConfig.h.in
               ${TARN_GENERATED_INCLUDE_DIR}/base/TarnPlatformConfig.h @ONLY)
