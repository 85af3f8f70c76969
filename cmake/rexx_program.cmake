# rexx_program(OUTPUT FILE PARTS FIRST [MORE...]): a build rule that writes
# FILE, an executable REXX program, from the parts one after the other (a
# program, then the routines it calls). A target must depend on FILE.
set(rexx_program_concatenate ${CMAKE_CURRENT_LIST_DIR}/concatenate.cmake)
function(rexx_program)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "OUTPUT" "PARTS")
  string(REPLACE ";" "\\;" inputs "${arg_PARTS}")
  add_custom_command(OUTPUT ${arg_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${arg_OUTPUT} "-DINPUTS=${inputs}" -P ${rexx_program_concatenate}
    DEPENDS ${arg_PARTS} ${rexx_program_concatenate})
endfunction()
