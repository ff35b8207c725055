// AppModel: the app's one model object, on the GUI thread. It holds the application state in one struct per
// topic (sessions and runs here; the other topics behind their interfaces in model_topics.h) and runs the
// start-up steps in its constructor. Views read its published members and call its operations; callbacks
// from other threads reach it by posting to the GUI thread and re-checking that it still exists.
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/model/model_topics.h"
#include "app/model/runtime/app_env.h"
#include "app/model/runtime/connection_status.h"
#include "app/model/sessions_runs.h"
#include "core/settings/loaded_settings.h"
#include "engine/policy/permissions/permission_mode.h"
#include "core/settings/org_key_state.h"
#include "engine/account/cached_secret_store.h"
#include "engine/account/closing_secret_store.h"
#include "engine/account/gated_secret_store.h"
#include "engine/goals/subagent_runner.h"

namespace quv {
class InputHistory;
}

namespace quv::app {

class AppModel final : public QObject {
  Q_OBJECT
 public:
  // Runs the start-up steps. `topics` builds the other topics (stand-ins for those it leaves empty).
  explicit AppModel(AppEnv& env, const TopicsFactory& topics = {}, QObject* parent = nullptr);
  ~AppModel() override;

  // "CFBundleShortVersionString" of the information dictionary when it is a text, else "0.0.0-dev".
  static std::string versionOf(const std::optional<InfoDictionary>& info);
  const std::string& version() const { return version_; }

  AppEnv& env() const { return env_; }
  ModelTopics& topics() { return topics_; }
  SessionsAndRuns& state() { return s_; }
  const SessionsAndRuns& state() const { return s_; }
  Publisher& publisher() { return s_.publisher; }
  // The app's one connection badge, which every reconnecting connection reports to.
  ConnectionStatus& connection() const { return *connection_; }

  // The secret stores: the cache over the environment's store, the sign-out wrapper every caller uses, and
  // the key store that stays shut until the start-up key read.
  std::shared_ptr<ClosingSecretStore> secrets() const { return closingSecrets_; }
  std::shared_ptr<GatedSecretStore> keyStore() const { return keyStore_; }
  const OrgKeyState& orgKey() const { return orgKey_; }

  // The observed members.
  void setSelectedID(std::optional<std::string> id);
  void setNotice(std::optional<std::string> text);
  // Sets the revision, then clears the settings cache, warms the wrapper again, decides the remote link
  // again and reconfigures dispatch.
  void setSettingsRevision(int revision);
  void settingsChanged() { setSettingsRevision(*s_.settingsRevision + 1); }

  // The effective settings of a folder (none: no project), through the cache; the folder's own files count
  // only when the user trusted it. Sampled as "settings.load".
  std::shared_ptr<const LoadedSettings> settings(const std::optional<std::string>& folder);

  // Changes the live transcript of a session: the shown one (counted in chatEdits, one notification), else a
  // running session's hidden copy (nothing published); otherwise the edit is dropped. Gives whether it
  // landed. `edit` runs at most once, before this returns.
  bool editTranscript(std::string_view id, const std::function<void(ChatTranscript&)>& edit);
  // Copies the shown session's run into the published run fields.
  void syncShownRun();
  // The shown session runs; a prompt typed now would be queued.
  bool isRunning() const;
  bool canQueue() const { return isRunning(); }
  // A tool stopped answering and left a report file.
  void noteStuck(const std::string& tool, const std::string& path, const std::string& session);
  void subagentsChanged();
  void taskLine(const std::string& session, const SessionEvent& event);
  void clearSuggestion();
  void dropRecap();
  InputHistory& inputHistory();

  // The meta of the shown session, when listed; whether the shown session is open.
  std::optional<SessionMeta> selectedMeta() const;
  bool selectedIsOpen() const;
  // Lists the sessions of the data folder again, with the ones another instance holds.
  void reloadSessions();
  // Opens a listed session into the window (taking its lock) and selects it.
  void openSession(const std::string& id);
  // The shown session's transcript is still being read.
  bool isOpening() const;
  // The context window of the shown session's model, when known.
  std::optional<int> contextWindow() const;
  // The read cache: the 6 sessions most recently read or shown.
  void rememberChat(const std::string& id, Workspace::Chat chat, Workspace::ChatFingerprint fingerprint);
  void forgetChat(std::string_view id);
  // Another instance holds the session: marks it and says so.
  void refusedInUse(const std::string& id);

  // Creates a session for the folder and opens it.
  void createSession(const std::filesystem::path& folder);
  // Closes the session, or asks first (closeAsk) while its shells run. A running session stays.
  void requestClose(const std::string& id);
  // Closes the session (nothing: the shown one) out of the window; its files and state stay.
  void closeSession(const std::optional<std::string>& id = std::nullopt);
  // Why the session may not be deleted; nothing when it may.
  std::optional<std::string> deleteBlocked(std::string_view id) const;
  // Moves the session's folder to the trash.
  void deleteSession(const std::string& id);
  // Copies the session into a new one and opens the copy.
  void forkSession(const std::string& id);
  // Drops the session's in-memory state (its conversation was cleared).
  void clearSessionState(std::string_view id);

  // Switches the selected session's permission mode (nothing without one). Yolo mode that the managed
  // settings forbid is refused with the notice instead.
  void setMode(PermissionMode mode);
  // Writes one key of the user's settings file, then treats the settings as changed; a failed write
  // becomes the notice.
  void setSetting(const SettingsKeyPath& path, JSONValue value);
  // Asks the classifier which mode suits the selected session; filled in by the mode recommendation.
  void recommendMode();

  // The callbacks handed to the subagent runner; any thread may call them, also after the model is gone.
  std::pair<goals::SubagentRunner::Changed, goals::SubagentRunner::TaskEvent> subagentCallbacks();

 private:
  void openSelected(const std::optional<std::string>& leaving);
  // Shows the selected session from a read on a worker, unless something newer came first.
  QCoro::Task<> readSelected(std::string id, std::string token, std::int64_t edits);
  // Fills the shown usage from a read and adds what is still running.
  void showChatUsage(const std::string& id, const Workspace::Chat& chat);
  void startRecapObservers();
  void appResignedActive();
  void appBecameActive();
  Timing& timing() const;

  AppEnv& env_;
  const std::string version_;
  SessionsAndRuns s_;
  // Before the topics, which report to it from their start.
  std::unique_ptr<ConnectionStatus> connection_;
  ModelTopics topics_;
  OrgKeyState orgKey_;
  std::shared_ptr<CachedSecretStore> cachedSecrets_;
  std::shared_ptr<ClosingSecretStore> closingSecrets_;
  std::shared_ptr<GatedSecretStore> keyStore_;
};

}  // namespace quv::app
