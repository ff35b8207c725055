// The account topic over a TLS sign-in server fake and the fake account service: restore at launch with
// reconnection on the model's manual clock, device sign-in, accounts awaiting approval and sign-out.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/state/session_run.h"
#include "core/settings/login_screen.h"
#include "core/settings/quv_strings.h"
#include "engine/base/base64.h"
#include "engine/net/http_client.h"
#include "engine/providers/saved_models.h"
#include "../account_rig.h"

namespace quv::app {
namespace {

namespace oidc_wire = test::oidc_wire;
namespace account_wire = test::account_wire;

// Restore at launch.

TEST(AccountRestore, WithoutASavedServerNothingIsAsked) {
  // Tokens are stored but no server is remembered. The remembered server is what triggers a
  // restore, so the account request counter stays at 0 in spite of the usable sign-in.
  AccountRig rig;
  rig.storeSignIn("organization");
  rig.make();
  pumpTurns(10);
  EXPECT_EQ(rig.a().accountRequest(), 0);
  EXPECT_EQ(rig.service.requestCount(), 0u);
  EXPECT_FALSE(*rig.a().account);
}

TEST(AccountRestore, AStoredSignInIsRestoredWithoutASheet) {
  AccountRig rig;
  rig.storeSignIn("organization");
  rig.saveServer("organization");
  rig.make();
  // The dispatch set-up is the last step the test looks for, so once it is logged the account,
  // name and models can be read without further waiting. The log check at the end fixes the order:
  // MCP reconnects before dispatch is set up.
  ASSERT_TRUE(pumpUntil([&] { return !rig.setup.log->only({"dispatch.setup"}).empty(); }));
  EXPECT_FALSE(*rig.a().signIn);
  EXPECT_EQ((*rig.a().account)->server.id, "organization");
  EXPECT_EQ(*rig.a().userName, "kim@example.test");  // no display name: the session's user
  EXPECT_EQ(rig.a().defaultModel(), "m1");
  EXPECT_EQ(rig.savedServer(), "organization");
  EXPECT_EQ(rig.setup.log->only({"mcp.reconnect", "dispatch.setup"}),
            (std::vector<std::string>{"mcp.reconnectSignedInMCP", "dispatch.setupDispatch"}));
}

TEST(AccountRestore, ARefusalAtLaunchAsksForANewSignIn) {
  AccountRig rig;
  rig.storeSignIn("organization");
  rig.saveServer("organization");
  // The scripted answer has to be in place before make(), because the launch restore sends its
  // request from there.
  rig.service.answer(account_wire::refusal(403, "cli_disabled"));
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return rig.notice().has_value(); }));
  const std::string expected =
      "조직 계정에 다시 로그인해야 합니다: " +
      AccountFailure(QuvSessionError::of(QuvSessionError::Kind::cliDisabled)).describe();
  EXPECT_EQ(*rig.notice(), expected);
  EXPECT_FALSE(*rig.a().account);
  // A refusal is an answer, not a lost connection, so the account must not be marked for
  // reconnection: trying again would not help.
  EXPECT_FALSE(rig.lost("account"));
}

// The seven 503 answers are used up by the launch restore, the immediate first attempt and the
// attempts after the waits of 1, 2, 4, 8 and 16 seconds. The attempt after the sixth wait is the
// eighth request and succeeds. That last wait is 30 seconds, not 32, which shows the cap on the
// doubling.
TEST(AccountRestore, AnUnreachableServerIsRetriedWithBackOffUntilItAnswers) {
  AccountRig rig;
  rig.storeSignIn("organization");
  rig.saveServer("organization");
  for (int i = 0; i < 7; ++i) rig.service.answer(account_wire::refusal(503));
  rig.make();
  // The launch restore and the reconnector's first attempt at once, then one after each wait.
  ASSERT_TRUE(pumpUntil([&] { return rig.service.requestCount() == 2 && rig.lost("account"); }));
  for (long wait : {1000L, 2000L, 4000L, 8000L, 16000L, 30000L}) {
    // Taken while no attempt is running, so the count can be compared before and after the wait
    // ends.
    const std::size_t before = rig.service.requestCount();
    // The clock may only move once the machine is waiting. A wait that began after the advance
    // would count from the later time, and the check would miss its end.
    ASSERT_TRUE(pumpUntil([&] {
      return rig.a().accountReconnector().phase() == ReconnectMachine::Phase::waiting;
    })) << wait;
    // Stops one millisecond short, for example at 999 of 1000, and pumps a few turns so that an
    // early attempt would show. The last millisecond must then bring exactly one request.
    rig.advance(std::chrono::milliseconds(wait - 1));
    pumpTurns(5);
    EXPECT_EQ(rig.service.requestCount(), before) << "early before the " << wait << " ms wait ended";
    rig.t->manualClock().advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return rig.service.requestCount() == before + 1; })) << wait;
  }
  ASSERT_TRUE(pumpUntil([&] { return !rig.setup.log->only({"dispatch.setup"}).empty(); }));
  EXPECT_TRUE(rig.a().session->has_value());
  EXPECT_FALSE(rig.lost("account"));
  EXPECT_FALSE(rig.notice().value_or("").contains("다시 로그인"));
}

