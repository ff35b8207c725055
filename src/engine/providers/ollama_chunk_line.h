// The usual line of an Ollama chat answer, read without a JSON parse: the server sends all but the last
// line of an answer in one form, and a full parse of each cost more than everything else done with it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quv::ollama_chunk_line {

struct Chunk {
  std::string_view content;   // decoded, as the thinking: a view into the line or into its scratch string
  std::string_view thinking;  // empty when the line has none
};

// The pieces of a line that is exactly
//   {"model":"...","created_at":"...","message":{"role":"assistant","content":"..."},"done":false}
// or the same with ,"thinking":"..." after the content, with no blank between tokens and strings as
// plain_json_scan reads them. Nothing for every other line, which is left to the full parse: a line read here
// gives what that parse would. `wellFormed`: the line is known to be well-formed UTF-8, and its strings are not
// checked again.
std::optional<Chunk> read(std::string_view line, std::string& contentScratch, std::string& thinkingScratch,
                          bool wellFormed = false);

}  // namespace quv::ollama_chunk_line
