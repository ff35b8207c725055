# The no-Qt check's own test: on a link list where two core targets link Qt, it must fail and name both.
# Usage: cmake -DCHECK=<CheckNoQt.cmake> -DHERE=<this folder> -P check_test.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${CMAKE_COMMAND}" -DLINKS=${HERE}/links.txt -P "${CHECK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the no-Qt check passed a core that links Qt:\n${out}${err}")
endif()
foreach(expected "quv_core_transcript links Qt6::Core"
                 "quv_core_remote links /usr/lib/x86_64-linux-gnu/libQt6Network.so.6")
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the no-Qt check did not report '${expected}':\n${err}")
  endif()
endforeach()
string(FIND "${err}" "quv_core_settings links" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the no-Qt check blamed a target without Qt:\n${err}")
endif()
