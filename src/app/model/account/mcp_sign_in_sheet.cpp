// The sign-in sheet lent to the sign-ins of MCP servers with an OIDC client of their own: the same sheet
// state, the same running task and the same retry as the account's own sign-in, so one device sign-in runs
// at a time.
#include <QtCore/QPointer>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/on_worker.h"
#include "core/settings/login_screen.h"
#include "core/settings/quv_strings.h"

namespace quv::app {

void AccountModels::startSheetSignIn(std::string title, std::function<void()> retry, SheetSignInWork work,
                                     std::function<void()> done) {
  signInRetry_ = std::move(retry);
  FlowGate::Ticket ticket = signInGate_.begin();
  signIn = SignInState::starting(title);
  sheetSignInTask(std::move(title), std::move(work), std::move(done), std::move(ticket));
}

QCoro::Task<> AccountModels::sheetSignInTask(std::string title, SheetSignInWork work, std::function<void()> done,
                                             FlowGate::Ticket ticket) {
  QPointer self(this);
  auto show = [self, ticket, title](const DeviceAuthorization& authorization) {
    postToMain([self, ticket, title, authorization] {
      if (self && self->signInGate_.current(ticket)) self->signIn = SignInState::code(authorization, title);
    });
  };
  auto run = [work = std::move(work), show = std::move(show)](std::stop_token stop) { return work(show, stop); };
  std::optional<std::expected<void, SignInFailure>> result =
      co_await onWorker(*model_.env().workers, this, std::move(run), ticket.stop);
  if (!self) co_return;
  // A sign-in that a newer one (or a cancel) replaced leaves the sheet to that one.
  if (!signInGate_.current(ticket)) co_return;
  if (!result) {
    signIn = std::nullopt;
    co_return;
  }
  if (*result) {
    signIn = std::nullopt;
    if (done) done();
    co_return;
  }
  const AccountFailure error(result->error());
  if (error.isCancellation() || ticket.stop.stop_requested()) {
    signIn = std::nullopt;
  } else {
    signIn = SignInState::failed(QuvStrings::t(login_screen::key(login_screen::errorKind(error)), {}, "ko"));
  }
}

}  // namespace quv::app
