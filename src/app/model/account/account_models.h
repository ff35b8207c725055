// The account-and-models topic of the app model: the signed-in account (device sign-in, restore at launch
// with reconnection, accounts awaiting approval, sign-out) and the model list that follows it. The
// account's blocking engine calls run on the worker pool; every answer is checked against the account
// generation (`accountRequest`) taken before its wait, so a later sign-out or restore makes it harmless.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "app/model/model_topics.h"
#include "app/model/runtime/flow_gate.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/published.h"
#include "app/model/runtime/reconnector.h"
#include "core/settings/app_settings_file.h"
#include "core/settings/claude_wrapper_setup.h"
#include "core/settings/model_settings.h"
#include "core/settings/ollama_wrapper_setup.h"
#include "core/settings/telemetry_settings.h"
#include "core/settings/web_search_settings.h"
#include "engine/base/files.h"
#include "engine/providers/user_model_row.h"
#include "engine/providers/window_source.h"
#include "engine/account/oidc_answers.h"
#include "engine/account/quv_account.h"
#include "engine/providers/quv_model.h"
#include "engine/providers/quv_session.h"

namespace quv::app {

class AppModel;

// The sign-in sheet's state; no state: no sheet.
struct SignInState {
  enum class Kind { starting, code, failed };
  Kind kind = Kind::starting;
  std::string server;  // starting, code: the server's name
  std::optional<DeviceAuthorization> authorization;  // code
  std::string text;  // failed: the text shown

  static SignInState starting(std::string server) { return {Kind::starting, std::move(server), std::nullopt, {}}; }
  static SignInState code(DeviceAuthorization authorization, std::string server) {
    return {Kind::code, std::move(server), std::move(authorization), {}};
  }
  static SignInState failed(std::string text) { return {Kind::failed, {}, std::nullopt, std::move(text)}; }
  friend bool operator==(const SignInState&, const SignInState&) = default;
};

enum class AccountField {
  signIn,
  account,
  session,
  userName,
  pendingAccount,
  pendingChecking,
  models,
  defaultModel,
  staleModelsNotice,
  userRows,
  modelProblems,
  keysReady,
  claude,
  claudeLoading,
  ollamaWrappers,
  ollamaLoading,
};

struct AccountOptions {
  // The back-off jitter's unit in [0, 1] for every reconnector of the topic; none: uniformly random.
  std::function<double()> jitter;
  // Deletes the stored organisation key file; none: the key store's own removal.
  std::function<std::expected<void, files::FileError>(const std::filesystem::path&)> removeOrgKeyFile;
  // Called on the worker of every usage read, before the read, with the session's id; tests hold reads here.
  std::function<void(const std::string& session)> usageReadGate;
  // Called at each warm-up, before its checks; tests count them here.
  std::function<void()> warming;
  // The account's login shell, asked at each wrapper load; none: the user database's entry.
  std::function<std::optional<std::string>()> accountShell;
};

class AccountModels final : public QObject, public AccountTopic {
  Q_OBJECT
 public:
  using Account = std::shared_ptr<QuvAccount>;

  explicit AccountModels(AppModel& model, AccountOptions options = {});
  ~AccountModels() override;

  Publisher publisher;
  Published<std::optional<SignInState>> signIn{publisher, AccountField::signIn};
  Published<Account> account{publisher, AccountField::account};
  Published<std::optional<QuvSession>> session{publisher, AccountField::session};
  Published<std::optional<std::string>> userName{publisher, AccountField::userName};
  Published<Account> pendingAccount{publisher, AccountField::pendingAccount};
  Published<bool> pendingChecking{publisher, AccountField::pendingChecking};
  Published<std::vector<QuvModel>> modelList{publisher, AccountField::models};
  Published<std::optional<std::string>> defaultModelID{publisher, AccountField::defaultModel};
  Published<std::optional<std::string>> staleModelsNotice{publisher, AccountField::staleModelsNotice};
  Published<std::vector<UserModelRow>> userRows{publisher, AccountField::userRows};
  Published<std::vector<std::string>> modelProblems{publisher, AccountField::modelProblems};
  // The launch's key read has finished; never goes back.
  Published<bool> keysReady{publisher, AccountField::keysReady};

  // The account's models, saved or discovered.
  const std::vector<QuvModel>& signInModels() const { return signInModels_; }
  std::int64_t accountRequest() const { return accountRequest_; }
  const std::optional<SignInServer>& accountServer() const { return accountServer_; }
  const std::string& accountReloginText() const { return accountReloginText_; }

  // Sign-in.
  void startSignIn(SignInServer server);
  void cancelSignIn();
  // Repeats the last start; nothing before the first.
  void signInRetry() const {
    // A copy: the start replaces the closure while it runs.
    if (auto retry = signInRetry_) retry();
  }
  QCoro::Task<> signedIn(Account account, QuvSession session);
  // A new account object for the server, never shared.
  Account makeAccount(const SignInServer& server) const;

