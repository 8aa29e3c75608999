# Installing the package: `cmake --install BUILD [--prefix PREFIX]` (scripts/install.sh for a
# user without root). The programs find their libraries, the device information and each other
# beside themselves, so all of them go into one folder, PREFIX/lib/vtx52; PREFIX/bin links the
# programs a user runs, PREFIX/lib/cups/filter the CUPS filter. Man pages are made from the
# programs' --help texts; shell completions come from tools/vtx52/completions.
set(VTX52_INSTALL_DIR lib/vtx52)

install(
  DIRECTORY ${CMAKE_BINARY_DIR}/bin/
  DESTINATION ${VTX52_INSTALL_DIR}
  USE_SOURCE_PERMISSIONS
  FILES_MATCHING
  PATTERN "libvtx52*.so"
  PATTERN "libvtx52*.dif"
  PATTERN "libvtx52*.tab"
  PATTERN "vtx52"
  PATTERN "vtx52-printer"
  PATTERN "vtx52-statusd"
  PATTERN "vtx52-statusd.service"
  PATTERN "difc"
  PATTERN "rastertovtx52"
  PATTERN "vtx52sh.html"
  PATTERN "*.svg"
  PATTERN "*.png")

# Relative links, so that the installed tree may be moved (and DESTDIR works).
foreach(program vtx52 vtx52-printer difc)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK ../${VTX52_INSTALL_DIR}/${program} \"\${link}\" SYMBOLIC)
    message(STATUS \"Linking: \${link}\")")
endforeach()
if(TARGET rastertovtx52)
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/cups/filter/rastertovtx52\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/cups/filter\")
    file(REMOVE \"\${link}\")
    file(CREATE_LINK ../../vtx52/rastertovtx52 \"\${link}\" SYMBOLIC)
    message(STATUS \"Linking: \${link}\")")
endif()

# Man pages: vtx52(1), one page per vtx52 subcommand (vtx52-printers(1) for `vtx52 printer`,
# since vtx52-printer(1) is the virtual printer program), vtx52-printer(1) and difc(1).
set(man_dir ${CMAKE_BINARY_DIR}/man)
set(man_pages "")
function(vtx52_man_page program name)
  cmake_parse_arguments(MAN "" "EXTRA" "ARGS;SUBCOMMANDS" ${ARGN})
  set(out ${man_dir}/${name}.1)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> "-DARGS=${MAN_ARGS}"
            -DNAME=${name} -DVERSION=${PROJECT_VERSION} -DOUT=${out}
            "-DSUBCOMMANDS=${MAN_SUBCOMMANDS}" -DEXTRA=${MAN_EXTRA}
            "-DSEE_ALSO=vtx52(1), vtx52-printer(1), difc(1)"
            -P ${CMAKE_SOURCE_DIR}/cmake/help_to_man.cmake
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/cmake/help_to_man.cmake ${MAN_EXTRA}
    COMMENT "Writing the man page ${name}(1)"
    VERBATIM)
  set(man_pages ${man_pages} ${out} PARENT_SCOPE)
endfunction()

if(TARGET vtx52 AND TARGET vtx52-printer AND TARGET difc)
  file(MAKE_DIRECTORY ${man_dir})
  vtx52_man_page(vtx52 vtx52 EXTRA ${CMAKE_SOURCE_DIR}/docs/man/vtx52.extra.roff)
  foreach(sub print jobs cancel maintain status info decode version)
    vtx52_man_page(vtx52 vtx52-${sub} ARGS ${sub})
  endforeach()
  vtx52_man_page(vtx52 vtx52-printers ARGS printer
                 SUBCOMMANDS add list default show remove data defaults caps)
  vtx52_man_page(vtx52 vtx52-cups ARGS cups SUBCOMMANDS ppd install remove)
  vtx52_man_page(vtx52 vtx52-statusd ARGS statusd SUBCOMMANDS install start stop)
  vtx52_man_page(vtx52-printer vtx52-printer SUBCOMMANDS serve print ctl)
  vtx52_man_page(difc difc SUBCOMMANDS compile decompile)
  add_custom_target(vtx52_man ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION share/man/man1)
endif()

install(FILES ${CMAKE_SOURCE_DIR}/tools/vtx52/completions/vtx52.bash
        DESTINATION share/bash-completion/completions RENAME vtx52)
install(FILES ${CMAKE_SOURCE_DIR}/tools/vtx52/completions/_vtx52
        DESTINATION share/zsh/site-functions)
