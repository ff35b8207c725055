// The mode recommendation through the app model, signed in through the sign-in fakes, with the account's model
// served by a loopback chat-completions fake: the answer kept with the recorded mode, its application to the
// meta file with the notice, the refusals for another session and during a run, each failure of the classifier
// (the time-out on the model's clock among them), a missing classifier model, and the requests ignored.
#include <gtest/gtest.h>

#include "../account_rig.h"
#include "engine/session/session_store.h"
#include "../chat_completions_server.h"
#include "support/fake_openai.h"

namespace quv::app {
namespace {

constexpr std::string_view failedLead = "모드 추천을 받지 못했습니다. 아무것도 바꾸지 않았습니다: ";

struct Rig : AccountRig {
  test::ChatCompletionsServer models;
  std::string id;

  // Signed in, a session on "m1" in ~/proj shown, its mode `mode`.
  explicit Rig(bool signedIn = true, PermissionMode mode = PermissionMode::plan) {
    service.setEndpoints({{"openai", std::nullopt, models.server.baseURL() + "/v1", {"m1", "m2"}, "account-key"}});
    if (signedIn) {
      storeSignIn("personal");
      saveServer("personal");
    }
  }
  void start(PermissionMode mode = PermissionMode::plan) {
    make();
    if (savedServer()) {
      ASSERT_TRUE(pumpUntil([&] { return *a().account && a().session->has_value() && !a().models().empty(); }, 30s));
    }
    id = showSession("proj", "m1");
    model->setMode(mode);
  }
  SessionsAndRuns& s() { return model->state(); }
  std::string storedMode() { return s().workspace->store().meta(id)->permissionMode; }
  // Asks and waits until the recommendation is over.
  void recommend() {
    model->recommendMode();
    ASSERT_TRUE(pumpUntil([&] { return !*s().recommendingMode; }, 30s));
  }
};

TEST(ModeRecommendation, AnAnswerIsKeptWithTheRecordedModeAndAppliedToTheMetaFile) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.start(PermissionMode::plan));
  rig.models.answer(test::ChatCompletionsServer::saying("acceptEdits | edits files <often>"));
  rig.model->recommendMode();
  EXPECT_TRUE(*rig.s().recommendingMode);
  ASSERT_TRUE(pumpUntil([&] { return !*rig.s().recommendingMode; }, 30s));
  ASSERT_TRUE(rig.s().modeRecommendation->has_value()) << rig.notice().value_or("");
  const ModeRecommendationRequest request = **rig.s().modeRecommendation;
  EXPECT_EQ(request.sessionID, rig.id);
  EXPECT_EQ(request.current, PermissionMode::plan);
  EXPECT_EQ(request.suggestion.mode, PermissionMode::acceptEdits);
  EXPECT_EQ(request.suggestion.reason, "edits files <often>");
  EXPECT_EQ(request.id.size(), 36u);
  // The classifier is the session's own model, asked about its folder and mode.
  const auto calls = rig.models.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].body.find(R"("model":"m1")"), std::string::npos) << calls[0].body;
  EXPECT_NE(calls[0].body.find((rig.t->home.path() / "proj").string()), std::string::npos);
  EXPECT_EQ(rig.storedMode(), "plan");

  rig.model->applyRecommendation(request);
  EXPECT_FALSE(rig.s().modeRecommendation->has_value());
  EXPECT_EQ(rig.storedMode(), "acceptEdits");
  EXPECT_EQ(rig.notice(), "권한 모드: edits mode (분류기 추천, 이번 세션만)");
  // Nothing is left in the settings.
  EXPECT_EQ(rig.readSettings().find("acceptEdits"), std::string::npos);
}

