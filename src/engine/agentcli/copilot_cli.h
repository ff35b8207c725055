// How the Copilot CLI is started in its headless server mode for one conversation over an Ollama model, and the
// JSON bodies the session sends it: the session's creation (only the workbench's tools, everything of the CLI's
// own switched off), the options update, a tool's result, and the fixed answers to the CLI's own requests.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agentcli/ollama_launch.h"
#include "engine/base/files.h"
#include "engine/foundation/model_request.h"
#include "engine/foundation/reasoning.h"
#include "engine/json/json_value.h"
#include "engine/proc/process_spawn.h"

namespace quv::copilot_cli {

// The protocol version of the CLI's SDK channel this workbench speaks.
inline constexpr std::int64_t protocolVersion = 3;

// The six arguments after the executable.
std::vector<std::string> args();
// The provider's wire API: "completions" without a reasoning level, else "responses" (also for reasoning off).
std::string wire(const Reasoning& reasoning);
// Makes `dir/bin` (0700) and gives the child's whole environment: the common variables of the launch's own
// (HOME kept, PATH never) and the COPILOT_ settings that point it at the Ollama server, the model and `home`.
std::expected<Environment, files::FileError> environment(const std::filesystem::path& dir,
                                                         const std::filesystem::path& home,
                                                         const OllamaLaunch& launch, const Reasoning& reasoning);
// The params of "session.create".
JSONValue createParams(std::string_view sessionID, const OllamaLaunch& launch, std::string_view cwd,
                       const ModelRequest& request);
// The params of "session.options.update".
JSONValue optionsUpdate(std::string_view sessionID);
// One tool call's result; an empty text is sent as "(no output)".
JSONValue toolResult(std::string_view content, bool isError);

// The answer to one request of the CLI: `result` when present, else an error with `code` and `message`.
struct Answer {
  std::optional<JSONValue> result;
  std::int64_t code = 0;
  std::string message;
  friend bool operator==(const Answer&, const Answer&) = default;
};
Answer reply(std::string_view method, const JSONValue* params);

}  // namespace quv::copilot_cli
