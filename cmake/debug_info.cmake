# Debug information of the shipped programs: the build keeps it for
# developers in a file beside each program (NAME.debug), and the program
# itself, what an install copies and what its size counts, is stripped and
# carries only a debug link to that file (gdb finds it so).

# tg_strip_keeping_debug(VAR FILE): in VAR, the COMMAND lines that do this
# for FILE (a path or a generator expression), for a custom command. They
# must run before signing: stripping drops an appended signature. A Windows
# program is rewritten with the build's fixed time (TG_PE_TOOL_ENV,
# sign_command.cmake), so that two builds give the same bytes.
function(tg_strip_keeping_debug var file)
  set(${var}
      COMMAND ${TG_PE_TOOL_ENV} ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
      COMMAND ${TG_PE_TOOL_ENV} ${CMAKE_STRIP} ${file}
      COMMAND ${TG_PE_TOOL_ENV} ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
      PARENT_SCOPE)
endfunction()