TEST(ModeRecommendation, ATranscriptThatCannotBeReadIsAskedAboutWithNoEvents) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.start());
  // A folder where the transcript file should be: unreadable, also for root.
  const auto transcript = rig.s().workspace->store().transcriptPath(rig.id);
  ASSERT_TRUE(transcript);
  std::filesystem::remove(*transcript);
  std::filesystem::create_directory(*transcript);
  ASSERT_FALSE(rig.s().workspace->store().read(rig.id));
  rig.models.answer(test::ChatCompletionsServer::saying("default | nothing to go on"));
  ASSERT_NO_FATAL_FAILURE(rig.recommend());
  ASSERT_EQ(rig.models.calls().size(), 1u);
  ASSERT_TRUE(rig.s().modeRecommendation->has_value()) << rig.notice().value_or("");
  EXPECT_EQ((*rig.s().modeRecommendation)->suggestion.reason, "nothing to go on");
}

TEST(ModeRecommendation, ApplyingRefusesAnotherSessionAndARun) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.start(PermissionMode::defaultMode));
  rig.models.answer(test::ChatCompletionsServer::saying("plan | reads only"));
  ASSERT_NO_FATAL_FAILURE(rig.recommend());
  ASSERT_TRUE(rig.s().modeRecommendation->has_value());
  const ModeRecommendationRequest request = **rig.s().modeRecommendation;

  const std::string other = rig.showSession("elsewhere", "m1");
  rig.model->applyRecommendation(request);
  EXPECT_EQ(rig.notice(), "추천받은 세션이 아니라 적용하지 않았습니다.");
  EXPECT_FALSE(rig.s().modeRecommendation->has_value());
  EXPECT_EQ(rig.storedMode(), "default");
  EXPECT_EQ(rig.s().workspace->store().meta(other)->permissionMode, "default");

  // Back on the session, which now runs (its model call held open).
  rig.model->openSession(rig.id);
  ASSERT_TRUE(pumpUntil([&] { return !rig.model->isOpening() && *rig.s().selectedID == rig.id; }));
  rig.models.answer(test::FakeOpenAIStream("m1").role().response(test::fake_stream::Ending::stall));
  ASSERT_TRUE(rig.model->send("hello"));
  ASSERT_TRUE(rig.model->isRunning());
  rig.s().modeRecommendation = request;
  rig.model->applyRecommendation(request);
  EXPECT_EQ(rig.notice(), "실행 중에는 모드를 바꾸지 않습니다.");
  EXPECT_FALSE(rig.s().modeRecommendation->has_value());
  EXPECT_EQ(rig.storedMode(), "default");
  rig.model->stop();
  rig.models.server.release();
  ASSERT_TRUE(pumpUntil([&] { return !rig.model->isRunning(); }, 30s));
}