// The launch restore meets the 503 and hands over to the reconnector, whose attempt meets the 403.
// That refusal alone is not shown yet: the token is renewed first, and only when the token route
// answers invalid_grant does the user get the text.
TEST(AccountRestore, DuringReconnectionARefusalShowsOnlyOnceTheRenewalFailsToo) {
  AccountRig rig;
  rig.storeSignIn("organization");
  rig.saveServer("organization");
  rig.service.answer(account_wire::refusal(503));
  rig.service.answer(account_wire::refusal(403, "cli_disabled"));
  rig.oidc.standing(oidc_wire::tokenRoute, oidc_wire::tokenError("invalid_grant"));
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return !rig.a().accountReloginText().empty(); }));
  // The attempted server is still known after the failure, so a new sign-in can be aimed at it.
  EXPECT_EQ(rig.a().accountServer(), rig.server("organization"));
  ASSERT_TRUE(pumpUntil([&] { return rig.notice().has_value(); }));
  EXPECT_EQ(*rig.notice(), rig.a().accountReloginText());
  EXPECT_TRUE(rig.a().accountReloginText().starts_with("조직 계정에 다시 로그인해야 합니다: "));
  // One token request means that the renewal was tried once and not repeated. The reconnector is
  // off afterwards, since only the user can resolve this state.
  EXPECT_EQ(rig.oidc.requests(oidc_wire::tokenRoute).size(), 1u);
  EXPECT_FALSE(rig.a().accountReconnector().enabled());
}

// No server was saved, so make() attempts none and the renewal has nothing to work with. It must
// answer false before reaching even the discovery route.
TEST(AccountRestore, RenewingWithoutAnAttemptedServerAnswersFalseWithoutTraffic) {
  AccountRig rig;
  rig.make();
  std::optional<bool> renewed;
  auto task = rig.a().renewSavedAccountToken();
  QCoro::connect(std::move(task), rig.model.get(), [&](bool value) { renewed = value; });
  ASSERT_TRUE(pumpUntil([&] { return renewed.has_value(); }));
  EXPECT_FALSE(*renewed);
  EXPECT_EQ(rig.oidc.requests(oidc_wire::tokenRoute).size(), 0u);
  EXPECT_EQ(rig.oidc.requests(oidc_wire::discoveryRoute).size(), 0u);
}

// Races.

TEST(AccountRaces, SignOutDuringAHeldRestoreDropsItsAnswer) {
  AccountRig rig;
  rig.storeSignIn("organization");
  rig.saveServer("organization");
  // The hold is set before make() so that it catches the launch restore's own request.
  const std::string held = rig.service.holdNext();
  rig.make();
  ASSERT_TRUE(rig.service.waitForRequests(1));
  // The request has reached the service but its answer is held back, so the sign-out falls in the
  // middle of the restore. Releasing it afterwards delivers a good answer to a state that no
  // longer wants it.
  rig.a().signOut();
  rig.service.release(held);
  pumpTurns(20);
  // Absence can only be checked after a late answer had its chance to act, hence the turns before
  // and after the dispatch chain runs empty.
  ASSERT_TRUE(pumpUntil([&] { return rig.model->dispatchChainIdle(); }));
  pumpTurns(10);
  EXPECT_FALSE(*rig.a().account);
  EXPECT_FALSE(*rig.a().session);
  EXPECT_FALSE(rig.notice());
  EXPECT_FALSE(rig.savedServer());
}

