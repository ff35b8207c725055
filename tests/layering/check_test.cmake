# The layering check's own test: run on a small tree that breaks each rule once, it must fail and name
# exactly the broken includes of expected.txt.
# Usage: cmake -DCHECK=<CheckLayering.cmake> -DHERE=<this folder> -P check_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/ExpectLines.cmake")
execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${HERE}/tree -P "${CHECK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the layering check passed a tree with broken layers:\n${out}${err}")
endif()
string(REGEX MATCHALL "layering: [^\n]*:[^\n]*" found "${err}")
list(FILTER found EXCLUDE REGEX "include\\(s\\) break the declared layers")
quv_expect_lines(layering "${found}" "${HERE}/expected.txt")