TEST(ModeRecommendation, EachClassifierFailureIsTheNoticeAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<test::Response()> response;
    bool stall;
    std::string text;
    std::string line;  // the user's words before the classifier's own text
  };
  const std::vector<Case> cases{
      {"time-out", [] { return test::FakeOpenAIStream("m1").role().response(test::fake_stream::Ending::stall); },
       true, "classifier call: timed out", "분류 모델을 부르지 못했습니다."},
      // The account's provider tells a stream that ends before its end marker as cut.
      {"no done", [] { return test::FakeOpenAIStream("m1").role().content("plan").response(); }, false,
       "classifier call: streamCut(truncated, model: \"m1\", idleSeconds: 0.0)", "분류 모델을 부르지 못했습니다."},
      {"empty", [] { return test::ChatCompletionsServer::saying("  "); }, false,
       "classifier answered nothing; nothing applied", "분류 모델이 아무것도 답하지 않았습니다."},
      {"yolo", [] { return test::ChatCompletionsServer::saying("bypassPermissions | go"); }, false,
       "classifier answered \"bypassPermissions\" \u2014 outside the recommendation candidates (default, "
       "acceptEdits, plan); nothing applied",
       "분류 모델이 추천 후보(default, acceptEdits, plan) 밖의 모드를 답했습니다."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ASSERT_NO_FATAL_FAILURE(rig.start());
    rig.models.answer(c.response());
    rig.model->recommendMode();
    if (c.stall) {
      ASSERT_TRUE(rig.models.server.waitForRequests(1));
      ASSERT_TRUE(pumpUntil([&] { return rig.models.calls().size() == 1; }));
      // Nothing ends the call before 60 s on the model's clock.
      rig.advance(std::chrono::seconds(59));
      pumpTurns(3);
      EXPECT_TRUE(*rig.s().recommendingMode);
      rig.advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(pumpUntil([&] { return !*rig.s().recommendingMode; }, 30s));
    EXPECT_EQ(rig.notice(), std::string(failedLead) + c.line + "\n" + c.text);
    EXPECT_FALSE(rig.s().modeRecommendation->has_value());
    EXPECT_EQ(rig.storedMode(), "plan");
    rig.models.server.release();
  }
}

TEST(ModeRecommendation, AMissingClassifierModelIsTheModelListNotice) {
  Rig rig;
  rig.writeSettings(R"({"auto_permission": {"model": "nope-1"}})");
  ASSERT_NO_FATAL_FAILURE(rig.start());
  rig.model->recommendMode();
  EXPECT_FALSE(*rig.s().recommendingMode);
  EXPECT_EQ(rig.notice(), "모드 추천: 분류 모델 nope-1이 모델 목록에 없습니다 (auto_permission.model)");
  // The setting names the classifier: another listed model is asked.
  rig.writeSettings(R"({"auto_permission": {"model": "m2"}})");
  rig.model->settingsChanged();
  rig.models.answer(test::ChatCompletionsServer::saying("default"));
  ASSERT_NO_FATAL_FAILURE(rig.recommend());
  ASSERT_EQ(rig.models.calls().size(), 1u);
  EXPECT_NE(rig.models.calls()[0].body.find(R"("model":"m2")"), std::string::npos);
  ASSERT_TRUE(rig.s().modeRecommendation->has_value());
  EXPECT_EQ((*rig.s().modeRecommendation)->suggestion, (mode_recommendation::Suggestion{PermissionMode::defaultMode, ""}));
}

TEST(ModeRecommendation, QuittingStopsTheClassifierCall) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.start());
  rig.models.answer(test::FakeOpenAIStream("m1").role().response(test::fake_stream::Ending::stall));
  rig.model->recommendMode();
  ASSERT_TRUE(pumpUntil([&] { return rig.models.calls().size() == 1; }));
  std::size_t index = 0;
  const auto requests = rig.models.server.requests();
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].target.ends_with("/chat/completions")) index = i;
  }
  // The pool's stop at quit reaches the call: the pool's join returns and the connection goes.
  rig.t->env.workers->stop();
  EXPECT_TRUE(rig.models.server.waitForClientClose(index));
  rig.models.server.release();
}

TEST(ModeRecommendation, SignedOutOrWhileOneRunsARequestIsIgnored) {
  {
    Rig rig(false);
    ASSERT_NO_FATAL_FAILURE(rig.start());
    rig.model->recommendMode();
    pumpTurns(3);
    EXPECT_FALSE(*rig.s().recommendingMode);
    EXPECT_EQ(rig.notice(), std::nullopt);
    EXPECT_TRUE(rig.models.calls().empty());
  }
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(rig.start());
  rig.models.answer(test::FakeOpenAIStream("m1").role().response(test::fake_stream::Ending::stall));
  rig.model->recommendMode();
  ASSERT_TRUE(pumpUntil([&] { return rig.models.calls().size() == 1; }));
  rig.model->recommendMode();
  pumpTurns(3);
  EXPECT_EQ(rig.models.calls().size(), 1u);
  EXPECT_EQ(rig.notice(), std::nullopt);
  rig.advance(std::chrono::seconds(60));
  ASSERT_TRUE(pumpUntil([&] { return !*rig.s().recommendingMode; }, 30s));
  rig.models.server.release();
}

}  // namespace
}  // namespace quv::app
