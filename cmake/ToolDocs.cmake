# Man pages and bash completions of the tools, found by name so a new tool only adds files:
#   tools/<tool>/<tool>.1.scd           scdoc source, made into <tool>.1.gz at build time and
#                                       installed in man1
#   tools/<tool>/<tool>.bash-completion written into the build's bash-completion/<tool> with
#                                       the lists below in place of their @NAMES@, and
#                                       installed as <tool> where bash-completion looks
option(TARN_MAN_PAGES "Build and install the tools' man pages (needs scdoc)" ON)

file(GLOB TARN_MAN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*/*.1.scd)
set(TARN_MAN_DIR ${PROJECT_BINARY_DIR}/man)
if(TARN_MAN_PAGES)
  find_program(TARN_SCDOC scdoc)
  if(NOT TARN_SCDOC)
    message(FATAL_ERROR "scdoc makes the man pages: install it (scripts/install-deps does), "
                        "or configure with -DTARN_MAN_PAGES=OFF")
  endif()
  set(TARN_MAN_PAGES_BUILT)
  foreach(source ${TARN_MAN_SOURCES})
    get_filename_component(page ${source} NAME_WLE)  # tarnprobe.1
    # Compressed as Debian's policy asks (gzip -n: no name or time stamp, the same bytes from
    # every build); man reads it as it is.
    set(output ${TARN_MAN_DIR}/${page}.gz)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TARN_MAN_DIR}
      COMMAND sh -c "\"$0\" < \"$1\" | gzip -9n > \"$2.part\" && mv \"$2.part\" \"$2\""
              ${TARN_SCDOC} ${source} ${output}
      DEPENDS ${source}
      COMMENT "Writing the man page ${page}"
      VERBATIM)
    list(APPEND TARN_MAN_PAGES_BUILT ${output})
  endforeach()
  add_custom_target(man-pages ALL DEPENDS ${TARN_MAN_PAGES_BUILT})
  install(FILES ${TARN_MAN_PAGES_BUILT} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# bash-completion's own directory under this install prefix, or the one it looks in by default.
set(TARN_BASH_COMPLETION_DIR "" CACHE PATH "Where the bash completions are installed")
set(TARN_FOUND_COMPLETION_DIR "")
if(NOT TARN_BASH_COMPLETION_DIR)
  execute_process(
    COMMAND ${PKG_CONFIG_EXECUTABLE} --define-variable=prefix=${CMAKE_INSTALL_PREFIX}
            --variable=completionsdir bash-completion
    OUTPUT_VARIABLE TARN_FOUND_COMPLETION_DIR OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_QUIET)
  if(TARN_FOUND_COMPLETION_DIR)
    # Relative to the prefix, so that an install to another prefix moves it too.
    file(RELATIVE_PATH TARN_BASH_COMPLETION_DIR ${CMAKE_INSTALL_PREFIX} ${TARN_FOUND_COMPLETION_DIR})
  else()
    set(TARN_BASH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  endif()
endif()

# tarnprobe's output formats, from the list its writers are built from, as the words of a bash
# $'...' string: @TARNPROBE_FORMATS@. Read here, not from the built tool, so that a cross build
# needs to run nothing.
set(TARN_FORMATS_HEADER ${PROJECT_SOURCE_DIR}/tools/tarnprobe/ReportWriters.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TARN_FORMATS_HEADER})
file(READ ${TARN_FORMATS_HEADER} header)
string(REGEX MATCHALL "FORMAT\\([a-z0-9]+\\)" rows "${header}")
string(REGEX REPLACE "FORMAT\\(([a-z0-9]+)\\)" "\\1" TARNPROBE_FORMATS "${rows}")
if(NOT TARNPROBE_FORMATS)
  message(FATAL_ERROR "${TARN_FORMATS_HEADER} lists no FORMAT(name) in TARNPROBE_REPORT_FORMATS")
endif()
list(JOIN TARNPROBE_FORMATS "\\n" TARNPROBE_FORMATS)

set(TARN_COMPLETIONS_BUILT ${PROJECT_BINARY_DIR}/bash-completion)
file(GLOB TARN_COMPLETIONS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*/*.bash-completion)
foreach(completion ${TARN_COMPLETIONS})
  get_filename_component(tool ${completion} NAME_WLE)  # tarnprobe
  configure_file(${completion} ${TARN_COMPLETIONS_BUILT}/${tool} @ONLY)
  install(FILES ${TARN_COMPLETIONS_BUILT}/${tool} DESTINATION ${TARN_BASH_COMPLETION_DIR})
endforeach()
