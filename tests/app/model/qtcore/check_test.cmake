# The QtCore-only check's own test: on a link list where the model reaches QtGui and QCoro's network part, it
# must fail and name both, and leave QtCore and QCoro's core alone.
# Usage: cmake -DCHECK=<CheckNoQt.cmake> -DALLOW=<allowed entries> -DHERE=<this folder> -P check_test.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${CMAKE_COMMAND}" -DLINKS=${HERE}/links.txt -DNAME=model.qtcore "-DALLOW=${ALLOW}"
                        -P "${CHECK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the QtCore-only check passed a model that links QtGui:\n${out}${err}")
endif()
foreach(expected "quv_model_views links Qt6::Gui" "quv_model_views links QCoro6::Network")
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the QtCore-only check did not report '${expected}':\n${err}")
  endif()
endforeach()
foreach(allowed "quv_model links" "links Qt6::Core" "links QCoro6::Core")
  string(FIND "${err}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the QtCore-only check blamed an allowed link ('${allowed}'):\n${err}")
  endif()
endforeach()
