# Helpers that turn one folder into one target, so that adding a source file needs no edit here.

# quv_layer_areas(<layer> <cache variable>)
# Sets <cache variable> to the folders of src/<layer> (the current folder) that src/layers.txt declares,
# lowest first; a declared folder without a CMakeLists.txt is passed over.
function(quv_layer_areas layer variable)
  file(STRINGS "${PROJECT_SOURCE_DIR}/src/layers.txt" lines)
  string(LENGTH "${layer}/" prefixLength)
  set(areas "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(REGEX MATCHALL "${layer}/[^ \t]+" names "${line}")
    foreach(name IN LISTS names)
      string(SUBSTRING "${name}" ${prefixLength} -1 area)
      if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt")
        list(APPEND areas ${area})
      endif()
    endforeach()
  endforeach()
  set(${variable} ${areas} CACHE INTERNAL "${layer} areas in dependency order")
endfunction()

# quv_area_targets(<out> <prefix> <area>...)
# The target names <prefix><area> of the areas, a "/" in an area turned into "_".
function(quv_area_targets out prefix)
  set(targets "")
  foreach(area IN LISTS ARGN)
    string(REPLACE "/" "_" name "${area}")
    list(APPEND targets ${prefix}${name})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# quv_plain_shared_libraries(<folder>)
# Compiles the shared libraries of <folder> and below with the same flags as their static form (CMake would
# add a -D<target>_EXPORTS that no source reads), so a switch between the two kinds finds its objects cached.
function(quv_plain_shared_libraries folder)
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY")
      set_target_properties(${target} PROPERTIES DEFINE_SYMBOL "")
    endif()
  endforeach()
  get_property(folders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS folders)
    quv_plain_shared_libraries("${sub}")
  endforeach()
endfunction()

# quv_area_library(<target> <global property> <link>...)
# Builds the current folder's *.cpp (and subfolders') into the library <target> (shared or static, as
# QUV_LIBRARY_KIND says), or an interface
# library when there are none, over src/ and the links given, and appends it to <global property>.
function(quv_area_library target property)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  # A subfolder with a CMakeLists.txt of its own is an area of its own (engine/workgroups/model inside
  # engine/workgroups): its sources belong to its library, not to this one.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(list_file IN LISTS nested)
    get_filename_component(nested_dir "${list_file}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
  endforeach()
  if(sources)
    add_library(${target} ${QUV_LIBRARY_KIND} ${sources})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} ${scope} ${ARGN} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY ${property} ${target})
endfunction()

