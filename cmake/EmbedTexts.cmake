# Writes a C++ source that holds the files below a folder byte for byte, as a table of (path, text) pairs.
# Usage: cmake -DFOLDER=<folder> -DOUT=<file.cpp> -DNAMESPACE=<c++ namespace> -P EmbedTexts.cmake
# The source defines NAMESPACE::files (paths relative to FOLDER, "/"-separated, sorted) and NAMESPACE::fileCount.
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE paths RELATIVE "${FOLDER}" "${FOLDER}/*")
list(SORT paths)
set(arrays "")
set(rows "")
set(index 0)
foreach(path IN LISTS paths)
  file(READ "${FOLDER}/${path}" bytes HEX)
  string(LENGTH "${bytes}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  string(APPEND arrays "constexpr char text${index}[] = {${bytes}'\\0'};\n")
  string(APPEND rows "    {std::string_view(\"${path}\"), std::string_view(text${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
set(content "// Generated from ${FOLDER} by EmbedTexts.cmake; do not edit.
#include <cstddef>
#include <string_view>
#include <utility>

namespace ${NAMESPACE} {
namespace {
${arrays}}  // namespace

extern const std::pair<std::string_view, std::string_view> files[];
extern const std::size_t fileCount;
// Constant-initialised, so texts read during other files' static initialisation are already there.
constinit const std::pair<std::string_view, std::string_view> files[] = {
${rows}};
const std::size_t fileCount = ${index};

}  // namespace ${NAMESPACE}
")
# Rewrites the file only when it changes, so an unchanged text rebuilds nothing.
file(CONFIGURE OUTPUT "${OUT}" CONTENT "${content}" @ONLY)