TEST(AccountRaces, AnAttemptAfterAManualSignInSucceedsWithoutTraffic) {
  AccountRig rig;
  rig.storeSignIn("organization");
  rig.saveServer("organization");
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return rig.a().session->has_value(); }));
  const std::size_t before = rig.service.requestCount();
  std::optional<ReconnectAttemptResult> result;
  // Calls the attempt directly, as if a reconnector's try came after the user was already signed
  // in. It reports success because a session exists, so reconnection ends without asking the
  // service again.
  QCoro::connect(rig.a().restoreAttempt(), rig.model.get(), [&](ReconnectAttemptResult r) { result = r; });
  ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, ReconnectAttemptResult::success);
  EXPECT_EQ(rig.service.requestCount(), before);
}

// Accounts awaiting approval.

TEST(AccountPending, APersonalTokenWithoutAnApprovedRoleIsParkedAndARecheckSignsItIn) {
  AccountRig rig;
  // The sign-in itself is valid, but "viewer" is not an approved role. The account is therefore
  // parked in pendingAccount, while account and session stay empty.
  rig.storeSignIn("personal", accessToken({"viewer"}));
  rig.saveServer("personal");
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return *rig.a().pendingAccount != nullptr; }));
  EXPECT_FALSE(*rig.a().account);
  EXPECT_FALSE(*rig.a().session);

  // Still pending: the renewal brings a token without the role again.
  rig.oidc.answer(oidc_wire::tokenRoute, oidc_wire::token(accessToken({}), "rt-2", std::nullopt));
  // The second call comes while the first is still checking and must do nothing. The single token
  // request counted below proves it.
  rig.a().recheckPending();
  rig.a().recheckPending();  // one re-check at a time
  ASSERT_TRUE(pumpUntil([&] { return !*rig.a().pendingChecking; }));
  EXPECT_EQ(rig.oidc.requests(oidc_wire::tokenRoute).size(), 1u);
  EXPECT_EQ(*rig.notice(), QuvStrings::t("desktop.account.pending.stillPending", {}, "ko"));
  EXPECT_TRUE(*rig.a().pendingAccount);

  // This token carries the "user" role, so the same re-check now leads to a session, and the
  // parked account becomes the signed-in one.
  rig.oidc.answer(oidc_wire::tokenRoute, oidc_wire::token(accessToken({"user"}), "rt-3", std::nullopt));
  rig.a().recheckPending();
  ASSERT_TRUE(pumpUntil([&] { return rig.a().session->has_value(); }));
  // The session appears before the check is necessarily marked as finished, so the flag needs a
  // wait of its own.
  ASSERT_TRUE(pumpUntil([&] { return !*rig.a().pendingChecking; }));
  EXPECT_FALSE(*rig.a().pendingAccount);
  EXPECT_EQ((*rig.a().account)->server.id, "personal");
  EXPECT_EQ(rig.savedServer(), "personal");
}

// The renewal already brings an approved token, so without the sign-out this re-check would end in
// a session. The service's answer is held to give up at exactly that point.
TEST(AccountPending, GivingUpDuringAHeldRecheckIgnoresItsAnswerAndSignsOutAtTheServer) {
  AccountRig rig;
  rig.storeSignIn("personal", accessToken({}));
  rig.saveServer("personal");
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return *rig.a().pendingAccount != nullptr; }));
  rig.oidc.answer(oidc_wire::tokenRoute, oidc_wire::token(accessToken({"user"}), "rt-2", std::nullopt));
  const std::string held = rig.service.holdNext();
  rig.a().recheckPending();
  // Once the service has been asked, the token renewal is over and only the held answer is
  // outstanding.
  ASSERT_TRUE(rig.service.waitForRequests(1));
  rig.a().signOutPending();
  // No turns are pumped between the call and these checks: the local state must be cleared at
  // once, without waiting for the server.
  EXPECT_FALSE(*rig.a().pendingAccount);
  EXPECT_FALSE(*rig.a().pendingChecking);
  EXPECT_FALSE(rig.savedServer());
  rig.service.release(held);
  // This log line marks the end of the server part, which runs on after signOutPending() has
  // returned.
  ASSERT_TRUE(pumpUntil([&] {
    const auto lines = rig.t->log->lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("quv sign-out: "); });
  }));
  pumpTurns(10);
  EXPECT_FALSE(*rig.a().account);
  EXPECT_FALSE(rig.notice());
  EXPECT_FALSE(rig.oidc.requests(oidc_wire::revocationRoute).empty());
}

