// Rules shared by every MCP server setting: how a server or tool name is mapped for the model.
#pragma once

#include <string>
#include <string_view>

namespace quv::mcp_config {

// The text Unicode scalar by scalar: an ASCII letter or digit, "_" and "-" stay, every other scalar
// (spaces, ".", each scalar of a non-ASCII or combined character) becomes one "_". Ill-formed UTF-8
// counts one "_" per maximal ill-formed sequence.
std::string sanitize(std::string_view text);

}  // namespace quv::mcp_config
