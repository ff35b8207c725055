# The one-home check's own test: run on a small tree with a text kept in two literals (a longer literal does not
# count), a text in a literal and a message table row (a comment does not count), a text in one table field (a
# longer field does not count) and a text found nowhere, it must fail and name exactly the broken texts of
# expected.txt.
# Usage: cmake -DCHECK=<check_one_home.sh> -DHERE=<this folder> -P check_test.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND bash "${CHECK}" "${HERE}/tree" "${HERE}/tree/texts.txt"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the one-home check passed a tree with texts kept twice:\n${out}${err}")
endif()
file(READ "${HERE}/expected.txt" expected)
if(NOT err STREQUAL expected)
  message(FATAL_ERROR "the one-home check reported\n${err}instead of\n${expected}")
endif()
