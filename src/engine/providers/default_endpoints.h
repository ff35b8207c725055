// The addresses a model row, a provider preset or a warm-up falls back to when none is given.
#pragma once

#include <string_view>

namespace quv::default_endpoints {

inline constexpr std::string_view anthropic = "https://api.anthropic.com";
inline constexpr std::string_view openai = "https://api.openai.com/v1";
// The local Ollama server; its OpenAI-style endpoint is this address followed by "/v1".
inline constexpr std::string_view ollama = "http://127.0.0.1:11434";

}  // namespace quv::default_endpoints
