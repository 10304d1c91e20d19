# The command-line tool's own files, which tools/CMakeLists.txt builds into tarnprobe.
set(TARNPROBE_TOOL_SOURCES main.cpp CommandLine.cpp ProbeRun.cpp ProgressLine.cpp
    StandardOutput.cpp)
list(TRANSFORM TARNPROBE_TOOL_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/tools/tarnprobe/)

# tarnprobe without its command line: probing a file into a report, and the report writers.
# The tool, the Python module and the report-writer fuzz target link it. It links the shared
# library, and walks the parsed tree through what the library exports for its own tools
# (TARN_TOOLS_EXPORT).
if(NOT TARGET tarnprobe_reports)
  find_package(nlohmann_json CONFIG REQUIRED)
  find_package(Threads REQUIRED)
  file(GLOB TARNPROBE_REPORT_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/tarnprobe/*.cpp
       ${PROJECT_SOURCE_DIR}/tools/common/*.cpp)
  list(REMOVE_ITEM TARNPROBE_REPORT_SOURCES ${TARNPROBE_TOOL_SOURCES})
  add_library(tarnprobe_reports STATIC ${TARNPROBE_REPORT_SOURCES})
  target_compile_options(tarnprobe_reports PRIVATE ${TARN_WARNINGS})
  target_compile_definitions(tarnprobe_reports PRIVATE TARN_VERSION="${PROJECT_VERSION}")
  target_link_libraries(tarnprobe_reports PUBLIC tarnmetadataretriever tarnauthoring
                        nlohmann_json::nlohmann_json Threads::Threads PkgConfig::SPNG)
endif()
