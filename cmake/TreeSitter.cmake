# The bash grammar the permission rules read shell commands with: tree-sitter's runtime and its bash grammar,
# from the npm packages tree-sitter and tree-sitter-bash (both MIT) that scripts/setup unpacks outside the checkout
# by this same folder rule, built here into the static C library quv::bash_grammar.
include(${CMAKE_CURRENT_LIST_DIR}/CacheFolder.cmake)
quv_cache_folder(QUV_TREE_SITTER_DIR tree-sitter "Folder where scripts/setup unpacks the bash grammar")
set(tree_sitter_runtime "${QUV_TREE_SITTER_DIR}/tree-sitter/vendor/tree-sitter/lib")
set(tree_sitter_bash "${QUV_TREE_SITTER_DIR}/tree-sitter-bash/src")
foreach(file "${tree_sitter_runtime}/src/lib.c" "${tree_sitter_bash}/parser.c" "${tree_sitter_bash}/scanner.c")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "The bash grammar's source ${file} is missing: run scripts/setup")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${QUV_TREE_SITTER_DIR}/.installed")

add_library(quv_bash_grammar STATIC
  "${tree_sitter_runtime}/src/lib.c" "${tree_sitter_bash}/parser.c" "${tree_sitter_bash}/scanner.c")
set_target_properties(quv_bash_grammar PROPERTIES C_STANDARD 11 C_EXTENSIONS ON POSITION_INDEPENDENT_CODE ON)
target_include_directories(quv_bash_grammar PRIVATE "${tree_sitter_runtime}/src" "${tree_sitter_bash}")
target_include_directories(quv_bash_grammar SYSTEM PUBLIC "${tree_sitter_runtime}/include")
# Their code is theirs: no warnings of ours. The generated parser is mostly tables; it is optimised in every
# build so that a long command reads as fast in the Debug presets as in the package.
target_compile_options(quv_bash_grammar PRIVATE -w)
# The runtime calls the grammar's scanner through function pointers whose C prototypes differ only in "()" and
# "(void)"; clang's function-type check (part of -fsanitize=undefined) would stop every parse on it.
if(CMAKE_C_COMPILER_ID STREQUAL "Clang" AND QUV_SANITIZE)
  target_compile_options(quv_bash_grammar PRIVATE -fno-sanitize=function)
endif()
set_source_files_properties("${tree_sitter_bash}/parser.c" PROPERTIES COMPILE_OPTIONS "-O1")
add_library(quv::bash_grammar ALIAS quv_bash_grammar)
