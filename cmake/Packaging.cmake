# Debian packages by CPack (`make package`): the shared library, its -dev package, the tools
# and the Python module, one .deb per install component. dpkg-shlibdeps derives the
# dependencies on Debian's ICU and libspng from the binaries themselves. The tools and the
# module link the shared library: one copy of the parser on the system.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME libtarnmetadataretriever)
set(CPACK_PACKAGE_VENDOR "The libtarnmetadataretriever developers")
set(CPACK_PACKAGE_CONTACT "libtarnmetadataretriever developers <maintainers@users.noreply.c-seed-10bafd0e.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the library the tools and the module link in the build tree; their
# dependency on it is set below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
# Programs built against this release work with every later one of the same SONAME (the
# README's version policy): shlibs and symbols ask for this release or a later one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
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
# The symbols file: each version node of the version script, from the release it names on.
file(STRINGS ${TARN_SYMBOL_MAP} TARN_VERSION_NODES REGEX "^TARNMETADATARETRIEVER_[0-9]+\\.[0-9]+ *{")
set(TARN_SYMBOLS "libtarnmetadataretriever.so.${PROJECT_VERSION_MAJOR} ${TARN_SONAME_PACKAGE} #MINVER#\n")
string(APPEND TARN_SYMBOLS "* Build-Depends-Package: libtarnmetadataretriever-dev\n")
foreach(line ${TARN_VERSION_NODES})
  string(REGEX MATCH "TARNMETADATARETRIEVER_([0-9]+\\.[0-9]+)" node "${line}")
  string(APPEND TARN_SYMBOLS " (symver)${node} ${CMAKE_MATCH_1}.0\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/debian-control/symbols "${TARN_SYMBOLS}")
# ldconfig runs by trigger, as Debian policy asks of shared library packages (and
# cmake/debian/FinishPackages.cmake drops the postinst and postrm that CPack adds for it).
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers
    ${PROJECT_BINARY_DIR}/debian-control/symbols)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/FinishPackages.cmake)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libtarnmetadataretriever-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The .pc file's Requires.private and the static link of the CMake package need ICU's and
# libspng's own development files.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "${TARN_SONAME_PACKAGE} (= ${PROJECT_VERSION}), libicu-dev, libspng-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION "metadata retriever for Tarn video files (development files)
The public headers, the pkg-config file and the CMake package of
libtarnmetadataretriever, the API reference's pages and a host program
to start from.")

# The tools and the module use what the library exports for them alone (its version node
# TARNMETADATARETRIEVER_PRIVATE), which may change in any release: they need this very one.
set(TARN_EXACT_LIBRARY "${TARN_SONAME_PACKAGE} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME tarn-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS ${TARN_EXACT_LIBRARY})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION video)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "probe and write Tarn video files
tarnprobe reports what the library reads in Tarn files (text, JSON, CSV);
tarnmake writes and edits Tarn files from a JSON manifest and a user's own
media.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tarnmetadata)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= 3.11~), python3 (<< 3.12), ${TARN_EXACT_LIBRARY}")
# Byte-compiled on install, and the byte-compiled files removed before removal.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/python/postinst
    ${PROJECT_SOURCE_DIR}/cmake/debian/python/prerm)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "metadata retriever for Tarn video files (Python 3)
The module tarnmetadata: probe() gives tarnprobe's JSON report as a
dictionary, and Retriever the library's queries one by one.")

# Every package carries its copyright and changelog where Debian policy puts them.
set(CPACK_COMPONENTS_ALL runtime dev tools)
if(TARGET _tarnmetadata)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
# The date of the sources' last commit, so that every build of one version (every
# architecture's, which Multi-Arch: same installs side by side) writes the same changelog.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                OUTPUT_VARIABLE TARN_COMMIT_TIME OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(TARN_COMMIT_TIME AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${TARN_COMMIT_TIME})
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