// Held sends.

TEST(AccountHeldSends, KeptForTheSameUserAndAFirstSignInDroppedForAnother) {
  AccountRig rig;
  rig.make();
  // The id is built from the current queue length, so the first send held on an empty queue is
  // "R0".
  auto hold = [&] {
    rig.model->state().sendQueue.enqueue(PendingSend{"R" + std::to_string(rig.model->state().sendQueue.count()),
                                                     "S", "hi", rig.t->clock->now()});
  };
  // Goes straight to signedIn() with a hand-made session, so the user can be varied without any
  // OIDC traffic. A failed ASSERT in here leaves only the lambda, not the test.
  auto signIn = [&](std::optional<std::string> user) {
    QuvSession session;
    session.user = std::move(user);
    session.endpoints.push_back(QuvEndpoint{});
    bool done = false;
    QCoro::connect(rig.a().signedIn(rig.a().makeAccount(rig.server("organization")), session), rig.model.get(),
                   [&] { done = true; });
    ASSERT_TRUE(pumpUntil([&] { return done; }));
  };
  hold();
  // There was no user before, so the held send cannot belong to somebody else and is kept.
  signIn("kim");  // first sign-in
  EXPECT_EQ(rig.model->state().sendQueue.count(), 1u);
  signIn("kim");  // same user, same server
  EXPECT_EQ(rig.model->state().sendQueue.count(), 1u);
  // The same server with another user: the send held under "kim" must not go out as "lee", so the
  // count drops from 1 to 0.
  signIn("lee");
  EXPECT_EQ(rig.model->state().sendQueue.count(), 0u);
}

// Sign-out.

TEST(AccountSignOut, EndsRunsHeldSendsAndReconnectionAndSignsOutAtTheServerAfterEarlierWork) {
  AccountRig rig;
  rig.storeSignIn("organization");
  rig.saveServer("organization");
  rig.make();
  ASSERT_TRUE(pumpUntil([&] { return rig.a().session->has_value(); }));

  // A run made by hand, with a task that can be stopped but does no work, so that the stop request
  // itself can be observed.
  auto run = std::make_shared<SessionRun>("S", rig.t->clock->now());
  run->task.emplace();
  rig.model->state().runs.modify([&](auto& runs) { runs["S"] = run; });
  // ask() blocks until there is a decision, so it needs a thread of its own. The wait on
  // waitingCount() makes sure that the question is pending before the sign-out, which otherwise
  // might find nothing to deny.
  auto asked = std::async(std::launch::async, [center = run->approvals] {
    return center->ask(ToolApprovalRequest{"t1", "Bash", JSONValue(JSONObject{}), "why", {}, {}});
  });
  ASSERT_TRUE(pumpUntil([&] { return run->approvals->waitingCount() == 1; }));
  rig.model->state().sendQueue.enqueue(PendingSend{"R1", "S", "hi", rig.t->clock->now()});
  // Puts models, Ollama and MCP into the lost state, so that the sign-out has something to clear
  // in the loop below.
  rig.a().modelsReconnector().connectionLost();
  rig.a().ollamaReconnector("codex").connectionLost();
  rig.model->connection().set("mcp", false);

  // Work queued on the dispatch chain before the sign-out runs before its server part.
  std::vector<std::string> order;
  // Holds the earlier work back until the test opens it, which makes the order on the dispatch
  // chain observable.
  std::promise<void> gate;
  auto opened = gate.get_future().share();
  // A static function with parameters, because a coroutine copies its parameters into its frame.
  // The captures of a coroutine lambda live in the lambda object and would be gone if that object
  // ended before the coroutine resumed.
  struct Earlier {
    static QCoro::Task<> run(AppModel* model, std::shared_future<void> gate, std::vector<std::string>* order) {
      auto wait = [gate](std::stop_token) { gate.wait(); };
      // The blocking wait runs on a worker, so the event loop stays free for the pumping below.
      co_await onWorker(*model->env().workers, model, std::move(wait));
      order->push_back("earlier");
    }
  };
  rig.model->enqueueDispatch([&, opened] { return Earlier::run(rig.model.get(), opened, &order); });
  rig.setup.clientLogins->push_back("mcp-login-secret");

  // The local part of the sign-out takes effect within this call, and the checks up to pumpTurns()
  // rely on that. The server part is queued on the dispatch chain behind the gated work.
  rig.a().signOut();
  EXPECT_EQ(asked.get(), ApprovalDecision::deny("the run was stopped"));
  EXPECT_TRUE(run->task->stop_requested());
  EXPECT_EQ(rig.model->state().sendQueue.count(), 0u);
  for (const char* name : {"account", "models", "mcp", "ollama.codex"}) EXPECT_FALSE(rig.lost(name)) << name;
  EXPECT_FALSE(*rig.a().account);
  EXPECT_FALSE(*rig.a().userName);
  EXPECT_FALSE(rig.savedServer());
  pumpTurns(10);
  EXPECT_TRUE(rig.oidc.requests(oidc_wire::revocationRoute).empty());  // still behind the earlier work

  // Opening the gate lets the earlier work finish, and the queued server part follows. The final
  // line then reports both the revocation and the end of the session as successful.
  gate.set_value();
  ASSERT_TRUE(pumpUntil([&] {
    const auto lines = rig.t->log->lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("quv sign-out: "); });
  }));
  EXPECT_EQ(rig.t->log->lines().back(), "quv sign-out: revoke_ok,end_session_ok");
  EXPECT_EQ(order, std::vector<std::string>{"earlier"});
  EXPECT_FALSE(rig.oidc.requests(oidc_wire::revocationRoute).empty());

  // The next launch restores nothing.
  rig.model.reset();
  pumpTurns(3);
  rig.t->env.preferences = rig.t->reopenPreferences();
  rig.make();
  pumpTurns(10);
  // The sign-out removed the saved server, so this launch has nothing to restore and the counter
  // stays at 0.
  EXPECT_EQ(rig.a().accountRequest(), 0);
}

