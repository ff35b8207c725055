# Checks that every source file of the app model sits in one of its topic folders, but for the model object
# itself, whose files lie at the model folder's top.
# Usage: cmake -DMODEL=<src/app/model> "-DTOPICS=<folder>;..." "-DTOP=<file>;..." -P CheckModelTopics.cmake
# TOPICS names the topic folders (a folder inside one belongs to it); TOP names the files allowed at the top.
cmake_minimum_required(VERSION 3.25)
foreach(var IN ITEMS MODEL TOPICS TOP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckModelTopics: pass -DMODEL, -DTOPICS and -DTOP")
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE "${MODEL}" "${MODEL}/*.h" "${MODEL}/*.hpp" "${MODEL}/*.cpp")
list(SORT sources)
set(problems "")
foreach(source IN LISTS sources)
  if(source MATCHES "^([^/]+)/")
    if(NOT CMAKE_MATCH_1 IN_LIST TOPICS)
      list(APPEND problems "${source}: ${CMAKE_MATCH_1} is not a topic folder")
    endif()
  elseif(NOT source IN_LIST TOP)
    list(APPEND problems "${source}: outside every topic folder, and not the model object")
  endif()
endforeach()

if(problems)
  list(LENGTH problems count)
  foreach(problem IN LISTS problems)
    message("model.topics: ${problem}")
  endforeach()
  message(FATAL_ERROR "model.topics: ${count} file(s) of the app model outside its topic folders")
endif()
list(LENGTH sources count)
message("model.topics: ${count} files of the app model sit in its topic folders or are the model object")