  // Restore and reconnection.
  void restoreAccount() override;
  QCoro::Task<ReconnectAttemptResult> restoreAttempt();
  QCoro::Task<bool> renewSavedAccountToken();
  Reconnector& accountReconnector();
  Reconnector& modelsReconnector();
  // The Ollama wrapper's reconnector, made on first use.
  Reconnector& ollamaReconnector(const std::string& wrapper);
  // Stops every reconnector and marks its connection up.
  void stopReconnecting();
  // Retries the account's model discovery for the models reconnector; none: nothing to retry.
  std::function<QCoro::Task<ReconnectAttemptResult>()> modelsRetry;

  // Accounts awaiting approval.
  void enterPending(Account account);
  void recheckPending();
  void signOutPending();

  // Sign-out: here at once, at the server later on the model's dispatch chain.
  void signOut();
  QCoro::Task<> serverSignOut(Account account);

  // The model list: the account's models, the user's rows and the wrappers' rows in one catalogue.
  // Rereads the rows and rebuilds `models` and `defaultModel`; `announce` tells the user which rows the
  // account's models replace.
  void rebuildModels(bool announce);
  // Refreshes a saved list in the background, retried through the models reconnector.
  void refreshModels(const QuvSession& session, const std::vector<QuvModel>& saved, const std::filesystem::path& url);
  QCoro::Task<ReconnectAttemptResult> refreshModelsOnce(QuvSession session, std::vector<QuvModel> saved,
                                                        std::filesystem::path url);
  QCoro::Task<ReconnectAttemptResult> discoverOnce(QuvSession session, std::filesystem::path savedURL);
  // The selected session's model when offered.
  std::optional<QuvModel> selectedModel() const override;
  bool isPersonal() const;
  // The command-line wrappers, offered to a personal account only. The Claude CLI: a load of what is known
  // about it (its switch must be on; one load at a time), and its switch, written only once the CLI is
  // found, usable and signed in.
  void loadClaude(bool refresh);
  void setClaude(bool on);
  // The Ollama-backed wrappers: a load of one wrapper's state (its switch on, or `turningOn`; one load per
  // wrapper at a time; `fresh` asks the server instead of the cache), its switch, and its last loaded state
  // (empty before any). An unreachable server is retried by the wrapper's reconnector.
  void loadWrapper(const OllamaWrapper& wrapper, bool fresh, bool turningOn);
  void setWrapper(const OllamaWrapper& wrapper, bool on);
  ollama_wrapper_setup::State wrapperState(const OllamaWrapper& wrapper) const;
  Published<claude_wrapper_setup::State> claude{publisher, AccountField::claude};
  Published<bool> claudeLoading{publisher, AccountField::claudeLoading};
  Published<std::map<std::string, ollama_wrapper_setup::State, std::less<>>> ollamaWrappers{
      publisher, AccountField::ollamaWrappers};
  Published<std::set<std::string, std::less<>>> ollamaLoading{publisher, AccountField::ollamaLoading};
  // What detection found, by model id.
  std::map<std::string, std::pair<std::int64_t, WindowSource>, std::less<>> detectedWindows;
  std::map<std::string, bool, std::less<>> detectedVision;
  // Ids with a detection in flight.
  const std::set<std::string, std::less<>>& detecting() const { return detecting_; }
  // The keys of the user's rows, over the key store and the environment as it was at first use.
  ProviderKeys& providerKeys();

  // A transcript read for the usage runs.
  bool usageReading() const { return usageReading_; }

  // Editing the user's rows. Adding stores a non-empty key first; adding and replacing answer the failure
  // text or nothing; removing shows a failure as the notice and rebuilds either way.
  std::optional<std::string> addModel(const UserModelRow& row, const std::optional<std::string>& key);
  std::optional<std::string> replaceModel(const UserModelRow& row);
  void removeModel(const std::string& id);

  // Provider, web-search and trace keys. The key read's names: the web-search and Langfuse keys, then one
  // per row of the user's file (repeats kept).
  std::vector<std::string> keyReadNames() const;
  // Stores a provider key once its endpoint accepted it (a probe with a 30 s client); answers the failure
  // text or nothing.
  QCoro::Task<std::optional<std::string>> setKey(std::string key, ProviderGroup group);
  // Deletes the group's stored key on a worker, then treats the settings as changed.
  QCoro::Task<> forgetKey(ProviderGroup group);
  // Sets (a name) or removes (none) the variable that supplies the group's key; answers the refusal or the
  // write's failure, or nothing.
  std::optional<std::string> setKeyVariable(const std::optional<std::string>& name, const ProviderGroup& group);
  // The key readers, over the key store and the environment as it was at first use.
  WebSearchKeys& webSearchKeys();
  LangfuseKeys& langfuseKeys();

  // The organisation key file: the state in force, an import of a picked file (answers its refusal or
  // nothing), a removal (a failure becomes the notice) and the step both end with, which publishes the
  // model's orgKey.
  std::optional<std::string> importOrgKey(const std::filesystem::path& file);
  void removeOrgKey();
  void replaceOrgKey(OrgKeyState state);

