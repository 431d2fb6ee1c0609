# What a Debian system expects beside the programs: a manual page for each
# program, AppStream metadata for the programs the desktop lists, the
# copyright file, the changelog, and lintian's overrides (each with its
# reason). Manual pages and the changelog are gzipped with -9n (no name or
# time stamp), as the package's checker wants them.
find_program(SUITE_GZIP gzip REQUIRED)
set(doc_out ${CMAKE_CURRENT_BINARY_DIR}/documents)
file(MAKE_DIRECTORY ${doc_out})

# gzip -9n <source> into <output>.
function(suite_gzip_document source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${SUITE_GZIP} -9nc ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
endfunction()

set(compressed ${doc_out}/changelog.gz)
suite_gzip_document(${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog ${doc_out}/changelog.gz)
foreach(program ${SUITE_INSTALLED_PROGRAMS})
  # The pages name the package's version.
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/${program}.1 ${doc_out}/${program}.1 @ONLY)
  suite_gzip_document(${doc_out}/${program}.1 ${doc_out}/${program}.1.gz)
  list(APPEND compressed ${doc_out}/${program}.1.gz)
  install(FILES ${doc_out}/${program}.1.gz DESTINATION share/man/man1)
  set(metainfo ${CMAKE_CURRENT_SOURCE_DIR}/metainfo/com.morvane.academy.${program}.metainfo.xml)
  if(EXISTS ${metainfo})
    install(FILES ${metainfo} DESTINATION share/metainfo)
  endif()
endforeach()
add_custom_target(suite_documents ALL DEPENDS ${compressed})

install(FILES debian/copyright ${doc_out}/changelog.gz DESTINATION share/doc/academy-suite)
install(FILES debian/lintian-overrides DESTINATION share/lintian/overrides RENAME academy-suite)
