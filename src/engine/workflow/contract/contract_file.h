// ContractFile: the contract block at the end of an issue body, between the start marker, optional
// whitespace, one JSON object in braces, optional whitespace and the end marker. extract finds every block
// with a linear scan (a body of a megabyte full of start markers and braces stays fast) that gives exactly
// the matches of the block's regular expression, markerRe.
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/regex.h"
#include "engine/workflow/json/jv.h"

namespace quv::workflow {

// Why no contract came out of a body: a finding code and its detail (possibly empty).
struct ContractFailure {
  std::string code;
  std::string detail;
  friend bool operator==(const ContractFailure&, const ContractFailure&) = default;
};

namespace ContractFile {

inline constexpr std::string_view startMarker = "<!-- agent-workflow-contract:v1:start";
inline constexpr std::string_view endMarker = "agent-workflow-contract:v1:end -->";
// The block as one ICU pattern; its whitespace is tab to carriage return, space, U+001C to U+001F, U+0085
// and every separator.
inline constexpr std::string_view markerPattern =
    "(?s)<!-- agent-workflow-contract:v1:start[\\t\\n\\x0B\\f\\r \\x1C-\\x1F\\x{85}\\p{Z}]*(\\{.*?\\})"
    "[\\t\\n\\x0B\\f\\r \\x1C-\\x1F\\x{85}\\p{Z}]*agent-workflow-contract:v1:end -->";

// markerPattern compiled, once.
const std::shared_ptr<const Regex>& markerRe();

// One block: the byte range of the whole match and of its braces.
struct Block {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t jsonBegin = 0;
  std::size_t jsonEnd = 0;
  friend bool operator==(const Block&, const Block&) = default;
};
// Every non-overlapping match of markerRe, in order, found in time linear in the body's length.
std::vector<Block> blocks(std::string_view body);

// The JSON text of a block's braces read as the contract object.
std::expected<JObject, ContractFailure> decodeObject(std::string_view json);
// The contract object of the body's one block.
std::expected<JObject, ContractFailure> extract(std::string_view body);

// Whether `needle` occurs in `haystack` byte for byte; an empty needle never does.
bool contains(std::string_view haystack, std::string_view needle);

}  // namespace ContractFile
}  // namespace quv::workflow
