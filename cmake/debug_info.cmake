# Debug information of the shipped programs: the build keeps it for
# developers in a file beside each program (NAME.debug), and the program
# itself, what an install copies and what its size counts, is stripped and
# carries only a debug link to that file (gdb finds it so).

# tg_strip_keeping_debug(VAR FILE): in VAR, the COMMAND lines that do this
# for FILE (a path or a generator expression), for a custom command. They
# must run before signing: stripping drops an appended signature.
function(tg_strip_keeping_debug var file)
  set(${var}
      COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
      COMMAND ${CMAKE_STRIP} ${file}
      COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${file}.debug ${file}
      PARENT_SCOPE)
endfunction()
