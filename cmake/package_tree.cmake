# Run by CPack on its staging tree before it packs. Debian keeps manual pages compressed
# (gzip -9n: no name, no time stamp), and the package's folders are 0755 whatever the umask
# of the one who builds it: CPack makes them with the umask's mode.
file(GLOB_RECURSE Pages "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man*/*.[1-9]")
foreach(Page IN LISTS Pages)
  execute_process(COMMAND gzip -9nf "${Page}" RESULT_VARIABLE Failed)
  if(Failed)
    message(FATAL_ERROR "gzip failed on ${Page}")
  endif()
endforeach()
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}" RESULT_VARIABLE Failed)
if(Failed)
  message(FATAL_ERROR "chmod failed on ${CPACK_TEMPORARY_DIRECTORY}")
endif()
