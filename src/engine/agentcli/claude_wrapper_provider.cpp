/*
 * Routes each request by whether it has tools: those with tools go to the session pool, the others
 * to the side provider or a one-shot run. stream() and warm() use the same key() and
 * startFunction(), so a warmed process is filed under the key a later stream() asks for.
 */
#include "engine/agentcli/claude_wrapper_provider.h"

#include <utility>

#include "engine/agentcli/claude_one_shot.h"
#include "engine/agentcli/claude_session.h"
#include "engine/stream/run_registry.h"

namespace quv {

// Without a given pool the provider takes shared ownership of the process-wide one.
ClaudeWrapperProvider::ClaudeWrapperProvider(ClaudeLaunch launch, std::shared_ptr<ModelProvider> side,
                                             std::optional<std::string> sideModel,
                                             std::shared_ptr<WrapperSessions> sessions)
    : launch_(std::move(launch)),
      side_(std::move(side)),
      sideModel_(std::move(sideModel)),
      sessions_(sessions ? std::move(sessions) : WrapperSessions::shared().shared_from_this()) {}

// The NULs keep neighbouring parts from running together: "a" with "bc" differs from "ab" with
// "c".
std::string ClaudeWrapperProvider::key() const {
  std::string key(claude_cli::modelID);
  key += '\0';
  key += launch_.path;
  key += '\0';
  key += launch_.alias;
  key += '\0';
  if (launch_.directory) key += launch_.directory->string();
  return key;
}

WrapperSessions::Start ClaudeWrapperProvider::startFunction() const {
  // Captures copies, so the function does not depend on this provider's lifetime, and a later
  // setStarter() does not change it.
  return [launch = launch_, starter = starter_](const ModelRequest& request, std::stop_token stop)
             -> std::expected<std::shared_ptr<WrapperAgent>, WrapperError> {
    if (starter) return starter(launch, request, std::move(stop));
    auto session = ClaudeSession::start(launch, request);
    if (!session) return std::unexpected(session.error());
    return std::shared_ptr<WrapperAgent>(std::move(*session));
  };
}

ProviderStream ClaudeWrapperProvider::stream(ModelRequest request) {
  if (!request.tools.empty()) return sessions_->stream(key(), request, startFunction());
  // Both are needed; a side provider without a model name falls through to the one-shot run.
  if (side_ && sideModel_) {
    request.model = *sideModel_;
    return side_->stream(std::move(request));
  }
  return runOnce(std::move(request));
}

ProviderStream ClaudeWrapperProvider::runOnce(ModelRequest request) const {
  auto [sink, events] = makeChannel<ProviderEvent, ModelError>();
  RunRegistry::shared().start([launch = launch_, request = std::move(request), sink](std::stop_token quit) {
    // Joins two reasons to stop, the reader leaving and the registry quitting, into the one token
    // the run takes.
    std::stop_source stop;
    std::stop_callback left(sink.stopToken(), [&stop] { stop.request_stop(); });
    std::stop_callback quitting(quit, [&stop] { stop.request_stop(); });
    auto answer = claude_cli::runOnce(launch, request, 600, stop.get_token());
    // Tested before the answer, so a stopped run ends as a cancellation even if it also failed or
    // finished.
    if (stop.stop_requested()) return sink.fail(Cancellation{});
    if (!answer) return sink.fail(modelError(answer.error()));
    sink.push(ProviderEvent::textDelta(answer->text));
    // The same text goes out as a delta and as a whole block, as there is no partial output to
    // stream.
    sink.push(ProviderEvent::block(TextBlock{answer->text}));
    sink.push(ProviderEvent::usage(answer->usage));
    sink.push(ProviderEvent::finished("end_turn"));
    sink.close();
  });
  return std::move(events);
}

void ClaudeWrapperProvider::warm(const ModelRequest& request) {
  if (request.tools.empty()) return;
  sessions_->warm(key(), request, startFunction());
}

}  // namespace quv