// Device sign-in.

struct SignInCase {
  const char* name;
  std::function<void(test::FakeOIDC&)> script;
  login_screen::ErrorKind kind;
};

TEST(AccountSignIn, TheCodeIsShownThenTheAccountIsSignedIn) {
  AccountRig rig;
  rig.oidc.answer(oidc_wire::deviceRoute, oidc_wire::deviceAuthorization("dc-1", "WDJB-MJHT", "https://example.test/device", 600, 1));
  // The first poll is told to keep waiting and the second gets the tokens, so the code stays on
  // the sheet for at least one round.
  rig.oidc.answer(oidc_wire::tokenRoute, oidc_wire::tokenError("authorization_pending"));
  rig.oidc.answer(oidc_wire::tokenRoute, oidc_wire::token("at-9", "rt-9", std::nullopt));
  rig.make();
  // Records every published state of the sheet, since short ones such as "starting" could be
  // missed by looking only between pumps.
  std::vector<std::optional<SignInState>> states;
  QObject::connect(&rig.a().publisher, &Publisher::changed, [&](Field f) {
    if (f.is(AccountField::signIn)) states.push_back(*rig.a().signIn);
  });
  rig.a().startSignIn(rig.server("organization"));
  ASSERT_TRUE(rig.pumpStepping([&] { return rig.a().session->has_value() && !rig.a().signIn->has_value(); }));
  // At least three changes are needed: starting, the code, and closed. The size is asserted first
  // because states[1] is read by index.
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), SignInState::starting("조직"));
  ASSERT_TRUE(states[1] && states[1]->authorization);
  EXPECT_EQ(states[1]->authorization->userCode, "WDJB-MJHT");
  EXPECT_FALSE(states.back());
  EXPECT_EQ(rig.savedServer(), "organization");
  // The token answer came without an ID token, so there is no display name and the session's user
  // is shown.
  EXPECT_EQ(*rig.a().userName, "kim@example.test");
}

