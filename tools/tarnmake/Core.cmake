# tarnmake without its command line: the manifest, the media reader and writer, the output.
# The suite (which drives the media path in-process) and the media fuzz target link it as
# tarnmake_core, over the internal library as the rest of their code does; the tool compiles
# the same sources against the shared library (tools/CMakeLists.txt).
find_package(nlohmann_json CONFIG REQUIRED)
file(GLOB TARNMAKE_CORE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/tarnmake/*.cpp
     ${PROJECT_SOURCE_DIR}/tools/common/*.cpp)
list(FILTER TARNMAKE_CORE_SOURCES EXCLUDE REGEX "/tarnmake/main\\.cpp$")
if(NOT TARGET tarnmake_core)
  add_library(tarnmake_core STATIC ${TARNMAKE_CORE_SOURCES})
  target_compile_options(tarnmake_core PRIVATE ${TARN_WARNINGS})
  target_link_libraries(tarnmake_core PUBLIC tarnauthoring tarnmetadataretriever_internal
                        nlohmann_json::nlohmann_json)
endif()
