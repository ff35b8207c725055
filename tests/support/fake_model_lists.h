// The model-list and model-detail answers of the Anthropic, OpenAI-compatible and Ollama APIs as their
// servers write them ("/v1/models", "/models", "/api/tags", "/api/ps", "/api/show"), and a handler that
// serves fixed answers by method and path with the servers' 404 for everything else.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/http_server.h"

namespace quv::test {

namespace fake_lists {

// Anthropic's first page of GET /v1/models.
std::string anthropicModels(const std::vector<std::string>& ids);

// One element of an OpenAI-style "data" list; `extra` holds further members as JSON text without braces
// (e.g. R"("max_model_len":32768)"), as vLLM, LiteLLM and other servers add them.
struct OpenAIModel {
  std::string id;
  std::string extra;
};
std::string openAIModels(const std::vector<OpenAIModel>& models);

// Ollama's GET /api/tags.
std::string ollamaTags(const std::vector<std::string>& names);
// One running model of GET /api/ps; `contextLength` is the JSON text of its "context_length".
struct Loaded {
  std::string name;
  std::string contextLength;
};
std::string ollamaPs(const std::vector<Loaded>& models);
// POST /api/show: the Modelfile parameters text, "model_info" members as JSON text without braces, and
// the capabilities.
std::string ollamaShow(std::string_view parameters, std::string_view modelInfo,
                       const std::vector<std::string>& capabilities);

}  // namespace fake_lists

// Answers "METHOD /path" (e.g. "GET /api/ps") from the table; anything else gets 404 "404 page not found".
Handler routes(std::map<std::string, Response> table);

}  // namespace quv::test
