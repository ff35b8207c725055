# Helpers that turn one folder into one target, so that adding a source file needs no edit here.

# quv_engine_area(<area> [DEPENDS <area>...] [LIBS <target>...])
# Builds src/engine/<area>/*.cpp (and subfolders) into the static library quv_engine_<area>.
function(quv_engine_area area)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  string(REPLACE "/" "_" name "${area}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(target quv_engine_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "/" "_" depname "${dep}")
    target_link_libraries(${target} ${scope} quv_engine_${depname})
  endforeach()
  target_link_libraries(${target} ${scope} ${ARG_LIBS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY QUV_ENGINE_AREAS ${target})
endfunction()

# quv_engine_tests(<area> [DEPENDS <area>...] [LIBS <target>...])
# Builds tests/engine/<area>/*.cpp into quv_<area>_tests and registers every test case with CTest. Sources in
# a "programs" subfolder are left out: they are helper programs that the tests start (quv_test_program).
function(quv_engine_tests area)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  string(REPLACE "/" "_" name "${area}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/programs/")
  if(NOT sources)
    return()
  endif()
  set(target quv_${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE quv_engine_${name} quv_test_support GTest::gmock GTest::gtest_main)
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "/" "_" depname "${dep}")
    target_link_libraries(${target} PRIVATE quv_engine_${depname})
  endforeach()
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${target} PRIVATE
    QUV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUV_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()

# quv_test_program(<name> SOURCE <file> FOR <test target> [DEPENDS <area>...])
# Builds a helper program that the tests of <test target> start; they find it at the path in the macro
# <NAME>_PATH (the name upper-cased).
function(quv_test_program name)
  cmake_parse_arguments(ARG "" "SOURCE;FOR" "DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "/" "_" depname "${dep}")
    target_link_libraries(${name} PRIVATE quv_engine_${depname})
  endforeach()
  string(TOUPPER "${name}" macro)
  target_compile_definitions(${ARG_FOR} PRIVATE "${macro}_PATH=\"$<TARGET_FILE:${name}>\"")
  add_dependencies(${ARG_FOR} ${name})
endfunction()

# quv_fuzz_target(<name> SOURCE <file> DEPENDS <area>...)
# In the fuzz preset (QUV_SANITIZE=fuzzer, clang) the target is a libFuzzer binary, fuzz_<name>, over engine
# libraries built with coverage hooks (scripts/fuzz runs them). Every other build gets fuzzsmoke_<name>, which
# feeds a fixed-seed stream of random and mutated inputs for a bounded time and runs as an ordinary test.
function(quv_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPENDS" ${ARGN})
  set(libs "")
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "/" "_" depname "${dep}")
    list(APPEND libs quv_engine_${depname})
  endforeach()
  if(QUV_SANITIZE STREQUAL "fuzzer")
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${libs})
    return()
  endif()
  add_executable(fuzzsmoke_${name} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/smoke_driver.cpp)
  target_link_libraries(fuzzsmoke_${name} PRIVATE ${libs})
  add_test(NAME fuzzsmoke.${name} COMMAND fuzzsmoke_${name} 20)
  set_tests_properties(fuzzsmoke.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()

# quv_benchmark(<name> SOURCES <file>... DEPENDS <area>...)
function(quv_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  foreach(dep IN LISTS ARG_DEPENDS)
    string(REPLACE "/" "_" depname "${dep}")
    target_link_libraries(bench_${name} PRIVATE quv_engine_${depname})
  endforeach()
  target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
endfunction()

# quv_embed_texts(<target> FOLDER <folder> NAMESPACE <c++ namespace>)
# Builds every file below <folder> into <target> byte for byte: a generated source defines
# <namespace>::files (pairs of the path below <folder> and the text, sorted by path) and <namespace>::fileCount.
function(quv_embed_texts target)
  cmake_parse_arguments(ARG "" "FOLDER;NAMESPACE" "" ${ARGN})
  file(GLOB_RECURSE texts CONFIGURE_DEPENDS "${ARG_FOLDER}/*")
  string(REPLACE "::" "_" stem "${ARG_NAMESPACE}")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${stem}_texts.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND "${CMAKE_COMMAND}" -DFOLDER=${ARG_FOLDER} -DOUT=${out} -DNAMESPACE=${ARG_NAMESPACE}
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedTexts.cmake"
    DEPENDS ${texts} "${PROJECT_SOURCE_DIR}/cmake/EmbedTexts.cmake"
    COMMENT "Embedding the texts of ${ARG_FOLDER}")
  target_sources(${target} PRIVATE "${out}")
endfunction()