  // AccountTopic.
  OrgKeyState orgKeyState(const BuildSettings& build, WallTime now) override;
  void startKeyRead(GatedSecretStore& keyStore) override;
  // A burst of calls warms once, 0.3 s after the last.
  void warmWrapper() override;
  void preconnect() override;
  void refreshUsage() override;
  void renewUsageToken() override;
  void addLiveUsage(const std::string& session) override;
  void detectWindow(const std::optional<std::string>& model) override;
  std::optional<std::string> defaultModel() const override { return *defaultModelID; }
  const std::vector<QuvModel>& models() const override { return *modelList; }
  bool modelListsLoading() const override { return *claudeLoading || !ollamaLoading->empty(); }
  std::shared_ptr<QuvAccount> signedInAccount() const override { return *account; }
  std::optional<QuvSession> accountSession() const override { return *session; }
  bool hasAccount() const override { return *account != nullptr; }
  bool hasPendingAccount() const override { return *pendingAccount != nullptr; }
  std::optional<std::string> accountServerID() const override;
  std::expected<std::shared_ptr<ModelProvider>, std::string> provider(const QuvModel& model,
                                                                      const std::optional<std::string>& folder) override;
  void startSheetSignIn(std::string title, std::function<void()> retry, SheetSignInWork work,
                        std::function<void()> done) override;
  std::optional<web_search_setup::SignIn> searchSignIn(const QuvModel& model) const override;
  std::optional<WebSearchKeys> searchKeys() override { return webSearchKeys(); }

 private:
  // A task that gives the answer at once (for an operation whose owner is gone).
  static QCoro::Task<ReconnectAttemptResult> answered(ReconnectAttemptResult result);
  static QCoro::Task<bool> answered(bool result);
  static QCoro::Task<> nothing();
  std::optional<SignInServer> restoreServer() const;
  QCoro::Task<> restoreTask(Account account, std::int64_t request);
  QCoro::Task<> signInTask(Account account, FlowGate::Ticket ticket);
  QCoro::Task<> sheetSignInTask(std::string title, SheetSignInWork work, std::function<void()> done,
                                FlowGate::Ticket ticket);
  QCoro::Task<> recheckTask(Account account, std::int64_t request);
  QCoro::Task<ReconnectAttemptResult> modelsAttempt();
  QCoro::Task<> refreshTask(QuvSession session, std::vector<QuvModel> saved, std::filesystem::path url);
  std::vector<QuvModel> applyDetected(std::vector<QuvModel> list) const;
  QCoro::Task<> detectTask(UserModelRow row, bool wantWindow, bool wantVision);
  bool sameSession(const QuvSession& session) const;
  std::string reloginText(const Account& account, const std::string& message) const;
  std::unique_ptr<Reconnector> makeReconnector(Reconnector::Calls calls);
  void report(std::string_view connection, bool up);
  void setNotice(std::string text);
  // The wrappers' work: what a load is given, the Claude switch's check, a wrapper load and the server's
  // watch with its attempt.
  struct WrapperInputs {
    Environment environment;
    std::optional<std::string> accountShell;
  };
  WrapperInputs wrapperInputs() const;
  ollama_wrapper_setup::Request wrapperRequest(const OllamaWrapper& wrapper, bool fresh);
  QCoro::Task<> claudeLoadTask(bool refresh);
  QCoro::Task<> claudeOnTask();
  QCoro::Task<> wrapperLoadTask(OllamaWrapper wrapper, bool fresh, bool turningOn);
  void watchOllama(const OllamaWrapper& wrapper);
  QCoro::Task<ReconnectAttemptResult> ollamaAttempt(OllamaWrapper wrapper);
  // The warm-up itself: builds the selected session's run set-up and warms its agent's provider, stopping
  // silently at the first thing missing. Counted for tests.
  void warmNow();
  MainTimer warmTimer_;
  // A failed write or removal of a switch: the notice says so.
  void switchWritten(const AppSettingsFile::Result<void>& written);

  AppModel& model_;
  AccountOptions options_;
  std::int64_t accountRequest_ = 0;
  // Sign-outs so far: a sign-in that was waiting when one came does not go on.
  std::int64_t signOuts_ = 0;
  std::optional<SignInServer> accountServer_;
  std::string accountReloginText_;
  FlowGate signInGate_;
  std::function<void()> signInRetry_;
  std::vector<QuvModel> signInModels_;
  std::unique_ptr<Reconnector> accountReconnector_;
  std::unique_ptr<Reconnector> modelsReconnector_;
  std::map<std::string, std::unique_ptr<Reconnector>, std::less<>> ollamaReconnectors_;
  std::set<std::string, std::less<>> detecting_;
  std::optional<ProviderKeys> providerKeys_;
  std::optional<WebSearchKeys> webSearchKeys_;
  // The usage of the shown session: the refresh generation, a read running, a refresh asked for during it.
  std::int64_t usageToken_ = 0;
  bool usageReading_ = false;
  bool usageDirty_ = false;
  QCoro::Task<> usageRead(std::string session, std::int64_t token);
  // The organisation sign-in server in force under a key state.
  std::optional<SignInServer> organization(const OrgKeyState& state) const;
};

}  // namespace quv::app
