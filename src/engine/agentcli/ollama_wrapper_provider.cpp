#include "engine/agentcli/ollama_wrapper_provider.h"

#include <utility>

#include "engine/agentcli/codex_cli.h"

namespace quv {

namespace {

using Started = std::expected<std::shared_ptr<WrapperAgent>, WrapperError>;

Started startCopilot(const OllamaLaunch& launch, const ModelRequest& request, std::stop_token stop,
                     const CopilotOptions& options) {
  auto session = CopilotSession::make(launch, request, options);
  if (!session) return std::unexpected(session.error());
  if (auto opened = (*session)->open(launch, request, stop); !opened) {
    (*session)->kill();
    return std::unexpected(opened.error());
  }
  return std::shared_ptr<WrapperAgent>(std::move(*session));
}

Started startCodex(const OllamaLaunch& launch, const ModelRequest& request, std::stop_token stop,
                   const CodexOptions& options) {
  auto session = CodexSession::start(launch, request, true, stop, options);
  // A CLI that refuses the model catalogue gets one more start without it (and without the effort it carries).
  if (!session && CodexSession::catalogRefused(session.error()) &&
      codex_cli::catalog(launch.model, request.reasoning)) {
    session = CodexSession::start(launch, request, false, stop, options);
  }
  if (!session) return std::unexpected(session.error());
  return std::shared_ptr<WrapperAgent>(std::move(*session));
}

}  // namespace

OllamaWrapperProvider::OllamaWrapperProvider(OllamaWrapper wrapper, OllamaLaunch launch,
                                             std::shared_ptr<ModelProvider> side,
                                             std::shared_ptr<WrapperSessions> sessions)
    : wrapper_(std::move(wrapper)),
      launch_(std::move(launch)),
      side_(std::move(side)),
      sessions_(sessions ? std::move(sessions) : WrapperSessions::shared().shared_from_this()) {}

std::string OllamaWrapperProvider::key() const {
  std::string key = wrapper_.protocolName;
  for (const std::string* part : {&launch_.path, &launch_.ollamaBase, &launch_.model}) {
    key += '\0';
    key += *part;
  }
  key += '\0';
  if (launch_.directory) key += launch_.directory->string();
  return key;
}

WrapperSessions::Start OllamaWrapperProvider::startFunction() const {
  return [launch = launch_, starter = starter_, copilot = wrapper_.name == OllamaWrapper::copilot().name,
          codexOptions = codexOptions_,
          copilotOptions = copilotOptions_](const ModelRequest& request, std::stop_token stop) -> Started {
    if (starter) return starter(launch, request, std::move(stop));
    if (copilot) return startCopilot(launch, request, std::move(stop), copilotOptions);
    return startCodex(launch, request, std::move(stop), codexOptions);
  };
}

ProviderStream OllamaWrapperProvider::stream(ModelRequest request) {
  if (!request.tools.empty()) return sessions_->stream(key(), request, startFunction());
  request.model = launch_.model;
  return side_->stream(std::move(request));
}

void OllamaWrapperProvider::warm(const ModelRequest& request) {
  if (request.tools.empty()) return;
  sessions_->warm(key(), request, startFunction());
}

}  // namespace quv
