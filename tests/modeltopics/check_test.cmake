# The model-topics check's own test: run with the real topic folders and top files on a small tree holding a
# file at the top that is not the model object and one in a folder that is no topic (beside files in a topic,
# in a folder inside a topic, in the runtime and the model object's own), it must fail and name exactly the
# files of expected.txt.
# Usage: cmake -DCHECK=<CheckModelTopics.cmake> -DHERE=<this folder> "-DTOPICS=..." "-DTOP=..." -P check_test.cmake
cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/ExpectLines.cmake")
execute_process(COMMAND "${CMAKE_COMMAND}" -DMODEL=${HERE}/tree "-DTOPICS=${TOPICS}" "-DTOP=${TOP}" -P "${CHECK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "the model-topics check passed a tree with files outside the topics:\n${out}${err}")
endif()
string(REGEX MATCHALL "model.topics: [^\n]*: [^\n]*" found "${err}")
quv_expect_lines(model-topics "${found}" "${HERE}/expected.txt")
