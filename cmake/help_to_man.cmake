# Writes a man page from a program's --help text: the first line of the help is the NAME line's
# description, the whole text the DESCRIPTION, and EXTRA (a roff file) is added after it.
# SUBCOMMANDS names the subcommands whose --help follows, each in a section of its own.
# Run as: cmake -DPROGRAM=... -DARGS="sub;command" -DNAME=vtx52-print -DVERSION=... -DOUT=...
#         [-DSUBCOMMANDS="add;list"] [-DEXTRA=file.roff] [-DSEE_ALSO="vtx52(1)"] -P help_to_man.cmake
function(help_of args out)
  execute_process(COMMAND ${PROGRAM} ${args} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  ERROR_VARIABLE ignored)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${args} --help failed (${rc})")
  endif()
  # The usage line names the program as it was started; the page names it as a user types it.
  get_filename_component(program_name ${PROGRAM} NAME)
  string(REPLACE "${PROGRAM}" "${program_name}" text "${text}")
  # roff: a backslash is written \e, a line may not start with a dot or an apostrophe.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of("${ARGS}" help)
string(REGEX MATCH "^[^\n]*" summary "${help}")
string(REGEX REPLACE "^[^:]*: " "" summary "${summary}")
string(REPLACE "-" "\\-" summary "${summary}")
string(TOUPPER "${NAME}" upper)
set(page ".TH ${upper} 1 \"\" \"vtx52 ${VERSION}\" \"User Commands\"\n")
string(APPEND page ".SH NAME\n${NAME} \\- ${summary}\n.SH DESCRIPTION\n.nf\n${help}.fi\n")
foreach(sub IN LISTS SUBCOMMANDS)
  help_of("${ARGS};${sub}" sub_help)
  string(APPEND page ".SS ${sub}\n.nf\n${sub_help}.fi\n")
endforeach()
if(EXTRA)
  file(READ ${EXTRA} extra)
  string(APPEND page "${extra}")
endif()
if(SEE_ALSO)
  string(APPEND page ".SH SEE ALSO\n${SEE_ALSO}\n")
endif()
file(WRITE ${OUT} "${page}")
