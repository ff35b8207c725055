#include "engine/providers/ollama_chunk_line.h"

#include "engine/json/plain_json_scan.h"

namespace quv::ollama_chunk_line {

using plain_json_scan::take;
using plain_json_scan::takeString;

std::optional<Chunk> read(std::string_view line, std::string& contentScratch, std::string& thinkingScratch,
                          bool wellFormed) {
  std::string_view rest = line;
  // The model and the time are read only to know they are strings; the scratch is free until the content.
  if (!take(rest, R"({"model":")") || !takeString(rest, contentScratch, wellFormed) || !take(rest, R"(,"created_at":")") ||
      !takeString(rest, contentScratch, wellFormed) || !take(rest, R"(,"message":{"role":"assistant","content":")")) {
    return std::nullopt;
  }
  Chunk chunk;
  const auto content = takeString(rest, contentScratch, wellFormed);
  if (!content) return std::nullopt;
  chunk.content = *content;
  if (take(rest, R"(,"thinking":")")) {
    const auto thinking = takeString(rest, thinkingScratch, wellFormed);
    if (!thinking) return std::nullopt;
    chunk.thinking = *thinking;
  }
  if (rest != R"(},"done":false})") return std::nullopt;
  return chunk;
}

}  // namespace quv::ollama_chunk_line
