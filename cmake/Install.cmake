# Install: the library, its public headers in the repository's tree shape, a pkg-config file
# and a CMake package (find_package(TarnMetadataRetriever), target Tarn::metadataretriever).
include(CMakePackageConfigHelpers)
include(${CMAKE_CURRENT_LIST_DIR}/PublicHeaders.cmake)

set(TARN_INCLUDE_SUBDIR ${CMAKE_INSTALL_INCLUDEDIR}/tarnmetadataretriever)
# Components, one Debian package each (cmake/Packaging.cmake): runtime holds the shared library,
# dev everything a consumer builds with.
install(TARGETS tarnmetadataretriever EXPORT TarnMetadataRetrieverTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
        INCLUDES DESTINATION ${TARN_INCLUDE_SUBDIR})
tarn_public_headers(TARN_PUBLIC_HEADERS retriever/TarnMetadataRetrieverInterface.h
                    retriever/TarnHostHooks.h base/platform/VideoFrame.h)
foreach(header ${TARN_PUBLIC_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${TARN_INCLUDE_SUBDIR}/${dir}
            COMPONENT dev)
  else()
    install(FILES ${TARN_GENERATED_INCLUDE_DIR}/${header} DESTINATION ${TARN_INCLUDE_SUBDIR}/${dir}
            COMPONENT dev)
  endif()
endforeach()

# Installed programs find the library relative to themselves, under any prefix; Debian's own
# prefix needs no run path (lintian refuses one), and gets none.
if(TARGET tarnprobe)
  file(RELATIVE_PATH TARN_BIN_TO_LIB /root/${CMAKE_INSTALL_BINDIR} /root/${CMAKE_INSTALL_LIBDIR})
  # One run path for the build tree (the library in the folder above tools/) and the install,
  # which then has nothing to rewrite: CMake would pad the build's with empty entries.
  set_property(TARGET tarnprobe tarnmake APPEND PROPERTY INSTALL_RPATH "$ORIGIN/${TARN_BIN_TO_LIB}"
                                                                      "$ORIGIN/..")
  set_target_properties(tarnprobe tarnmake PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
  if(NOT TARN_WITH_PLATFORM_LIBS)
    install(CODE "
      if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
        foreach(tool tarnprobe tarnmake)
          file(RPATH_REMOVE FILE \"\$ENV{DESTDIR}/usr/${CMAKE_INSTALL_BINDIR}/\${tool}\")
        endforeach()
      endif()" COMPONENT tools)
  endif()
endif()

# The .pc file finds its prefix from its own place, so the tree can be moved after install.
file(RELATIVE_PATH TARN_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarnmetadataretriever.pc.in
               ${PROJECT_BINARY_DIR}/tarnmetadataretriever.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarnmetadataretriever.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

set(TARN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TarnMetadataRetriever)
install(EXPORT TarnMetadataRetrieverTargets NAMESPACE Tarn:: DESTINATION ${TARN_CMAKE_DIR}
        COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TarnMetadataRetrieverConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarnMetadataRetrieverConfig.cmake INSTALL_DESTINATION ${TARN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarnMetadataRetrieverConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TarnMetadataRetrieverConfig.cmake
              ${PROJECT_BINARY_DIR}/TarnMetadataRetrieverConfigVersion.cmake
        DESTINATION ${TARN_CMAKE_DIR} COMPONENT dev)

# The documents each package's users read, where Debian keeps them: the tools' report and
# manifest formats with the report's schema and the demo manifest; the module's examples; the
# host's getting-started pages and its example program.
set(TARN_DOC_ROOT ${CMAKE_INSTALL_DATADIR}/doc)
install(FILES docs/json.md docs/manifest.md docs/tarnprobe-report.schema.json
        DESTINATION ${TARN_DOC_ROOT}/tarn-tools COMPONENT tools)
install(FILES examples/demo.json DESTINATION ${TARN_DOC_ROOT}/tarn-tools/examples
        COMPONENT tools)
install(FILES docs/api/mainpage.md docs/api/getting-started.md docs/api/python.md
        DESTINATION ${TARN_DOC_ROOT}/libtarnmetadataretriever-dev COMPONENT dev)
install(FILES tests/install/consumer.cpp DESTINATION ${TARN_DOC_ROOT}/libtarnmetadataretriever-dev/examples
        RENAME host.cpp COMPONENT dev)
if(TARGET _tarnmetadata)
  install(PROGRAMS examples/python/titles_csv.py examples/python/titles_dask.py
          DESTINATION ${TARN_DOC_ROOT}/python3-tarnmetadata/examples COMPONENT python)
  install(FILES docs/api/python.md DESTINATION ${TARN_DOC_ROOT}/python3-tarnmetadata
          COMPONENT python)
endif()
