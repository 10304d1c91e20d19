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