# quv_test_executable(<target> <label> <library> [LAUNCHER <program>] [MAIN <target>] [LINKS <target>...]
#                     [ENVIRONMENT <NAME=value>...] [RUN_SERIAL])
# Builds the current folder's test sources into <target> over <library> (the area under test) and registers
# every test case with CTest under <label>; a folder without sources gets nothing. Sources in a "programs"
# subfolder are left out: they are helper programs that the tests start (quv_test_program). With LAUNCHER,
# the program is started through <program> (given the test program and its arguments). MAIN replaces
# GoogleTest's own main (the app's tests run under a QCoreApplication). ENVIRONMENT is set for every test case.
# RUN_SERIAL runs each case while no other test runs (for soaks whose time grows with the machine's load).
function(quv_test_executable target label library)
  cmake_parse_arguments(ARG "RUN_SERIAL" "LAUNCHER;MAIN" "LINKS;ENVIRONMENT" ${ARGN})
  if(NOT ARG_MAIN)
    set(ARG_MAIN GTest::gtest_main)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/programs/")
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(list_file IN LISTS nested)  # the tests of a nested area of their own
    get_filename_component(nested_dir "${list_file}" DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${nested_dir}/")
  endforeach()
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${library} quv_test_support GTest::gmock ${ARG_MAIN} ${ARG_LINKS})
  if(ARG_LAUNCHER)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_LAUNCHER}")
  endif()
  target_compile_definitions(${target} PRIVATE
    QUV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUV_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
  set(environment)
  if(ARG_ENVIRONMENT)
    set(environment ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_RUN_SERIAL)
    list(APPEND environment RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS ${label} ${environment})
endfunction()

# quv_engine_area(<area> [DEPENDS <area>...] [LIBS <target>...])
# Builds src/engine/<area>/*.cpp (and subfolders) into the library quv_engine_<area>.
function(quv_engine_area area)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  quv_area_targets(target quv_engine_ ${area})
  quv_area_targets(deps quv_engine_ ${ARG_DEPENDS})
  quv_area_library(${target} QUV_ENGINE_AREAS ${deps} ${ARG_LIBS})
endfunction()

# quv_engine_tests(<area> [DEPENDS <area>...] [LIBS <target>...] [LAUNCHER <program>])
# Builds tests/engine/<area>/*.cpp into quv_<area>_tests and registers every test case with CTest (see
# quv_test_executable for helper programs and LAUNCHER).
function(quv_engine_tests area)
  cmake_parse_arguments(ARG "" "LAUNCHER" "DEPENDS;LIBS" ${ARGN})
  string(REPLACE "/" "_" name "${area}")
  quv_area_targets(deps quv_engine_ ${ARG_DEPENDS})
  quv_test_executable(quv_${name}_tests ${name} quv_engine_${name} LAUNCHER "${ARG_LAUNCHER}"
                      LINKS ${deps} ${ARG_LIBS})
endfunction()

# quv_test_program(<name> SOURCE <file> FOR <test target> [DEPENDS <area>...] [LIBS <target>...])
# Builds a helper program that the tests of <test target> start; they find it at the path in the macro
# <NAME>_PATH (the name upper-cased).
function(quv_test_program name)
  cmake_parse_arguments(ARG "" "SOURCE;FOR" "DEPENDS;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  quv_area_targets(deps quv_engine_ ${ARG_DEPENDS})
  target_link_libraries(${name} PRIVATE ${deps} ${ARG_LIBS})
  string(TOUPPER "${name}" macro)
  target_compile_definitions(${ARG_FOR} PRIVATE "${macro}_PATH=\"$<TARGET_FILE:${name}>\"")
  add_dependencies(${ARG_FOR} ${name})
endfunction()

# quv_fuzz_target(<name> SOURCE <file> DEPENDS <area>... [LIBS <target>...])
# In the fuzz preset (QUV_SANITIZE=fuzzer, clang) the target is a libFuzzer binary, fuzz_<name>, over engine
# libraries built with coverage hooks (scripts/fuzz runs them). Every other build gets fuzzsmoke_<name>, which
# feeds the kept inputs of tests/fuzz/corpus/<name> (when there are any), then a fixed-seed stream of random
# and mutated inputs for a bounded time, and runs as an ordinary test.
function(quv_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPENDS;LIBS" ${ARGN})
  quv_area_targets(deps quv_engine_ ${ARG_DEPENDS})
  set(libs ${ARG_LIBS} ${deps})
  if(QUV_SANITIZE STREQUAL "fuzzer")
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${libs})
    return()
  endif()
  add_executable(fuzzsmoke_${name} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/tests/fuzz/smoke_driver.cpp)
  target_link_libraries(fuzzsmoke_${name} PRIVATE ${libs})
  set(corpus "${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${name}")
  if(IS_DIRECTORY "${corpus}")
    add_test(NAME fuzzsmoke.${name} COMMAND fuzzsmoke_${name} 20 "${corpus}")
  else()
    add_test(NAME fuzzsmoke.${name} COMMAND fuzzsmoke_${name} 20)
  endif()
  set_tests_properties(fuzzsmoke.${name} PROPERTIES TIMEOUT 120 LABELS fuzz)
endfunction()

# quv_benchmark(<name> SOURCES <file>... DEPENDS <area>...)
function(quv_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  quv_area_targets(deps quv_engine_ ${ARG_DEPENDS})
  target_link_libraries(bench_${name} PRIVATE ${deps} benchmark::benchmark ${ARG_LIBS})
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

# quv_core_area(<area> [DEPENDS <core area>...] [LIBS <target>...])
# Builds src/core/<area>/*.cpp into the library quv_core_<area>, over the whole engine and the core
# areas named. No core target may link Qt (the CTest test "core.noqt" checks the link closure).
function(quv_core_area area)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS" ${ARGN})
  quv_area_targets(target quv_core_ ${area})
  quv_area_targets(deps quv_core_ ${ARG_DEPENDS})
  quv_area_library(${target} QUV_CORE_AREAS ${deps} quv_engine ${ARG_LIBS})
endfunction()

# quv_core_tests(<area> [DEPENDS <core area>...] [LIBS <target>...] [LAUNCHER <program>] [RUN_SERIAL])
# Builds tests/core/<area>/*.cpp into quv_core_<area>_tests and registers every test case with CTest, as
# quv_engine_tests does.
function(quv_core_tests area)
  cmake_parse_arguments(ARG "RUN_SERIAL" "LAUNCHER" "DEPENDS;LIBS" ${ARGN})
  string(REPLACE "/" "_" name "${area}")
  quv_area_targets(deps quv_core_ ${ARG_DEPENDS})
  set(serial)
  if(ARG_RUN_SERIAL)
    set(serial RUN_SERIAL)
  endif()
  quv_test_executable(quv_core_${name}_tests core_${name} quv_core_${name} LAUNCHER "${ARG_LAUNCHER}"
                      LINKS ${deps} ${ARG_LIBS} ${serial})
endfunction()

# Everything a target links, directly or through other targets, one name per entry (aliases resolved,
# generator-expression wrappers such as $<LINK_ONLY:...> taken off).
function(quv_link_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    string(REGEX REPLACE "^::@\\([^)]*\\)" "" item "${item}")
    if(item STREQUAL "" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    if(TARGET "${item}")
      get_target_property(aliased "${item}" ALIASED_TARGET)
      if(aliased)
        list(APPEND queue "${aliased}")
        continue()
      endif()
      get_target_property(type "${item}" TYPE)
      set(links "")
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(direct "${item}" LINK_LIBRARIES)
        if(direct)
          list(APPEND links ${direct})
        endif()
      endif()
      get_target_property(interface "${item}" INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND links ${interface})
      endif()
      list(APPEND queue ${links})
    endif()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Writes, at the end of configuring, every core target with its link closure to <file> (one line per
# target: the target, a colon, the names), for the CTest test "core.noqt".
function(quv_write_core_links file)
  get_property(targets GLOBAL PROPERTY QUV_CORE_AREAS)
  quv_write_links("${file}" ${targets})
endfunction()

# Writes the targets given with their link closures to <file>, one line per target as above.
function(quv_write_links file)
  set(targets ${ARGN})
  set(text "")
  foreach(target IN LISTS targets)
    quv_link_closure(${target} closure)
    list(JOIN closure " " names)
    string(APPEND text "${target}: ${names}\n")
  endforeach()
  file(WRITE "${file}" "${text}")
endfunction()

# quv_app_tests(<folder> <library> [LINKS <target>...])
# Builds tests/app/<folder>/*.cpp into quv_app_<folder>_tests over <library>, each test case run by the model
# harness's main under a QCoreApplication (offscreen, no display), labelled app_<folder>.
function(quv_app_tests folder library)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  quv_test_executable(quv_app_${name}_tests app_${name} ${library} MAIN quv_model_test_main LINKS ${ARG_LINKS})
  if(TARGET quv_app_${name}_tests)
    set_target_properties(quv_app_${name}_tests PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# quv_view_tests(<folder> <library> [DISPLAY] [LINKS <target>...] [ENVIRONMENT <NAME=value>...])
# Builds tests/app/<folder>/*.cpp into quv_app_<folder>_tests over <library>, each test case run under a
# QApplication, labelled app_<folder> and drawn offscreen. With DISPLAY the tests need an X display (WebEngine,
# window activation): they run through tests/support/with-display (Xvfb and a private session bus) and are
# labelled "xvfb", which scripts/test runs under one xvfb-run.
function(quv_view_tests folder library)
  cmake_parse_arguments(ARG "DISPLAY" "" "LINKS;ENVIRONMENT" ${ARGN})
  string(REPLACE "/" "_" name "${folder}")
  if(ARG_DISPLAY)
    quv_test_executable(quv_app_${name}_tests xvfb ${library} MAIN quv_display_test_main
                        LAUNCHER "${PROJECT_SOURCE_DIR}/tests/support/with-display" LINKS ${ARG_LINKS}
                        ENVIRONMENT ${ARG_ENVIRONMENT})
  else()
    quv_test_executable(quv_app_${name}_tests app_${name} ${library} MAIN quv_gui_test_main LINKS ${ARG_LINKS}
                        ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
  if(TARGET quv_app_${name}_tests)
    set_target_properties(quv_app_${name}_tests PROPERTIES AUTOMOC ON)
  endif()
endfunction()
