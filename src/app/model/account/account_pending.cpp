// Accounts that finished the sign-in but still wait for an administrator's approval.
#include <QtCore/QPointer>

#include "app/model/account/account_models.h"
#include "app/model/account/texts/account_texts.h"
#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/account_approval.h"
#include "core/settings/quv_strings.h"
#include "core/settings/server_failure.h"

namespace quv::app {
namespace {

// A signed-in account that awaits approval is parked in pendingAccount until a re-check clears it
// or the user signs out. The re-check renews the token on a worker and judges the new one, then
// either shows a notice and stays pending or hands the session to signedIn. Re-checks and
// sign-outs both raise accountRequest_, so a result that belongs to an older number is dropped.
constexpr std::string_view stillPendingKey = "desktop.account.pending.stillPending";

// What a re-check found: still pending, or approved with the session.
struct Recheck {
  bool pending = false;
  // Empty while pending is true and set otherwise; recheckTask dereferences it unchecked once
  // pending is false.
  std::optional<QuvSession> session;
};

std::string recheckFailureText(const AccountFailure& error) {
  if (account_approval::isPendingError(error)) return QuvStrings::t(stillPendingKey, {}, "ko");
  if (server_failure::isUnreachable(error)) return server_failure::unreachableText();
  return error.describe();
}

}  // namespace

// Clearing signIn ends the device sign-in display, and resetting pendingChecking lets the new
// account be re-checked.
void AccountModels::enterPending(Account account) {
  pendingAccount = std::move(account);
  pendingChecking = false;
  signIn = std::nullopt;
}

void AccountModels::recheckPending() {
  if (!*pendingAccount || *pendingChecking) return;
  pendingChecking = true;
  recheckTask(*pendingAccount, ++accountRequest_);
}

QCoro::Task<> AccountModels::recheckTask(Account account, std::int64_t request) {
  QPointer self(this);
  auto work = [account](std::stop_token stop) -> QuvAccount::Result<Recheck> {
    // The judgement below reads the access token, so it is renewed first; otherwise the token
    // issued before the approval could be judged again.
    if (auto renewed = account->renewAccessToken(stop); !renewed) return std::unexpected(renewed.error());
    auto token = account->accessToken(stop);
    if (!token) return std::unexpected(token.error());
    if (account_approval::judge(*token) == AccountApproval::pending) return Recheck{true, std::nullopt};
    auto session = account->currentSession(stop);
    if (!session) return std::unexpected(session.error());
    return Recheck{false, std::move(*session)};
  };
  std::optional<QuvAccount::Result<Recheck>> found = co_await onWorker(*model_.env().workers, this, std::move(work));
  if (!self || !found || accountRequest_ != request) co_return;
  if (!*found) {
    setNotice(recheckFailureText(found->error()));
    pendingChecking = false;
    co_return;
  }
  if ((*found)->pending) {
    setNotice(QuvStrings::t(stillPendingKey, {}, "ko"));
    pendingChecking = false;
    co_return;
  }
  // pendingChecking stays true while signedIn runs. For a personal account signedIn judges the
  // token once more and may call enterPending again.
  pendingAccount = nullptr;
  co_await signedIn(account, std::move(*(*found)->session));
  if (self && accountRequest_ == request) pendingChecking = false;
}

void AccountModels::signOutPending() {
  if (!*pendingAccount) return;
  // The first counter discards a running restore or re-check, the second a signedIn that is still
  // reading its token.
  ++accountRequest_;
  ++signOuts_;
  Account account = *pendingAccount;
  pendingAccount = nullptr;
  pendingChecking = false;
  model_.env().preferences->remove(account_texts::savedServerKey);
  QPointer self(this);
  model_.enqueueDispatch([self, account]() { return self ? self->serverSignOut(account) : nothing(); });
}

}  // namespace quv::app
