// The model list that follows the account and the user's settings: one catalogue of the account's models,
// the user's rows and the wrappers' rows, with the context windows and vision flags detection found.
#include <QtCore/QPointer>

#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/account_async_flow.h"
#include "core/settings/account_flow_decision.h"
#include "core/settings/model_settings.h"
#include "core/workspace/model_choice.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/net/http_client.h"
#include "engine/providers/model_table.h"
#include "engine/providers/quv_models.h"
#include "engine/providers/saved_models.h"
#include "engine/base/korean_particles.h"

namespace quv::app {
namespace {

// The user settings file's object; an unreadable or broken file counts as empty.
JSONObject settingsObject(const AppSettingsFile& file) { return file.load().value_or(JSONObject{}); }

// The separator goes in only once the output has text: {"a", "b"} with ", " gives "a, b", and an
// empty list gives an empty string. Empty items at the front therefore leave no separator behind.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

}  // namespace

// False when signed out as well, so rebuildModels tests for a missing account first and only then
// reads false as a sign-in to another server.
bool AccountModels::isPersonal() const {
  return *account && (*account)->server.id == account_texts::personalID;
}

// Empty when no session is selected, and also when the session's model id is no longer in the
// list.
std::optional<QuvModel> AccountModels::selectedModel() const {
  const auto meta = model_.selectedMeta();
  if (!meta) return std::nullopt;
  for (const QuvModel& entry : *modelList) {
    if (entry.id == meta->model) return entry;
  }
  return std::nullopt;
}

// Fills gaps only: a value the entry already carries wins over a detected one. The window's source
// is set together with the window, so the two stay a pair.
std::vector<QuvModel> AccountModels::applyDetected(std::vector<QuvModel> list) const {
  for (QuvModel& entry : list) {
    if (!entry.vision) {
      if (auto found = detectedVision.find(entry.id); found != detectedVision.end()) entry.vision = found->second;
    }
    if (!entry.contextWindow) {
      if (auto found = detectedWindows.find(entry.id); found != detectedWindows.end()) {
        entry.contextWindow = found->second.first;
        entry.windowSource = found->second.second;
      }
    }
  }
  return list;
}

// Computes the shown list anew from the account, the session, the settings file and the detected
// values, so it has to run after a change to one of them. Signed out, the list is empty; on a
// server other than the personal one it holds the sign-in models alone; on the personal one the
// user's rows and the wrappers' rows join in. The user's rows and their problems are refreshed in
// all three cases.
void AccountModels::rebuildModels(bool announce) {
  const AppSettingsFile& file = *model_.state().settingsFile;
  UserModelList rows = file.userModels();
  userRows = rows.rows;
  modelProblems = rows.problems;
  const std::optional<std::string> sessionDefault = *session ? (*session)->defaultModel : std::nullopt;
  if (!*account) {
    modelList = {};
    defaultModelID = std::nullopt;
  } else if (!isPersonal()) {
    modelList = applyDetected(signInModels_);
    defaultModelID = sessionDefault;
  } else {
    model_table::Merged merged = model_table::merge(signInModels_, rows.rows, sessionDefault);
    std::vector<QuvModel> list = std::move(merged.models);
    if (claude_wrapper_setup::enabled(settingsObject(file)) && claude->path) {
      for (QuvModel& row : QuvModel::claudeRows(*claude->path, claude->models)) list.push_back(std::move(row));
    }
    for (const OllamaWrapper& wrapper : OllamaWrapper::all()) {
      if (!ollama_wrapper_setup::enabled(wrapper, settingsObject(file))) continue;
      const auto state = ollamaWrappers->find(wrapper.name);
      if (state == ollamaWrappers->end()) continue;  // no state: no rows
      for (QuvModel& row : state->second.rows(wrapper)) list.push_back(std::move(row));
    }
    modelList = applyDetected(std::move(list));
    // The merge's default comes first, then the head of the list, then none. With no merged
    // default and a list of "a", "b", the default is "a"; wrapper rows are appended last, so one
    // becomes the default here only when the merge gave no models.
    if (merged.defaultModel) {
      defaultModelID = merged.defaultModel;
    } else if (!modelList->empty()) {
      defaultModelID = modelList->front().id;
    } else {
      defaultModelID = std::nullopt;
    }
    // discoverOnce passes true; the background refresh and detection pass false, so that their
    // rebuilds do not repeat the notice.
    if (announce && !merged.merged.empty()) {
      setNotice(std::string(account_texts::rowsMerged) + joined(merged.merged, ", "));
    }
  }
  warmWrapper();
}

bool AccountModels::sameSession(const QuvSession& other) const { return *session && **session == other; }

// The retry is in place before the first attempt starts, since that attempt may report a lost
// connection. It keeps copies of the session and the saved list, so later attempts compare against
// the same values.
void AccountModels::refreshModels(const QuvSession& session, const std::vector<QuvModel>& saved,
                                  const std::filesystem::path& url) {
  QPointer self(this);
  modelsRetry = [self, session, saved, url]() {
    return self ? self->refreshModelsOnce(session, saved, url) : answered(ReconnectAttemptResult::success);
  };
  refreshTask(session, saved, url);
}

QCoro::Task<> AccountModels::refreshTask(QuvSession session, std::vector<QuvModel> saved, std::filesystem::path url) {
  QPointer self(this);
  const ReconnectAttemptResult result = co_await refreshModelsOnce(std::move(session), std::move(saved), std::move(url));
  if (self && result == ReconnectAttemptResult::failed) modelsReconnector().connectionLost();
}

// One attempt, shared by refreshTask and the retry. Success here means that nothing is left to
// retry, which includes a destroyed object and a session that has changed meanwhile; failed asks
// for another attempt.
QCoro::Task<ReconnectAttemptResult> AccountModels::refreshModelsOnce(QuvSession session, std::vector<QuvModel> saved,
                                                                     std::filesystem::path url) {
  QPointer self(this);
  using Found = account_async_flow::Discovery<QuvModel>;
  auto ask = [session, clock = model_.env().clock](std::stop_token stop) {
    const std::function<Found(std::stop_token)> discover = [&session](std::stop_token token) {
      const CurlHTTPClient http(std::chrono::seconds(15));
      quv_models::Discovery found = quv_models::discover(session, http, token);
      return Found{std::move(found.models), found.failed};
    };
    return account_async_flow::lookup<QuvModel>(account_async_flow::refreshTimeoutNanoseconds, discover, stop,
                                                *clock);
  };
  std::optional<std::optional<Found>> asked = co_await onWorker(*model_.env().workers, this, std::move(ask));
  if (!self) co_return ReconnectAttemptResult::success;
  // Two levels of empty fold into one: the worker gave no result, or the lookup ended without an
  // answer. Both count as no answer below.
  const std::optional<Found> answer = asked ? std::move(*asked) : std::nullopt;
  const bool same = sameSession(session);
  const bool failed = answer && answer->failed;
  // The notice belongs to the current session, so an answer for an earlier one must neither set
  // nor clear it.
  if (same) {
    staleModelsNotice = !answer || failed ? std::optional(account_flow_decision::staleModelsText()) : std::nullopt;
  }
  const std::vector<QuvModel> fresh = answer ? answer->models : std::vector<QuvModel>{};
  // Compared before signInModels_ is replaced below: it tells whether the user still sees the
  // saved list this refresh started from.
  const bool shownIsSaved = signInModels_ == saved;
  const auto decision =
      account_flow_decision::modelRefresh(answer.has_value(), failed, fresh, saved, same, shownIsSaved);
  if (!same) co_return ReconnectAttemptResult::success;
  if (!answer) co_return ReconnectAttemptResult::failed;
  if (decision == account_flow_decision::ModelRefresh::ignore) {
    co_return failed ? ReconnectAttemptResult::failed : ReconnectAttemptResult::success;
  }
  // Comes before the saveOnly exit, so the fresh list reaches the file whether or not the shown
  // list changes too.
  saved_models::save(url, session, fresh);
  if (decision == account_flow_decision::ModelRefresh::saveOnly) co_return ReconnectAttemptResult::success;

  // The id is copied out before the rebuild, to be checked against the new list afterwards.
  const auto meta = model_.selectedMeta();
  const std::optional<std::string> taken = meta ? std::optional(meta->model) : std::nullopt;
  signInModels_ = fresh;
  rebuildModels(false);
  const std::optional<std::string> selected = *model_.state().selectedID;
  // Without a selected session or a chosen model there is no choice to move to another model.
  if (!taken || taken->empty() || !selected) co_return ReconnectAttemptResult::success;
  std::vector<std::string> offered;
  for (const QuvModel& entry : *modelList) offered.push_back(entry.id);
  // Offered ids come from the rebuilt list, so the user's and the wrappers' rows count as well as
  // the account's models. An empty result leaves the session's model as it is.
  const auto replacement = model_choice::replacement(taken, *defaultModelID, offered, modelListsLoading());
  if (!replacement) co_return ReconnectAttemptResult::success;
  (void)model_.state().workspace->update(*selected, replacement, std::nullopt);
  model_.reloadSessions();
  setNotice(std::string(account_texts::modelReplacedStart) + korean::withParticle(*taken, korean::Particle::topic) +
            std::string(account_texts::modelReplacedMiddle) +
            korean::withParticle(*replacement, korean::Particle::direction) +
            std::string(account_texts::modelReplacedEnd));
  co_return ReconnectAttemptResult::success;
}

// Unlike refreshModelsOnce, this compares with no saved list: a good answer is shown at once,
// merged rows are announced, and no stale notice is set.
QCoro::Task<ReconnectAttemptResult> AccountModels::discoverOnce(QuvSession session, std::filesystem::path savedURL) {
  QPointer self(this);
  auto discover = [session](std::stop_token stop) {
    const CurlHTTPClient http(std::chrono::seconds(15));
    return quv_models::discover(session, http, stop);
  };
  std::optional<quv_models::Discovery> found = co_await onWorker(*model_.env().workers, this, std::move(discover));
  if (!self) co_return ReconnectAttemptResult::success;
  // Checked before the failure test, so that a failed discovery for a session no longer in force
  // is not retried.
  if (!sameSession(session)) co_return ReconnectAttemptResult::success;
  if (!found || found->failed) co_return ReconnectAttemptResult::failed;
  signInModels_ = found->models;
  if (saved_models::needed(session)) saved_models::save(savedURL, session, found->models);
  rebuildModels(true);
  // Must follow the rebuild: it judges the whole list, where the user's own rows can make up for
  // an account that offers no models.
  if (auto text = account_flow_decision::noModelsNotice(modelList->empty(), false)) setNotice(*text);
  co_return ReconnectAttemptResult::success;
}


}  // namespace quv::app
