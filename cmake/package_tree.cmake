# Run by CPack on its staging tree before it packs. Debian keeps manual pages and changelogs
# compressed (gzip -9n: no name, no time stamp), wants the copyright and the changelogs in
# /usr/share/doc/zank, and the package's folders 0755 whatever the umask of the one who builds
# it: CPack makes them with the umask's mode.
set(Usr "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(Doc "${Usr}/share/doc/${CPACK_PACKAGE_NAME}")
set(Source "${CPACK_ZANK_SOURCE_DIR}")

function(Run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE Failed)
  if(Failed)
    message(FATAL_ERROR "failed: ${ARGN}")
  endif()
endfunction()

file(GLOB_RECURSE Pages "${Usr}/share/man/man*/*.[1-9]")
foreach(Page IN LISTS Pages)
  Run(gzip -9nf "${Page}")
endforeach()

# The copyright file: LICENSE in Debian's machine-readable form, its terms as one paragraph
# of continuation lines, an empty line as " .".
file(READ "${Source}/LICENSE" License)
if(NOT License MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.+[^\n])\n*$")
  message(FATAL_ERROR "LICENSE has no copyright line followed by its terms")
endif()
set(Holder "${CMAKE_MATCH_1}")
string(REPLACE "\n\n" "\n.\n" Terms "${CMAKE_MATCH_2}")
string(REPLACE "\n" "\n " Terms "${Terms}")
file(WRITE "${Doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: ZANK\n"
  "Upstream-Contact: ${CPACK_PACKAGE_CONTACT}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${Holder}\n"
  "License: Expat\n"
  "Comment: The MIT License, as in the file LICENSE of the source.\n"
  "\n"
  "License: Expat\n"
  " ${Terms}\n")

# The changelog is NEWS.md, written for users; beside it Debian wants a changelog in its own
# format, which says when the version's package was made and who made it.
string(REPLACE "." "\\." Version "${CPACK_PACKAGE_VERSION}")
file(STRINGS "${Source}/NEWS.md" Heading REGEX "^## ${Version} \\([0-9]+-[0-9]+-[0-9]+\\)$")
if(NOT Heading MATCHES "\\(([0-9-]+)\\)")
  message(FATAL_ERROR "NEWS.md has no section \"## ${CPACK_PACKAGE_VERSION} (YYYY-MM-DD)\"")
endif()
execute_process(COMMAND date -u -R -d "${CMAKE_MATCH_1}" OUTPUT_VARIABLE Released
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${Source}/NEWS.md" "${Doc}/changelog")
file(WRITE "${Doc}/changelog.Debian"
  "${CPACK_PACKAGE_NAME} (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium\n"
  "\n"
  "  * Version ${CPACK_PACKAGE_VERSION}: what it brings to its users is in changelog.gz.\n"
  "\n"
  " -- ${CPACK_PACKAGE_CONTACT}  ${Released}\n")
Run(gzip -9nf "${Doc}/changelog" "${Doc}/changelog.Debian")

if(CPACK_ZANK_STATIC_PIE)
  file(WRITE "${Usr}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
    "# zank is a static PIE: an ELF shared object that runs on its own and needs no\n"
    "# library. The tag is meant for shared libraries linked without naming the\n"
    "# libraries they need; zank is no library, and needs none.\n"
    "${CPACK_PACKAGE_NAME}: shared-library-lacks-prerequisites [usr/bin/zank]\n")
endif()

Run(chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}")
