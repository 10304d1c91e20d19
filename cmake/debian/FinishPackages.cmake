# Run by CPack after it built the packages (CPACK_POST_BUILD_SCRIPTS): sets what CPack's
# Debian generator cannot. The shared library's package gets no postinst or postrm, whose only
# work is the ldconfig call that its trigger already makes; the library and -dev packages are
# "Multi-Arch: same" (co-installable for several architectures), the tools "foreign"; no
# binary keeps the compiler's .comment section, which Debian's own packages strip.
foreach(deb ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND dpkg-deb -f ${deb} Package OUTPUT_VARIABLE package
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  if(package MATCHES "^libtarnmetadataretriever[0-9]+$")
    set(multiarch same)
    set(drop postinst postrm)
  elseif(package STREQUAL "libtarnmetadataretriever-dev")
    set(multiarch same)
    set(drop)
  elseif(package STREQUAL "tarn-tools")
    set(multiarch foreign)
    set(drop)
  else()
    set(multiarch)
    set(drop)
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script ${drop})
    file(REMOVE ${tree}/DEBIAN/${script})
  endforeach()
  if(multiarch)
    file(READ ${tree}/DEBIAN/control control)
    string(REGEX REPLACE "(^|\n)Multi-Arch: [^\n]*" "" control "${control}")
    string(STRIP "${control}" control)
    string(APPEND control "\nMulti-Arch: ${multiarch}\n")
    file(WRITE ${tree}/DEBIAN/control "${control}")
  endif()
  # The .comment sections go, and the checksums of the files follow.
  execute_process(
    COMMAND sh -c [[
      find . -path ./DEBIAN -prune -o -type f -print | while read -r f; do
        if [ "$(head -c 4 "$f")" = "$(printf '\177ELF')" ]; then
          objcopy --remove-section=.comment "$f"
        fi
      done
      find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z |
        xargs -0 md5sum >DEBIAN/md5sums]]
    WORKING_DIRECTORY ${tree} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${deb} OUTPUT_QUIET
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
