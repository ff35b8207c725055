// The device sign-in and `signedIn`, where a signed-in account becomes the app's account.
#include <QtCore/QPointer>

#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/account_approval.h"
#include "core/settings/account_flow_decision.h"
#include "core/settings/login_screen.h"
#include "core/settings/quv_strings.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/net/http_client.h"
#include "engine/providers/quv_models.h"
#include "engine/providers/saved_models.h"

namespace quv::app {
namespace {

using SignInResult = QuvAccount::Result<QuvSession>;

// A device sign-in runs on a worker and ends in signedIn, which the restore and the approval
// re-check use as well. The gate's ticket decides whether a device sign-in may still touch the
// signIn state, and it is tested again after every await. signedIn first settles whether a
// personal account is pending, then replaces the account, publishes its models and starts the work
// that depends on them. It watches signOuts_ and the account pointer, because both can change
// while it waits.
std::string shownName(const QuvSession& session) {
  if (session.profile && session.profile->displayName) return *session.profile->displayName;
  return session.user.value_or(std::string());
}

}  // namespace

void AccountModels::startSignIn(SignInServer server) {
  QPointer self(this);
  // The server is captured by value, so a retry can start the same sign-in after this call has
  // returned.
  signInRetry_ = [self, server] {
    if (self) self->startSignIn(server);
  };
  // A newer sign-in replaces the running one: its ticket goes stale, so its end leaves this one's state alone.
  FlowGate::Ticket ticket = signInGate_.begin();
  Account account = makeAccount(server);
  signIn = SignInState::starting(server.name);
  signInTask(std::move(account), std::move(ticket));
}

void AccountModels::cancelSignIn() {
  // The ticket goes stale at once, so the display can be cleared without waiting for the worker to
  // stop.
  signInGate_.cancel();
  signIn = std::nullopt;
}

QCoro::Task<> AccountModels::signInTask(Account account, FlowGate::Ticket ticket) {
  QPointer self(this);
  // Called on the worker once the device authorization is there.
  auto show = [self, ticket, name = account->server.name](const DeviceAuthorization& authorization) {
    // The callback runs on the worker, while signIn belongs to the main thread. The ticket is
    // tested there and not before posting, since a cancel may come in between.
    postToMain(self, [self, ticket, name, authorization] {
      if (self && self->signInGate_.current(ticket)) self->signIn = SignInState::code(authorization, name);
    });
  };
  auto work = [account, show = std::move(show)](std::stop_token stop) { return account->signIn(show, stop); };
  std::optional<SignInResult> result = co_await onWorker(*model_.env().workers, this, std::move(work), ticket.stop);
  if (!self) co_return;
  if (!result) {
    if (signInGate_.current(ticket)) signIn = std::nullopt;
    co_return;
  }
  if (*result) {
    // A sign-in that succeeded after being cancelled or replaced is dropped here and never becomes
    // the app's account.
    if (!signInGate_.current(ticket)) co_return;
    co_await signedIn(account, std::move(**result));
    // signedIn awaits, so the user may have started another sign-in by now; its state must not be
    // wiped.
    if (self && signInGate_.current(ticket)) signIn = std::nullopt;
    co_return;
  }
  if (!signInGate_.current(ticket)) co_return;
  const AccountFailure& error = result->error();
  // A requested stop outranks the server's answer: even a pending reply then just closes the
  // sign-in.
  const bool cancelled = ticket.stop.stop_requested();
  if (account_approval::isPendingError(error) && account->server.id == account_texts::personalID && !cancelled) {
    enterPending(account);
    co_return;
  }
  if (error.isCancellation() || cancelled) {
    signIn = std::nullopt;
  } else {
    signIn = SignInState::failed(QuvStrings::t(login_screen::key(login_screen::errorKind(error)), {}, "ko"));
  }
}

QCoro::Task<> AccountModels::signedIn(Account account, QuvSession session) {
  QPointer self(this);
  // Callers arrive with different guards, and a device sign-in takes no accountRequest_ number, so
  // sign-outs are counted separately. If the count goes from 3 to 4 during the token read, this
  // sign-in is abandoned.
  const std::int64_t signOuts = signOuts_;
  if (account->server.id == account_texts::personalID) {
    auto read = [account](std::stop_token stop) { return account->accessToken(stop); };
    std::optional<QuvAccount::Result<std::string>> token = co_await onWorker(*model_.env().workers, this, std::move(read));
    if (!self || signOuts_ != signOuts) co_return;
    // Only a clear pending verdict diverts the account. If the token cannot be read, the sign-in
    // goes on.
    if (token && *token && account_approval::judge(**token) == AccountApproval::pending) {
      enterPending(account);
      co_return;
    }
  }
  pendingAccount = nullptr;
  accountReconnector().stop();
  // A manual sign-in after the reconnector gave up ends the account's outage too.
  report(account_texts::accountConnection, true);

  if (*this->session) {
    const bool sameUser = (*this->session)->user == session.user;
    // Held sends survive only a renewed sign-in of the same user on the same server. The
    // comparison must precede the assignments below, which overwrite the old account and session.
    if (!sameUser || !*this->account || (*this->account)->server.id != account->server.id) model_.clearHeldSends();
  }
  this->account = account;
  userName = shownName(session);
  this->session = session;
  defaultModelID = session.defaultModel;
  model_.state().searchBudgets.clear();
  staleModelsNotice = std::nullopt;
  model_.env().preferences->setText(account_texts::savedServerKey, account->server.id);

  const std::filesystem::path file = model_.env().paths.dataRoot / saved_models::fileName;
  std::optional<std::vector<QuvModel>> saved;
  if (saved_models::needed(session)) saved = saved_models::load(file, session);
  if (saved) {
    signInModels_ = *saved;
    // The saved list is published before its refresh asks the model servers.
    rebuildModels(true);
    refreshModels(session, *saved, file);
    if (auto text = account_flow_decision::noModelsNotice(modelList->empty(), false)) {
      setNotice(*text);
    }
  } else {
    auto discover = [session](std::stop_token stop) {
      const CurlHTTPClient http(std::chrono::seconds(15));
      return quv_models::discover(session, http, stop);
    };
    std::optional<quv_models::Discovery> found = co_await onWorker(*model_.env().workers, this, std::move(discover));
    if (!self) co_return;
    // A sign-out or another sign-in while the models were asked for: they are no longer this account's.
    if (*this->account != account) co_return;
    // A worker without a result is treated as a failed discovery with no models, which leads into
    // the retry below.
    const quv_models::Discovery discovery = found.value_or(quv_models::Discovery{{}, true});
    signInModels_ = discovery.models;
    if (discovery.failed) {
      QPointer weak(this);
      // Must be set before connectionLost, because modelsAttempt reports success when there is no
      // retry to run. Models found despite the failure are still shown, but the list is not saved.
      modelsRetry = [weak, session, file]() -> QCoro::Task<ReconnectAttemptResult> {
        return weak ? weak->discoverOnce(session, file) : answered(ReconnectAttemptResult::success);
      };
      modelsReconnector().connectionLost();
      rebuildModels(true);
    } else {
      if (saved_models::needed(session)) saved_models::save(file, session, discovery.models);
      rebuildModels(true);
      if (auto text = account_flow_decision::noModelsNotice(modelList->empty(), false)) {
        setNotice(*text);
      }
    }
  }

  // Reached with saved and discovered models alike; both loaders return at once for accounts that
  // are not personal or wrappers that are switched off.
  loadClaude(false);
  for (const OllamaWrapper& wrapper : OllamaWrapper::all()) loadWrapper(wrapper, false, false);
  const auto selected = model_.selectedMeta();
  detectWindow(selected ? std::optional<std::string>(selected->model) : std::nullopt);
  model_.topics().mcp->reconnectSignedInMCP();
  model_.topics().dispatch->setupDispatch();
}

}  // namespace quv::app
