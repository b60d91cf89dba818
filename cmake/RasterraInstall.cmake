# What `make install` puts beside the programs and the data files: the desktop
# entry, the AppStream metainfo, the man pages and the shell completions.
set(RASTERRA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

if(RASTERRA_BUILD_GUI)
  install(FILES ${RASTERRA_PACKAGING_DIR}/${RASTERRA_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${RASTERRA_PACKAGING_DIR}/${RASTERRA_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
endif()

# Man pages, written in scdoc and compressed as Debian installs them.
find_program(SCDOC scdoc)
if(SCDOC)
  set(pages rasterra-cli)
  if(RASTERRA_BUILD_GUI)
    list(APPEND pages rasterra)
  endif()
  set(built)
  foreach(page ${pages})
    set(source ${RASTERRA_PACKAGING_DIR}/man/${page}.1.scd)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${SCDOC} < ${source} | gzip -9n > ${output}
      DEPENDS ${source}
      COMMENT "Writing the man page ${page}(1)")
    list(APPEND built ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(rasterra_man_pages ALL DEPENDS ${built})
else()
  message(WARNING "scdoc not found: the man pages are not built")
endif()

# The licence in Debian's machine-readable form, and the change log as Debian
# keeps it, compressed without a time stamp so that builds are reproducible.
set(RASTERRA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/rasterra)
set(rasterra_changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${rasterra_changelog}
  COMMAND gzip -9n < ${RASTERRA_PACKAGING_DIR}/debian/changelog > ${rasterra_changelog}
  DEPENDS ${RASTERRA_PACKAGING_DIR}/debian/changelog
  COMMENT "Compressing the change log")
add_custom_target(rasterra_changelog ALL DEPENDS ${rasterra_changelog})
install(FILES ${RASTERRA_PACKAGING_DIR}/debian/copyright ${rasterra_changelog} DESTINATION ${RASTERRA_DOC_DIR})
# What lintian reports of the package and is meant so.
install(FILES ${RASTERRA_PACKAGING_DIR}/debian/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME rasterra)

# Shell completions. bash-completion looks in share/bash-completion under every
# data folder. zsh looks in share/zsh/vendor-completions for packaged programs
# under /usr but in share/zsh/site-functions under /usr/local, and which one
# applies is known only when installing.
install(FILES ${RASTERRA_PACKAGING_DIR}/completions/rasterra-cli.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME rasterra-cli)
install(CODE "set(rasterra_zsh_completion \"${RASTERRA_PACKAGING_DIR}/completions/_rasterra-cli\")")
install(CODE [[
  if(CMAKE_INSTALL_PREFIX MATCHES "(^|/)usr/?$")
    set(rasterra_zsh_folder "${CMAKE_INSTALL_PREFIX}/share/zsh/vendor-completions")
  else()
    set(rasterra_zsh_folder "${CMAKE_INSTALL_PREFIX}/share/zsh/site-functions")
  endif()
  file(INSTALL "${rasterra_zsh_completion}" DESTINATION "${rasterra_zsh_folder}")
]])

# A stripped install (`cmake --install --strip`, the package) also drops the
# compiler's version notes, as Debian's dh_strip does.
set(rasterra_programs rasterra-cli)
if(RASTERRA_BUILD_GUI)
  list(APPEND rasterra_programs rasterra)
endif()
install(CODE "set(rasterra_strip \"${CMAKE_STRIP}\")
set(rasterra_programs \"${rasterra_programs}\")
set(rasterra_bindir \"${CMAKE_INSTALL_BINDIR}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP AND rasterra_strip)
    foreach(program ${rasterra_programs})
      execute_process(COMMAND "${rasterra_strip}" --remove-section=.comment --remove-section=.note
                              "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${rasterra_bindir}/${program}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])
