# tg_embed_file(TARGET SOURCE SYMBOL): makes a C++ source in the build tree
# that holds the bytes of SOURCE as `extern const unsigned char SYMBOL[]` and
# `extern const unsigned long SYMBOL_size`, and adds it to TARGET.
function(tg_embed_file target source symbol)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output} -DSYMBOL=${symbol}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_run.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/embed_run.cmake
    COMMENT "Embedding ${source}")
  target_sources(${target} PRIVATE ${output})
endfunction()
