// OllamaWrapperProvider: a Codex or Copilot wrapper model as the model of a conversation. Requests with tools run on
// long-lived CLI processes in the wrapper pool, keyed by the wrapper, the CLI, the server, the model and the working
// folder; a request without tools (a side call) goes straight to the Ollama server through the side provider.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "engine/agentcli/codex_session.h"
#include "engine/agentcli/copilot_session.h"
#include "engine/agentcli/ollama_launch.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/agentcli/wrapper_sessions.h"
#include "engine/foundation/model_provider.h"

namespace quv {

class OllamaWrapperProvider final : public WarmableProvider {
 public:
  // Starts one process for a launch and a request in place of the wrapper's own session.
  using Starter = std::function<std::expected<std::shared_ptr<WrapperAgent>, WrapperError>(
      const OllamaLaunch&, const ModelRequest&, std::stop_token)>;

  // `sessions` is the process-wide pool unless another is given.
  OllamaWrapperProvider(OllamaWrapper wrapper, OllamaLaunch launch, std::shared_ptr<ModelProvider> side,
                        std::shared_ptr<WrapperSessions> sessions = nullptr);

  ProviderStream stream(ModelRequest request) override;
  // Starts a spare process for a request with tools; nothing for one without.
  void warm(const ModelRequest& request) override;

  void setStarter(Starter starter) { starter_ = std::move(starter); }
  // Where the sessions make their folders and time their requests (tests).
  void setOptions(CodexOptions codex, CopilotOptions copilot) {
    codexOptions_ = std::move(codex);
    copilotOptions_ = std::move(copilot);
  }
  // The pool key: the wrapper's protocol name, the CLI's path, the server, the model and the working folder,
  // NUL-separated. The server's key and the environment are not part of it.
  std::string key() const;

 private:
  WrapperSessions::Start startFunction() const;

  const OllamaWrapper wrapper_;
  const OllamaLaunch launch_;
  const std::shared_ptr<ModelProvider> side_;
  const std::shared_ptr<WrapperSessions> sessions_;
  Starter starter_;
  CodexOptions codexOptions_;
  CopilotOptions copilotOptions_;
};

}  // namespace quv
