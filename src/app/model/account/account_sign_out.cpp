// Signing out: everything that rests on the account ends here at once; the server learns of it later, on
// the dispatch chain.
#include <QtCore/QPointer>

#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/approval_center.h"
#include "engine/agentcli/wrapper_sessions.h"
#include "engine/providers/saved_models.h"

namespace quv::app {

// Drops the account locally in one pass without waiting, then queues the server's part. Raising
// the two counters first makes restores and token reads in flight stale before any state is
// cleared. The model list, the MCP connections and the dispatch are refreshed only after the
// account and session are gone, so they are rebuilt for the signed-out state.
void AccountModels::signOut() {
  ++accountRequest_;
  ++signOuts_;
  stopReconnecting();
  model_.clearHeldSends();
  staleModelsNotice = std::nullopt;
  for (const auto& [id, run] : *model_.state().runs) {
    run->approvals->cancelAll(ApprovalCenter::runStopped);
    if (run->task) run->task->request_stop();
  }
  // This copy keeps the account alive for the server call after the member is cleared. It may be
  // null, in which case only the local part happens.
  Account signedOut = *account;
  if (auto logins = model_.topics().mcp->clientLoginSecrets(); !logins.empty()) {
    model_.secrets()->deleteInBackground(std::move(logins));
  }
  account = nullptr;
  userName = std::nullopt;
  session = std::nullopt;
  signInModels_.clear();
  WrapperSessions::shared().shutdown();
  saved_models::forget(model_.env().paths.dataRoot / saved_models::fileName);
  detectedWindows.clear();
  detectedVision.clear();
  rebuildModels(false);
  model_.state().searchBudgets.clear();
  model_.env().preferences->remove(account_texts::savedServerKey);
  model_.topics().mcp->reconnectSignedInMCP();
  model_.topics().dispatch->setupDispatch();
  if (signedOut) {
    QPointer self(this);
    model_.enqueueDispatch([self, signedOut]() { return self ? self->serverSignOut(signedOut) : nothing(); });
  }
}

QCoro::Task<> AccountModels::serverSignOut(Account account) {
  // Two failed names a and b are logged as "a,b" after the fixed text; with no failures the text
  // is logged alone. The work captures no model pointer.
  auto work = [account, log = model_.env().log](std::stop_token stop) {
    const std::vector<std::string> failed = account->signOutEverywhere(5, stop);
    std::string line(account_texts::serverSignOut);
    for (std::size_t i = 0; i < failed.size(); ++i) {
      if (i > 0) line += ",";
      line += failed[i];
    }
    if (log) log->info(line);
  };
  co_await onWorker(*model_.env().workers, this, std::move(work));
}

QCoro::Task<> AccountModels::nothing() { co_return; }

}  // namespace quv::app
