// Which provider serves a catalogue model: a wrapped command-line agent (an Ollama wrapper or the Claude CLI),
// a model of the signed-in account, or one of the user's own rows with its key.
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "core/settings/mcp_launch.h"
#include "engine/account/account_provider.h"
#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/claude_wrapper_provider.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/agentcli/ollama_wrapper_provider.h"
#include "engine/net/line_transport.h"
#include "engine/providers/renamed_provider.h"

namespace quv::app {

// Picks the object that will serve a chosen model, and the sign-in a web search can use. Models
// with a cliPath are tried first, then the user's rows, and what remains needs the signed-in
// account. A CLI provider may carry a second, ordinary provider beside it, made through the same
// key and row steps. Failures come back as text in the expected value, so nothing here shows a
// notice.
std::optional<std::string> AccountModels::accountServerID() const {
  if (!*account) return std::nullopt;
  return (*account)->server.id;
}

// The base URL comes from the model itself if it is a sign-in model, else from the first sign-in
// model, else from the session's first endpoint. With a user row selected and two sign-in models
// known, the first of the two supplies it.
std::optional<web_search_setup::SignIn> AccountModels::searchSignIn(const QuvModel& model) const {
  if (!*account) return std::nullopt;
  std::string base;
  if (model.isSignIn()) {
    base = model.endpoint.baseURL;
  } else if (!signInModels_.empty()) {
    base = signInModels_.front().endpoint.baseURL;
  } else if (*session && !(*session)->endpoints.empty()) {
    base = (*session)->endpoints.front().baseURL;
  }
  // A sign-in model with an empty base URL also ends here, because its branch does not fall
  // through to the others.
  if (base.empty()) return std::nullopt;
  return web_search_setup::SignIn{std::move(base), *account};
}

std::expected<std::shared_ptr<ModelProvider>, std::string> AccountModels::provider(
    const QuvModel& model, const std::optional<std::string>& folder) {
  const auto transport = std::make_shared<CurlLineTransport>();
  // The user's own rows, each with its key.
  const auto rowProvider = [&](const UserModelRow& row) -> std::expected<std::shared_ptr<ModelProvider>, std::string> {
    auto key = providerKeys().key(row);
    if (!key) return std::unexpected(key.error().describe());
    auto made = row.makeProvider(*key, transport);
    if (!made) return std::unexpected(made.error().describe());
    return *made;
  };

  if (model.cliPath) {
    // An explicit folder wins over the selected session's cwd; with neither, the directory stays
    // empty.
    std::optional<std::filesystem::path> directory;
    if (folder) {
      directory = *folder;
    } else if (const auto meta = model_.selectedMeta()) {
      directory = meta->cwd;
    }
    Environment environment = mcp_launch::environment(model_.env().environment);
    // Both a side row and a protocol name found among the wrappers are needed. If either is
    // lacking, control goes on to the Claude launch below.
    if (model.side && model.endpoint.protocolName) {
      const auto& wrappers = OllamaWrapper::all();
      const auto wrapper = std::ranges::find_if(
          wrappers, [&](const OllamaWrapper& w) { return w.protocolName == *model.endpoint.protocolName; });
      if (wrapper != wrappers.end()) {
        auto key = providerKeys().key(*model.side);
        if (!key) return std::unexpected(key.error().describe());
        auto side = model.side->makeProvider(*key, transport);
        if (!side) return std::unexpected(side.error().describe());
        OllamaLaunch launch{*model.cliPath, model.side->id, model.side->address(), *key, directory,
                            std::move(environment)};
        return std::make_shared<OllamaWrapperProvider>(*wrapper, std::move(launch), *side);
      }
    }
    const auto& models = *modelList;
    // The first listed model without a cliPath becomes the side provider. That condition also
    // bounds the recursion: the inner call skips this whole branch, so it goes one level deep. If
    // that provider cannot be made, the Claude provider is not made either.
    const auto sideModel = std::ranges::find_if(models, [](const QuvModel& m) { return !m.cliPath; });
    std::shared_ptr<ModelProvider> side;
    std::optional<std::string> sideName;
    if (sideModel != models.end()) {
      auto made = provider(*sideModel, std::nullopt);
      if (!made) return std::unexpected(made.error());
      side = *made;
      sideName = sideModel->remote.value_or(sideModel->id);
    }
    ClaudeLaunch launch{*model.cliPath, claude_cli::alias(model.id), directory, std::move(environment)};
    return std::make_shared<ClaudeWrapperProvider>(std::move(launch), std::move(side), std::move(sideName));
  }
  if (model.row) return rowProvider(*model.row);
  // Neither a CLI nor a row is left at this point, so only the account can serve the model.
  if (!*account) return std::unexpected(std::string("no account"));
  std::shared_ptr<ModelProvider> made = std::make_shared<AccountProvider>(model.endpoint, *account, transport);
  if (model.remote) made = std::make_shared<RenamedProvider>(std::move(made), *model.remote);
  return made;
}

}  // namespace quv::app
