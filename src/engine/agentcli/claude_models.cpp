/*
 * Starts a CLI process, writes one request to it and reads its output until the matching answer, a
 * failure or the deadline. answerOf recognises the answer among the other lines, and modelsOf
 * turns it into the list or an error. The private folder is made before the process and outlives
 * it, as it is both the working folder and the home of the empty search path. Once the process has
 * started, every result passes through the one stop at the end.
 */
#include "engine/agentcli/claude_models.h"

#include <chrono>

#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/private_folder.h"
#include "engine/agentcli/wrapper_process.h"
#include "engine/base/text.h"
#include "engine/json/json_members.h"

namespace quv::claude_cli {

namespace {

// The id in this text must equal kRequestID, or answerOf would pass over the reply until the time
// ran out. The closing newline marks the end of the request line.
constexpr std::string_view kRequest =
    R"({"type":"control_request","request_id":"quv-models","request":{"subtype":"initialize"}})"
    "\n";
constexpr std::string_view kRequestID = "quv-models";
constexpr std::string_view kNoList = "claude wrapper: claude gave no model list";

// The answer's "response" object, when the line is the answer.
const JSONValue* answerOf(const JSONValue& line) {
  if (json_members::stringOrEmpty(line, "type") != "control_response") return nullptr;
  const JSONValue* response = line.find("response");
  if (!response || !response->isObject()) return nullptr;
  const JSONValue* id = response->find("request_id");
  // A control response to some other request is passed over like any other line.
  if (!id || id->stringValue() != kRequestID) return nullptr;
  return response;
}

std::expected<std::vector<ClaudeModel>, WrapperError> modelsOf(const JSONValue& response) {
  if (json_members::stringOrEmpty(response, "subtype") != "success") {
    return std::unexpected(WrapperError{"claude wrapper: the model list request failed"});
  }
  std::vector<ClaudeModel> models;
  // The list sits two levels down: the line's "response" holds the subtype and id, and a second
  // "response" inside it holds "models".
  const JSONValue* inner = response.find("response");
  const JSONValue* listed = inner ? inner->find("models") : nullptr;
  if (listed && listed->isArray()) {
    for (const JSONValue& element : *listed->asArray()) {
      std::string value(json_members::stringOrEmpty(element, "value"));
      // An entry without a value cannot be selected, so it is skipped; a missing display name or
      // description merely becomes empty text.
      if (value.empty()) continue;
      models.push_back({std::move(value), std::string(json_members::stringOrEmpty(element, "displayName")),
                        std::string(json_members::stringOrEmpty(element, "description"))});
    }
  }
  // A missing list, one that is no array and one without a usable entry all end here, so success
  // means at least one model.
  if (models.empty()) return std::unexpected(WrapperError{"claude wrapper: claude gave no models"});
  return models;
}

}  // namespace

std::expected<std::vector<ClaudeModel>, WrapperError> fetchModels(const std::string& path,
                                                                  const Environment& environment,
                                                                  double timeoutSeconds) {
  auto folder = PrivateFolder::make();
  if (!folder) return std::unexpected(folder.error());
  auto env = isolatedEnvironment(folder->path(), environment);
  if (!env) return std::unexpected(WrapperError{env.error().describe()});
  for (const auto& [name, value] : quietEnv()) {
    // Set after the isolation, so these values replace any of the same name. Of the 22 quiet
    // variables the three in listRemote are left out, and 19 are set.
    if (!listRemote().contains(name)) (*env)[name] = value;
  }

  auto started = WrapperProcess::start({path, streamArgs(), std::move(*env), folder->path(), {}, {}});
  if (!started) return std::unexpected(WrapperError{started.error().describe()});
  auto process = *started;
  // Wrapped in a lambda so that its early returns still reach the stop below.
  auto outcome = [&]() -> std::expected<std::vector<ClaudeModel>, WrapperError> {
    // A CLI that ends before it takes the request gave no list, whether the write found it gone, lost the
    // pipe under it or went into the pipe before it ended.
    if (!process->write(kRequest)) return std::unexpected(WrapperError{std::string(kNoList)});
    // One deadline covers the whole wait: with 10 seconds, a line passed over after 4 leaves 6 for
    // the answer, so chatter cannot prolong it.
    const MonoTime deadline = std::chrono::steady_clock::now() + durationFromSeconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      auto line = process->lines()->next({}, deadline);
      if (!line) break;
      auto parsed = JSONValue::parse(text::repairUTF8(*line));
      if (!parsed) continue;
      // The answer points into `parsed`, so modelsOf copies the strings out before this pass of
      // the loop ends.
      if (const JSONValue* answer = answerOf(*parsed)) return modelsOf(*answer);
    }
    return std::unexpected(WrapperError{std::string(kNoList)});
  }();
  process->stop(false);
  return outcome;
}

}  // namespace quv::claude_cli
