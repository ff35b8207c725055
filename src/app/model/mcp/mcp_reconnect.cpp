// Bringing lost app-wide MCP servers back: the reconnector behind the "mcp" connection, the quick retry of
// failed servers before a run, the reconnection of the servers that use the account's token after a
// sign-in change, and the sign-in of servers that have an OIDC client of their own.
#include <QtCore/QPointer>

#include <algorithm>

#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/mcp/mcp_model.h"
#include "app/model/mcp/mcp_texts.h"
#include "app/model/runtime/on_worker.h"

namespace quv::app {

// Wraps a ready result in a task, so that the attempt callback can return the same type whether or
// not the model still exists.
QCoro::Task<ReconnectAttemptResult> MCPModels::answered(ReconnectAttemptResult result) { co_return result; }

// Made on first use. The callbacks hold a QPointer instead of this, so a call that comes after the
// model is gone does nothing or reports success.
Reconnector& MCPModels::mcpReconnector() {
  if (!reconnector_) {
    QPointer self(this);
    reconnector_ = std::make_unique<Reconnector>(
        model_.connectionEvents(), *model_.env().timers,
        Reconnector::Calls{
            .attempt = [self](std::stop_token) { return self ? self->mcpAttempt() : answered(ReconnectAttemptResult::success); },
            .refreshToken = {},
            .signInNeeded = {},
            .report =
                [self](bool up) {
                  if (self) self->model_.connection().set(account_texts::mcpConnection, up);
                },
        },
        options_.jitter, this);
  }
  return *reconnector_;
}

void MCPModels::stopMCPReconnecting() {
  mcpReconnector().stop();
  model_.connection().set(account_texts::mcpConnection, true);
}

// One try of the reconnector. The result comes from the statuses after the try, not from what
// reconnectFailed returns: with three servers down and two brought back, it is still failed.
QCoro::Task<ReconnectAttemptResult> MCPModels::mcpAttempt() {
  QPointer self(this);
  // Without an account and without servers there is nothing to bring back, so this counts as
  // success and not as a failure to retry.
  if (!model_.topics().account->hasAccount() && effectiveServers->empty()) co_return ReconnectAttemptResult::success;
  auto work = [manager = manager_, open = mcpOpener(model_.env().home)](std::stop_token) {
    return manager->reconnectFailed(open);
  };
  co_await onWorker(*model_.env().workers, this, std::move(work));
  if (!self) co_return ReconnectAttemptResult::success;
  // Has to run before anyFailed, which would otherwise judge the statuses from before the try.
  mcpChanged();
  co_return anyFailed() ? ReconnectAttemptResult::failed : ReconnectAttemptResult::success;
}

void MCPModels::reconnectFailedMCP() {
  if (!anyFailed()) return;
  reconnectFailedTask(mcpOpener(model_.env().home));
}

QCoro::Task<> MCPModels::reconnectFailedTask(mcp_transports::Open open) {
  QPointer self(this);
  auto work = [manager = manager_, open = std::move(open)](std::stop_token) { return manager->reconnectFailed(open); };
  std::optional<bool> tried = co_await onWorker(*model_.env().workers, this, std::move(work));
  // An empty result and a false one both end here, leaving the published statuses as they are.
  if (!self || !tried || !*tried) co_return;
  mcpChanged();
}

// Chooses between a full reload and a smaller reconnect. If the account now gives a different
// list, for example one server more than effectiveServers holds, everything is rebuilt; if the
// list is equal, only servers that use the sign-in are reconnected, and without such servers
// nothing happens.
void MCPModels::reconnectSignedInMCP() {
  bool changed = false;
  // An administrator's list takes precedence; the user's file is read only when there is none.
  std::optional<std::vector<MCPServerConfig>> configured = *managedMCPServers;
  if (!configured) {
    if (auto read = model_.state().settingsFile->mcpServers()) configured = std::move(*read);
  }
  // An unreadable user file counts as an unchanged list.
  if (configured) changed = withAccount(*configured) != *effectiveServers;
  const bool usesToken =
      std::ranges::any_of(*effectiveServers, [](const MCPServerConfig& server) { return server.usesSignIn(); });
  if (changed) {
    reloadMCP();
  } else if (usesToken) {
    reconnectSignedInTask(mcpOpener(model_.env().home));
  }
}

QCoro::Task<> MCPModels::reconnectSignedInTask(mcp_transports::Open open) {
  QPointer self(this);
  auto work = [manager = manager_, open = std::move(open)](std::stop_token) { manager->reconnectSignedIn(open); };
  co_await onWorker(*model_.env().workers, this, std::move(work));
  if (!self) co_return;
  mcpChanged();
  // Comes after mcpChanged, so the reconnector is handed the health found by this reconnect.
  watchMCPConnections();
}

// Does nothing for a server without a client id of its own or without a matching login. A retry
// starts again from here with a copy of the server, and so with a newly made login.
void MCPModels::startClientLogin(const MCPServerConfig& server) {
  if (server.authClientID.empty()) return;
  Logins logins = clientLogins();
  const auto found = logins.find(server.authClientID);
  if (found == logins.end()) return;
  QPointer self(this);
  auto retry = [self, server] {
    if (self) self->startClientLogin(server);
  };
  // Shares ownership of the login, since the logins map ends with this call while the sign-in is
  // still to run.
  auto work = [login = found->second](const std::function<void(const DeviceAuthorization&)>& show,
                                      std::stop_token stop) { return login->signIn(show, stop); };
  auto done = [self] {
    if (self) self->reconnectSignedInMCP();
  };
  model_.topics().account->startSheetSignIn(server.name + std::string(mcp_texts::signInTitleSuffix), std::move(retry),
                                            std::move(work), std::move(done));
}

}  // namespace quv::app