TEST(AccountSignIn, FailuresShowTheirKindsText) {
  const std::vector<SignInCase> cases = {
      {"denied code",
       [](test::FakeOIDC& oidc) {
         oidc.answer(oidc_wire::deviceRoute, oidc_wire::deviceAuthorization("dc", "CODE", "https://example.test/d", 600, 1));
         oidc.answer(oidc_wire::tokenRoute, oidc_wire::tokenError("access_denied"));
       },
       login_screen::ErrorKind::cancelled},
      {"server refuses",
       [](test::FakeOIDC& oidc) { oidc.answer(oidc_wire::discoveryRoute, oidc_wire::json(503, "{}")); },
       login_screen::ErrorKind::unreachable},
      {"reset mid-answer",
       [](test::FakeOIDC& oidc) {
         // The body is replaced by the opening fragment of a JSON object followed by a reset, so
         // the connection breaks while the answer is being read. That must count as unreachable,
         // just like the 503.
         test::Response reset = oidc_wire::json(200, std::string(64, ' '));
         reset.body = {test::Piece{"{\"issuer\":"}, test::Reset{}};
         oidc.answer(oidc_wire::discoveryRoute, reset);
       },
       login_screen::ErrorKind::unreachable},
  };
  // A fresh rig for each case keeps scripted answers and sheet state from reaching the next one.
  for (const auto& c : cases) {
    AccountRig rig;
    c.script(rig.oidc);
    rig.make();
    rig.a().startSignIn(rig.server("organization"));
    // A failure leaves the sheet open in the failed state, where its text can be read, instead of
    // closing it as a cancel does.
    ASSERT_TRUE(rig.pumpStepping([&] { return rig.a().signIn->has_value() && (*rig.a().signIn)->kind == SignInState::Kind::failed; }))
        << c.name;
    EXPECT_EQ((*rig.a().signIn)->text, QuvStrings::t(login_screen::key(c.kind), {}, "ko")) << c.name;
    EXPECT_FALSE(*rig.a().account) << c.name;
  }
}

TEST(AccountSignIn, CancellingDuringTheCodeClosesTheSheetAndRetryStartsTheSameServer) {
  AccountRig rig;
  rig.oidc.standing(oidc_wire::deviceRoute, oidc_wire::deviceAuthorization("dc", "CODE", "https://example.test/d", 600, 5));
  // Approval never comes, so the sign-in stays at the code until the test cancels it.
  rig.oidc.standing(oidc_wire::tokenRoute, oidc_wire::tokenError("authorization_pending"));
  rig.make();
  rig.a().startSignIn(rig.server("personal"));
  ASSERT_TRUE(pumpUntil([&] { return rig.a().signIn->has_value() && (*rig.a().signIn)->kind == SignInState::Kind::code; }));
  rig.a().cancelSignIn();
  // The cancelled task needs some turns to end. The sheet must be closed by then and must not come
  // back.
  pumpTurns(20);
  EXPECT_FALSE(*rig.a().signIn);
  // Retry takes no server, so the one from the cancelled attempt has to be remembered. The
  // "starting" state is there at once, before any turn is pumped.
  rig.a().signInRetry();
  EXPECT_EQ(*rig.a().signIn, SignInState::starting("개인"));
  ASSERT_TRUE(pumpUntil([&] { return rig.a().signIn->has_value() && (*rig.a().signIn)->kind == SignInState::Kind::code; }));
  // Ends the second attempt too, so that no polling is left running when the rig goes away.
  rig.a().cancelSignIn();
}

TEST(AccountSignIn, ASecondStartKeepsItsOwnSheetWhenTheFirstEnds) {
  AccountRig rig;
  rig.oidc.standing(oidc_wire::deviceRoute, oidc_wire::deviceAuthorization("dc", "CODE", "https://example.test/d", 600, 5));
  rig.oidc.standing(oidc_wire::tokenRoute, oidc_wire::tokenError("authorization_pending"));
  rig.make();
  rig.a().startSignIn(rig.server("organization"));
  ASSERT_TRUE(pumpUntil([&] { return rig.a().signIn->has_value() && (*rig.a().signIn)->kind == SignInState::Kind::code; }));
  // Starts while the first sign-in is still polling. The sheet switches to the new server
  // immediately, and the first task ends some time later.
  rig.a().startSignIn(rig.server("personal"));
  EXPECT_EQ(*rig.a().signIn, SignInState::starting("개인"));
  ASSERT_TRUE(pumpUntil([&] { return rig.a().signIn->has_value() && (*rig.a().signIn)->kind == SignInState::Kind::code; }));
  pumpTurns(20);  // the first task's end has come by now
  ASSERT_TRUE(*rig.a().signIn);
  // When the first task ends it must clear only a sheet of its own. If it closed whatever is open,
  // the second sign-in would lose its code here.
  EXPECT_EQ((*rig.a().signIn)->server, "개인");
  rig.a().cancelSignIn();
}

}  // namespace
}  // namespace quv::app
