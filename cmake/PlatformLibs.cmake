# The platform layer. By default the library carries its own stand-ins for what it uses of
# Android's libutils and liblog (base/platform/standin/); with TARN_WITH_PLATFORM_LIBS it is
# compiled against the real ones that Debian ships and links them. What Debian's host
# libraries lack (properties, the media status codes, VideoFrame, the 2D library, ABitReader)
# is our own in both builds (base/platform/).
#
# Sets TARN_PLATFORM_LIBS (the imported targets to link), TARN_GENERATED_INCLUDE_DIR (where
# base/TarnPlatformConfig.h is written) and adds the build's platform sources to
# TARN_LIBRARY_SOURCES.
set(TARN_GENERATED_INCLUDE_DIR ${PROJECT_BINARY_DIR}/generated)
set(TARN_PLATFORM_LIBS)
if(TARN_WITH_PLATFORM_LIBS)
  set(TARN_WITH_PLATFORM_LIBS_VALUE 1)
  find_path(TARN_ANDROID_INCLUDE_DIR utils/Vector.h PATH_SUFFIXES android REQUIRED)
  set(TARN_ANDROID_LIB_HINT /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/android)
  find_library(TARN_LIBUTILS utils PATHS ${TARN_ANDROID_LIB_HINT} REQUIRED NO_DEFAULT_PATH)
  find_library(TARN_LIBLOG log PATHS ${TARN_ANDROID_LIB_HINT} REQUIRED NO_DEFAULT_PATH)
  foreach(lib utils log)
    string(TOUPPER ${lib} upper)
    add_library(Tarn::android_${lib} UNKNOWN IMPORTED)
    set_target_properties(Tarn::android_${lib} PROPERTIES
      IMPORTED_LOCATION ${TARN_LIB${upper}}
      INTERFACE_INCLUDE_DIRECTORIES ${TARN_ANDROID_INCLUDE_DIR})
    list(APPEND TARN_PLATFORM_LIBS Tarn::android_${lib})
  endforeach()
  # Debian keeps them out of the loader's default path: programs find them by run path.
  get_filename_component(TARN_ANDROID_LIB_DIR ${TARN_LIBUTILS} DIRECTORY)
  set(CMAKE_INSTALL_RPATH_USE_LINK_PATH ON)
  # For the pkg-config file: what a consumer adds to build and link against this build.
  set(TARN_PC_PLATFORM_CFLAGS "-isystem ${TARN_ANDROID_INCLUDE_DIR}")
  set(TARN_PC_PLATFORM_LIBS "-L${TARN_ANDROID_LIB_DIR} -lutils -llog -Wl,-rpath,${TARN_ANDROID_LIB_DIR}")
  file(GLOB TARN_PLATFORM_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/base/platform/android/*.cpp)
else()
  set(TARN_WITH_PLATFORM_LIBS_VALUE 0)
  file(GLOB TARN_PLATFORM_SOURCES CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/base/platform/standin/*.cpp)
endif()
list(APPEND TARN_LIBRARY_SOURCES ${TARN_PLATFORM_SOURCES})
configure_file(${PROJECT_SOURCE_DIR}/cmake/TarnPlatformConfig.h.in
               ${TARN_GENERATED_INCLUDE_DIR}/base/TarnPlatformConfig.h @ONLY)
