# quv_expect_lines(<check> <found> <expected-file>): for the checks' own tests, fails naming both lists when the
# lines a check reported (a list) are not exactly the lines of the expected file.
function(quv_expect_lines check found expectedFile)
  file(STRINGS "${expectedFile}" expected)
  if(NOT found STREQUAL expected)
    string(REPLACE ";" "\n" found "${found}")
    string(REPLACE ";" "\n" expected "${expected}")
    message(FATAL_ERROR "the ${check} check reported\n${found}\ninstead of\n${expected}")
  endif()
endfunction()
