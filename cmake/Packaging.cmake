# Debian packages by CPack (`make package`): the shared library, its -dev package, the tools
# and the Python module, one .deb per install component. dpkg-shlibdeps derives the
# dependencies on Debian's ICU and libspng from the binaries themselves.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME libtarnmetadataretriever)
set(CPACK_PACKAGE_VENDOR "The libtarnmetadataretriever developers")
set(CPACK_PACKAGE_CONTACT "libtarnmetadataretriever developers <maintainers@users.noreply.c-seed-10bafd0e.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_STRIP_FILES ON)

set(TARN_SONAME_PACKAGE libtarnmetadataretriever${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${TARN_SONAME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "metadata retriever for Tarn video files
The library a media framework loads to read the metadata of Tarn video
files (MP4 files with a profile, user metadata and a metadata sample
store): the standard keys as text, the icon decoded to RGB 5-6-5, and the
per-language texts, artworks, chapters and track properties.")
# ldconfig runs by trigger, as Debian policy asks of shared library packages.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtarnmetadataretriever-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${TARN_SONAME_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_DEV_DESCRIPTION "metadata retriever for Tarn video files (development files)
The public headers, the pkg-config file and the CMake package of
libtarnmetadataretriever.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tarn-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION video)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "probe and write Tarn video files
tarnprobe reports what the library reads in Tarn files (text, JSON, CSV);
tarnmake writes and edits Tarn files from a JSON manifest and a user's own
media.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tarnmetadata)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11~), python3 (<< 3.12)")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "metadata retriever for Tarn video files (Python 3)
The module tarnmetadata: probe() gives tarnprobe's JSON report as a
dictionary, and Retriever the library's queries one by one.")

# Every package carries its copyright and changelog where Debian policy puts them.
set(CPACK_COMPONENTS_ALL runtime dev tools)
if(TARGET _tarnmetadata)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(docdir ${PROJECT_BINARY_DIR}/debian-doc/${package})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${docdir}/copyright COPYONLY)
  string(TIMESTAMP TARN_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${docdir}/changelog @ONLY)
  add_custom_command(OUTPUT ${docdir}/changelog.gz
    COMMAND gzip -9nf -k ${docdir}/changelog DEPENDS ${docdir}/changelog)
  add_custom_target(debian-changelog-${component} ALL DEPENDS ${docdir}/changelog.gz)
  install(FILES ${docdir}/copyright ${docdir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

include(CPack)
