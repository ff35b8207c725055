// Bringing back the saved account at launch, the reconnect attempts while its server cannot be reached,
// and the topic's reconnectors.
#include <QtCore/QPointer>

#include <random>

#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/account_async_flow.h"
#include "core/settings/account_flow_decision.h"
#include "engine/agentcli/ollama_wrapper.h"
#include "engine/net/http_client.h"

namespace quv::app {
namespace {

using Restore = account_async_flow::Restore<QuvSession>;

// The restore's two steps, on a worker.
auto restoreWork(AccountModels::Account account) {
  // The closure owns a reference to the account, which keeps it alive on the worker even if the
  // model drops its own. The stop token reaches only the session request.
  return [account = std::move(account)](std::stop_token stop) {
    return account_async_flow::restore<QuvSession>([&] { return account->hasSignIn(); },
                                                    [&] { return account->currentSession(stop); });
  };
}

// The pending account's description, as the account service's refusal reads.
std::string pendingDescription() {
  return AccountFailure(QuvSessionError::of(QuvSessionError::Kind::accountPending)).describe();
}


}  // namespace

AccountModels::AccountModels(AppModel& model, AccountOptions options) : model_(model), options_(std::move(options)) {
  // A caller may supply its own jitter, for instance a fixed one. The default draws from 0.0 up to
  // but not including 1.0, with an engine seeded once per thread, so calls on different threads
  // share no state.
  if (!options_.jitter) {
    options_.jitter = [] {
      thread_local std::mt19937_64 engine{std::random_device{}()};
      return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    };
  }
}

AccountModels::~AccountModels() = default;

// Wraps a ready value in a task, so a reconnector callback can return the same type whether or not
// the model still exists.
QCoro::Task<ReconnectAttemptResult> AccountModels::answered(ReconnectAttemptResult result) { co_return result; }
QCoro::Task<bool> AccountModels::answered(bool result) { co_return result; }

// Every call builds a separate account object over the same secrets store. Restore attempts and
// token renewals therefore share no object and can meet only through what is stored there.
AccountModels::Account AccountModels::makeAccount(const SignInServer& server) const {
  return std::make_shared<QuvAccount>(server, model_.secrets(), model_.version(),
                                      std::make_shared<CurlHTTPClient>(std::chrono::seconds(15)),
                                      QuvSessionClient::deviceName(QuvSessionClient::hostName()), model_.env().clock);
}

// The saved ID and the server list are read anew on each call, so a retry sees a preference that a
// sign-out has removed or settings that have changed since the last attempt.
std::optional<SignInServer> AccountModels::restoreServer() const {
  const std::optional<std::string> saved = model_.env().preferences->store().text(account_texts::savedServerKey);
  const auto servers = model_.state().buildSettings.with(model_.orgKey()).servers();
  return account_flow_decision::restoreTarget<SignInServer>(saved, servers,
                                                            [](const SignInServer& server) { return server.id; });
}

std::string AccountModels::reloginText(const Account& account, const std::string& message) const {
  return account->server.name + std::string(account_texts::reloginMiddle) + message;
}

void AccountModels::setNotice(std::string text) { model_.setNotice(std::move(text)); }

void AccountModels::restoreAccount() {
  const auto server = restoreServer();
  if (!server) return;
  Account account = makeAccount(*server);
  // Taking a new number makes earlier restores and re-checks stale. If this one runs as 1 and a
  // sign-out raises the counter to 2, its result is ignored when it arrives.
  restoreTask(std::move(account), ++accountRequest_);
}

QCoro::Task<> AccountModels::restoreTask(Account account, std::int64_t request) {
  QPointer self(this);
  std::optional<Restore> outcome = co_await onWorker(*model_.env().workers, this, restoreWork(account));
  // self must be tested first, since accountRequest_ is a member of an object that may have gone
  // during the await.
  if (!self || !outcome || accountRequest_ != request) co_return;
  switch (outcome->kind) {
    case Restore::Kind::restored:
      co_await signedIn(account, std::move(*outcome->session));
      break;
    case Restore::Kind::failed:
      setNotice(reloginText(account, outcome->message));
      break;
    case Restore::Kind::noSavedSignIn:
      break;
    case Restore::Kind::unreachable:
      // No notice here: the account reconnector takes over and repeats the work through
      // restoreAttempt.
      accountReconnector().connectionLost();
      break;
    case Restore::Kind::accountPending:
      // Only the personal server has a waiting state; a pending answer from another server is
      // shown as a notice to sign in again.
      if (account->server.id == account_texts::personalID) {
        enterPending(account);
      } else {
        setNotice(reloginText(account, pendingDescription()));
      }
      break;
  }
}

// Does the work of restoreTask, but answers the reconnector. Success here means that nothing is
// left to retry, which covers more than a restored account: an account already present or pending,
// no server to restore, no saved sign-in, or an attempt overtaken by a newer request. Only an
// unreachable server yields failed.
QCoro::Task<ReconnectAttemptResult> AccountModels::restoreAttempt() {
  if (*account || *pendingAccount) co_return ReconnectAttemptResult::success;
  const auto server = restoreServer();
  if (!server) co_return ReconnectAttemptResult::success;
  Account account = makeAccount(*server);
  // Kept for renewSavedAccountToken, which the reconnector calls without saying which server is
  // meant.
  accountServer_ = server;
  const std::int64_t request = ++accountRequest_;
  QPointer self(this);
  std::optional<Restore> outcome = co_await onWorker(*model_.env().workers, this, restoreWork(account));
  if (!self || !outcome || accountRequest_ != request) co_return ReconnectAttemptResult::success;
  switch (outcome->kind) {
    case Restore::Kind::restored:
      // Unless the account turns out to be pending, signedIn stops this very reconnector while the
      // attempt is still running.
      co_await signedIn(account, std::move(*outcome->session));
      co_return ReconnectAttemptResult::success;
    case Restore::Kind::failed:
      // The text is stored, not shown. The reconnector's signInNeeded callback displays it, which
      // leaves room for a token renewal before the user is bothered.
      accountReloginText_ = reloginText(account, outcome->message);
      co_return ReconnectAttemptResult::unauthorized;
    case Restore::Kind::noSavedSignIn:
      co_return ReconnectAttemptResult::success;
    case Restore::Kind::unreachable:
      co_return ReconnectAttemptResult::failed;
    case Restore::Kind::accountPending:
      if (account->server.id == account_texts::personalID) {
        enterPending(account);
      } else {
        setNotice(reloginText(account, pendingDescription()));
      }
      co_return ReconnectAttemptResult::success;
  }
  co_return ReconnectAttemptResult::success;
}

QCoro::Task<bool> AccountModels::renewSavedAccountToken() {
  if (!accountServer_) co_return false;
  Account account = makeAccount(*accountServer_);
  auto renew = [account](std::stop_token stop) { return account->renewAccessToken(stop).has_value(); };
  std::optional<bool> renewed = co_await onWorker(*model_.env().workers, this, std::move(renew));
  // A worker that delivered no result counts as not renewed.
  co_return renewed.value_or(false);
}

std::unique_ptr<Reconnector> AccountModels::makeReconnector(Reconnector::Calls calls) {
  return std::make_unique<Reconnector>(model_.connectionEvents(), *model_.env().timers, std::move(calls),
                                       options_.jitter, this);
}

void AccountModels::report(std::string_view connection, bool up) { model_.connection().set(connection, up); }

// Built on first use, so even a call that only stops it creates it. The callbacks hold a QPointer
// and fall back to a finished task or to doing nothing once the model is gone.
Reconnector& AccountModels::accountReconnector() {
  if (!accountReconnector_) {
    QPointer self(this);
    accountReconnector_ = makeReconnector(Reconnector::Calls{
        .attempt = [self](std::stop_token) { return self ? self->restoreAttempt() : answered(ReconnectAttemptResult::success); },
        .refreshToken = [self](std::stop_token) { return self ? self->renewSavedAccountToken() : answered(false); },
        .signInNeeded =
            [self] {
              if (self) self->setNotice(self->accountReloginText_);
            },
        .report =
            [self](bool up) {
              if (self) self->report(account_texts::accountConnection, up);
            },
    });
  }
  return *accountReconnector_;
}

QCoro::Task<ReconnectAttemptResult> AccountModels::modelsAttempt() {
  if (!modelsRetry) co_return ReconnectAttemptResult::success;
  // The copy keeps the callable and its captured session alive across the await, even if
  // stopReconnecting clears modelsRetry in the meantime.
  auto retry = modelsRetry;
  co_return co_await retry();
}

Reconnector& AccountModels::modelsReconnector() {
  if (!modelsReconnector_) {
    QPointer self(this);
    // Token renewal and the sign-in prompt stay empty here; they are supplied only for the
    // account's own connection.
    modelsReconnector_ = makeReconnector(Reconnector::Calls{
        .attempt = [self](std::stop_token) { return self ? self->modelsAttempt() : answered(ReconnectAttemptResult::success); },
        .refreshToken = {},
        .signInNeeded = {},
        .report =
            [self](bool up) {
              if (self) self->report(account_texts::modelsConnection, up);
            },
    });
  }
  return *modelsReconnector_;
}

// One reconnector per wrapper name, created on demand. The map holds unique pointers, so the
// returned reference stays valid when other wrappers are added.
Reconnector& AccountModels::ollamaReconnector(const std::string& wrapper) {
  auto found = ollamaReconnectors_.find(wrapper);
  if (found == ollamaReconnectors_.end()) {
    QPointer self(this);
    const std::string connection = std::string(account_texts::ollamaPrefix) + wrapper;
    auto made = makeReconnector(Reconnector::Calls{
        .attempt =
            [self, wrapper](std::stop_token) {
              if (self) {
                // The callback captured only the name, so the wrapper is looked up again on each
                // attempt; an unknown name ends as success.
                for (const OllamaWrapper& known : OllamaWrapper::all()) {
                  if (known.name == wrapper) return self->ollamaAttempt(known);
                }
              }
              return answered(ReconnectAttemptResult::success);
            },
        .refreshToken = {},
        .signInNeeded = {},
        .report =
            [self, connection](bool up) {
              if (self) self->report(connection, up);
            },
    });
    found = ollamaReconnectors_.emplace(wrapper, std::move(made)).first;
  }
  return *found->second;
}

// Each connection is reported as up after its reconnector has stopped, so that no outage stays on
// display with nobody left to clear it. The Ollama reconnectors remain in the map and are reused
// by a later watchOllama.
void AccountModels::stopReconnecting() {
  accountReconnector().stop();
  modelsReconnector().stop();
  model_.topics().mcp->stopMCPReconnecting();
  for (auto& [wrapper, reconnector] : ollamaReconnectors_) {
    reconnector->stop();
    report(std::string(account_texts::ollamaPrefix) + wrapper, true);
  }
  // Also releases the session captured for the model retry, which belongs to the account being
  // left.
  modelsRetry = nullptr;
  report(account_texts::accountConnection, true);
  report(account_texts::modelsConnection, true);
  report(account_texts::mcpConnection, true);
}

}  // namespace quv::app
