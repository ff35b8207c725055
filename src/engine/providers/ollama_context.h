// Asking an Ollama server about one model: the context window it will really run the model with, with
// where that figure came from, and whether the model takes images. Neither fails: a server that cannot
// say leaves the caller with what it knew before.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/net/http_client.h"
#include "engine/providers/window_source.h"

namespace quv::ollama_context {

struct Window {
  std::int64_t size = 0;  // tokens, above zero
  WindowSource source = WindowSource::ollamaLoaded;
  friend bool operator==(const Window&, const Window&) = default;
};

// The loaded model's size from "/api/ps"; else, from "/api/show", the Modelfile's num_ctx, or for a cloud
// model (":cloud" or "-cloud") its model_info context length. Names match without case and ":latest".
std::optional<Window> detect(std::string_view baseURL, std::string_view model, const std::optional<std::string>& key,
                             const HTTPClient& http, std::stop_token stop = {});
// From "/api/show": "supports_vision", else whether "capabilities" lists "vision"; nothing when unsaid.
std::optional<bool> vision(std::string_view baseURL, std::string_view model, const std::optional<std::string>& key,
                           const HTTPClient& http, std::stop_token stop = {});

}  // namespace quv::ollama_context
