// The command-line wrappers of a personal account: the Claude CLI and the Ollama-backed Codex and Copilot
// CLIs. Each has a switch in the user's settings file and a published state that the model list turns into
// rows. The finding, version checks and listings block, so they run on the worker pool; the Ollama server
// of a switched-on wrapper is retried by the wrapper's own reconnector while it does not answer.
#include <QtCore/QPointer>

#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/mcp_launch.h"
#include "core/settings/quv_strings.h"
#include "engine/agentcli/claude_launch.h"
#include "engine/agentcli/claude_probes.h"
#include "engine/agentcli/wrapper_sessions.h"

namespace quv::app {
namespace {

// Loads, switches and retries the wrappers, with the blocking probes on workers and the published
// state changed after each await. Inputs are gathered before a job starts, so the worker never
// reads the model. Switching on writes the setting only after a probe without a problem, while
// switching off takes effect at once. An Ollama server that cannot be reached is handed to a
// reconnector, whose attempts repeat the same load.
JSONObject settingsObject(const AppSettingsFile& file) { return file.load().value_or(JSONObject{}); }

// Compared with a state's problem text to tell an unreachable server from other problems. Retrying
// depends on that equality, so the load and this function must go on using the same string.
std::string unreachableText() { return QuvStrings::t(ollama_wrapper_setup::unreachableKey); }

}  // namespace

AccountModels::WrapperInputs AccountModels::wrapperInputs() const {
  return WrapperInputs{model_.env().environment,
                       options_.accountShell ? options_.accountShell() : mcp_launch::accountShell()};
}

ollama_wrapper_setup::Request AccountModels::wrapperRequest(const OllamaWrapper& wrapper, bool fresh) {
  WrapperInputs inputs = wrapperInputs();
  // Has to come before the request is filled, since the environment is moved into it there.
  UserModelRow server = OllamaWrapper::server(mcp_launch::environment(inputs.environment), *userRows);
  std::optional<std::string> key;
  // A missing or unreadable key is not an error here; the request goes out without one.
  if (auto found = providerKeys().key(server)) key = *found;
  return ollama_wrapper_setup::Request{.wrapper = wrapper,
                                       .environment = std::move(inputs.environment),
                                       .accountShell = std::move(inputs.accountShell),
                                       .cache = model_.env().paths.dataRoot / wrapper.cacheName(),
                                       .server = std::move(server),
                                       .serverKey = std::move(key),
                                       .fresh = fresh};
}

void AccountModels::switchWritten(const AppSettingsFile::Result<void>& written) {
  if (!written) setNotice(std::string(account_texts::rowSaveFailed) + written.error().describe());
}

// The Claude CLI.

void AccountModels::loadClaude(bool refresh) {
  if (!isPersonal()) return;
  if (!claude_wrapper_setup::enabled(settingsObject(*model_.state().settingsFile))) return;
  // One load at a time: the flag is set before the task starts and cleared when the worker is
  // done.
  if (*claudeLoading) return;
  claudeLoading = true;
  claudeLoadTask(refresh);
}

QCoro::Task<> AccountModels::claudeLoadTask(bool refresh) {
  QPointer self(this);
  // The captures are evaluated here, before the job is handed over, so the worker works on copies
  // of the inputs, path and time.
  auto load = [inputs = wrapperInputs(), cache = model_.env().paths.dataRoot / claude_wrapper_setup::cacheFileName,
               refresh, now = model_.env().clock->now()](std::stop_token) {
    return claude_wrapper_setup::load(inputs.environment, inputs.accountShell, cache, refresh, now);
  };
  std::optional<claude_wrapper_setup::State> state = co_await onWorker(*model_.env().workers, this, std::move(load));
  if (!self) co_return;
  // Without a result the previous state stays published; only the loading flag is cleared.
  if (state) claude = std::move(*state);
  claudeLoading = false;
  rebuildModels(false);
}

void AccountModels::setClaude(bool on) {
  if (on) {
    // Nothing is written yet. claudeOnTask stores the switch once the CLI has been found and is
    // logged in.
    claudeLoading = true;
    claudeOnTask();
    return;
  }
  const AppSettingsFile& file = *model_.state().settingsFile;
  // Off is stored as an absent value, not as false.
  switchWritten(file.set(SettingsKeyPath(claude_wrapper_setup::key.begin(), claude_wrapper_setup::key.end()),
                         std::nullopt));
  claude = claude_wrapper_setup::State{};
  WrapperSessions::shared().shutdown();
  model_.settingsChanged();
  rebuildModels(false);
}

QCoro::Task<> AccountModels::claudeOnTask() {
  QPointer self(this);
  auto check = [inputs = wrapperInputs(), cache = model_.env().paths.dataRoot / claude_wrapper_setup::cacheFileName,
                now = model_.env().clock->now()](std::stop_token) {
    claude_wrapper_setup::State state =
        claude_wrapper_setup::load(inputs.environment, inputs.accountShell, cache, false, now);
    bool signedOut = false;
    // Login is checked only when a CLI was found. A failed check puts its description into the
    // state, a negative answer puts in the not-logged-in text and sets signedOut, and a positive
    // one leaves the loaded state alone.
    if (state.path) {
      auto signedIn = claude_cli::loggedIn(*state.path, mcp_launch::environment(inputs.environment));
      if (!signedIn) {
        state = {state.path, {}, signedIn.error().description};
      } else if (!*signedIn) {
        state = {state.path, {}, std::string(claude_wrapper_setup::notLoggedIn)};
        signedOut = true;
      }
    }
    return std::pair(std::move(state), signedOut);
  };
  auto checked = co_await onWorker(*model_.env().workers, this, std::move(check));
  if (!self) co_return;
  if (!checked) {
    claudeLoading = false;
    co_return;
  }
  auto [state, signedOut] = std::move(*checked);
  // The login command needs a terminal and a selected session to run in; without either, the user
  // gets just the notice below.
  if (signedOut && model_.env().terminals) {
    if (const auto meta = model_.selectedMeta()) {
      model_.env().terminals->run(claude_wrapper_setup::loginCommand(*state.path), *meta);
    }
  }
  claudeLoading = false;
  claude = state;
  // Any problem ends the attempt before the settings file is touched, so the stored switch keeps
  // its earlier value.
  if (state.problem) {
    setNotice(*state.problem);
    model_.settingsChanged();
    co_return;
  }
  const AppSettingsFile& file = *model_.state().settingsFile;
  const auto written =
      file.set(SettingsKeyPath(claude_wrapper_setup::key.begin(), claude_wrapper_setup::key.end()), JSONValue(true));
  model_.settingsChanged();
  rebuildModels(false);
  if (written) {
    setNotice(std::string(account_texts::claudeOnStart) + std::string(claude_cli::modelID) +
              std::string(account_texts::claudeOnEnd));
  } else {
    switchWritten(written);
  }
}

// The Ollama-backed wrappers.

ollama_wrapper_setup::State AccountModels::wrapperState(const OllamaWrapper& wrapper) const {
  // Uses find, so asking about a wrapper that was never loaded gives a default state without
  // adding an entry.
  const auto found = ollamaWrappers->find(wrapper.name);
  return found == ollamaWrappers->end() ? ollama_wrapper_setup::State{} : found->second;
}

void AccountModels::loadWrapper(const OllamaWrapper& wrapper, bool fresh, bool turningOn) {
  if (!isPersonal()) return;
  // A wrapper being turned on is let through although its setting is still off, because the
  // setting is written only after the load succeeds.
  if (!ollama_wrapper_setup::enabled(wrapper, settingsObject(*model_.state().settingsFile)) && !turningOn) return;
  if (ollamaLoading->contains(wrapper.name)) return;
  ollamaLoading.modify([&](auto& names) { names.insert(wrapper.name); });
  wrapperLoadTask(wrapper, fresh, turningOn);
}

// Takes the wrapper by value because the task outlives the caller's reference.
QCoro::Task<> AccountModels::wrapperLoadTask(OllamaWrapper wrapper, bool fresh, bool turningOn) {
  QPointer self(this);
  auto load = [request = wrapperRequest(wrapper, fresh)](std::stop_token stop) {
    return ollama_wrapper_setup::load(request, stop);
  };
  std::optional<ollama_wrapper_setup::State> loaded = co_await onWorker(*model_.env().workers, this, std::move(load));
  if (!self) co_return;
  // Comes before the check for a result, so that an abandoned load does not block later ones for
  // this wrapper.
  ollamaLoading.modify([&](auto& names) { names.erase(wrapper.name); });
  if (!loaded) co_return;
  const ollama_wrapper_setup::State state = std::move(*loaded);
  ollamaWrappers.modify([&](auto& states) { states[wrapper.name] = state; });
  if (state.problem) {
    // Only an unreachable server is worth retrying by itself; other problems are just shown.
    if (*state.problem == unreachableText()) watchOllama(wrapper);
    setNotice(*state.problem);
    if (turningOn) {
      model_.settingsChanged();
    } else {
      rebuildModels(false);
    }
    co_return;
  }
  if (!turningOn) {
    rebuildModels(false);
    co_return;
  }
  const auto written = model_.state().settingsFile->set(ollama_wrapper_setup::key(wrapper), JSONValue(true));
  model_.settingsChanged();
  if (written) {
    setNotice(wrapper.title + std::string(account_texts::ollamaOnMiddle) + wrapper.prefix +
              std::string(account_texts::ollamaOnEnd));
  } else {
    switchWritten(written);
  }
  rebuildModels(false);
}

void AccountModels::setWrapper(const OllamaWrapper& wrapper, bool on) {
  if (on) {
    loadWrapper(wrapper, true, true);
    return;
  }
  // Looked up directly instead of through ollamaReconnector, which would create one merely to stop
  // it. The connection is then reported as up, so the switched-off wrapper leaves no outage
  // behind.
  if (auto found = ollamaReconnectors_.find(wrapper.name); found != ollamaReconnectors_.end()) found->second->stop();
  report(std::string(account_texts::ollamaPrefix) + wrapper.name, true);
  switchWritten(model_.state().settingsFile->set(ollama_wrapper_setup::key(wrapper), std::nullopt));
  ollamaWrappers.modify([&](auto& states) { states.erase(wrapper.name); });
  WrapperSessions::shared().shutdown();
  model_.settingsChanged();
  rebuildModels(false);
}

void AccountModels::watchOllama(const OllamaWrapper& wrapper) { ollamaReconnector(wrapper.name).connectionLost(); }

QCoro::Task<ReconnectAttemptResult> AccountModels::ollamaAttempt(OllamaWrapper wrapper) {
  // The wrapper may have been switched off, or the account changed, since the last attempt.
  // Success then ends the retrying.
  if (!isPersonal() || !ollama_wrapper_setup::enabled(wrapper, settingsObject(*model_.state().settingsFile))) {
    co_return ReconnectAttemptResult::success;
  }
  QPointer self(this);
  // Asks for a fresh load, unlike the one at sign-in.
  auto load = [request = wrapperRequest(wrapper, true)](std::stop_token stop) {
    return ollama_wrapper_setup::load(request, stop);
  };
  std::optional<ollama_wrapper_setup::State> loaded = co_await onWorker(*model_.env().workers, this, std::move(load));
  if (!self || !loaded) co_return ReconnectAttemptResult::success;
  const ollama_wrapper_setup::State state = std::move(*loaded);
  ollamaWrappers.modify([&](auto& states) { states[wrapper.name] = state; });
  if (!state.problem) {
    rebuildModels(false);
    co_return ReconnectAttemptResult::success;
  }
  // Another problem also counts as success, since waiting for the server would not cure it. The
  // state stored above already carries its text, and no notice is set, so repeated attempts stay
  // quiet.
  co_return *state.problem == unreachableText() ? ReconnectAttemptResult::failed : ReconnectAttemptResult::success;
}

}  // namespace quv::app
