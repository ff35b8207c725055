// ClaudeWrapperProvider: the installed Claude CLI as the model of a conversation. Requests with tools run on
// long-lived CLI processes in the wrapper pool; a request without tools goes to the side provider when one is set,
// or else to one run of the CLI in one-shot mode.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/wrapper_sessions.h"
#include "engine/foundation/model_provider.h"

namespace quv {

class ClaudeWrapperProvider final : public WarmableProvider {
 public:
  // Starts one process for a launch and a request in place of a ClaudeSession.
  using Starter = std::function<std::expected<std::shared_ptr<WrapperAgent>, WrapperError>(
      const ClaudeLaunch&, const ModelRequest&, std::stop_token)>;

  // `sessions` is the process-wide pool unless another is given.
  explicit ClaudeWrapperProvider(ClaudeLaunch launch, std::shared_ptr<ModelProvider> side = nullptr,
                                 std::optional<std::string> sideModel = std::nullopt,
                                 std::shared_ptr<WrapperSessions> sessions = nullptr);

  ProviderStream stream(ModelRequest request) override;
  // Starts a spare process for a request with tools; nothing for one without.
  void warm(const ModelRequest& request) override;

  void setStarter(Starter starter) { starter_ = std::move(starter); }
  // The pool key: "claude-cli", the path, the alias and the working folder, NUL-separated. The environment is not
  // part of it.
  std::string key() const;
  // Where requests without tools go, and the model they name there; none: to the CLI as well.
  const std::shared_ptr<ModelProvider>& side() const { return side_; }
  const std::optional<std::string>& sideModel() const { return sideModel_; }

 private:
  WrapperSessions::Start startFunction() const;
  ProviderStream runOnce(ModelRequest request) const;

  const ClaudeLaunch launch_;
  const std::shared_ptr<ModelProvider> side_;
  const std::optional<std::string> sideModel_;
  const std::shared_ptr<WrapperSessions> sessions_;
  Starter starter_;
};

}  // namespace quv
