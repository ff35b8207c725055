// The model list of the account topic: the rebuild from the account's models, the user's rows and the
// wrappers, and the background refresh of a saved list against a loopback model-list server.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "../account_rig.h"
#include "core/settings/account_flow_decision.h"
#include "engine/providers/saved_models.h"
#include "support/fake_model_lists.h"
#include "support/http_server.h"

namespace quv::app {
namespace {

// Tests how the offered model list is put together and kept current: the rebuild from account
// models and user rows, the key reader, the refresh of a saved list, and the detection of missing
// window and vision values. Sessions built here go through signIn, which completes the sign-in and
// leaves background work running, so later effects are awaited with pumpUntil. RefreshRig plays
// the account's model-list server and can hold or fail its responses; DetectRig plays an Ollama
// server and counts the rebuilds that detection causes. Saved lists, settings and handlers must be
// in place before make() or the sign-in that uses them.
QuvSession sessionWith(std::vector<QuvEndpoint> endpoints, std::optional<std::string> defaultModel) {
  QuvSession session;
  session.user = "kim";
  session.endpoints = std::move(endpoints);
  session.defaultModel = std::move(defaultModel);
  return session;
}

// The coroutine's end sets `done` while the event loop turns, so this returns with the sign-in
// complete. The ASSERT leaves only this helper: after a timeout the calling test goes on with its
// failure recorded.
void signIn(AccountRig& rig, std::string_view server, QuvSession session) {
  bool done = false;
  QCoro::connect(rig.a().signedIn(rig.a().makeAccount(rig.server(server)), std::move(session)), rig.model.get(),
                 [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
}

std::vector<std::string> ids(const std::vector<QuvModel>& models) {
  std::vector<std::string> out;
  for (const auto& m : models) out.push_back(m.id);
  return out;
}

// The rows cover the merge cases against accountEndpoint: "mine" is unknown to the account, "m1"
// has the account's address, "m2" has another address, and the last row repeats the id "mine".
constexpr const char* rowsText = R"({"models": [
  {"id": "mine", "provider": "openai", "base_url": "https://mine.example.test/v1", "context_window": 8000},
  {"id": "m1", "provider": "openai", "base_url": "https://models.example.test/v1"},
  {"id": "m2", "provider": "openai", "base_url": "https://elsewhere.example.test/v1"},
  {"id": "mine", "provider": "openai", "base_url": "https://twice.example.test/v1"}
], "wrappers": {"claude": true, "codex": true}})";

// Its address is exactly that of the row "m1" above; the replacement test depends on the two being
// equal.
const QuvEndpoint accountEndpoint{"openai", std::nullopt, "https://models.example.test/v1", "key", {"m1", "m2"}};

TEST(ModelList, SignedOutOffersNothingButStillReadsTheRows) {
  AccountRig rig;
  rig.writeSettings(rowsText);
  rig.make();
  rig.a().rebuildModels(false);
  EXPECT_TRUE(rig.a().models().empty());
  EXPECT_FALSE(rig.a().defaultModel());
  // Four rows are in the file: the second "mine" is dropped and becomes the one problem, whose
  // text names the id.
  EXPECT_EQ(rig.a().userRows->size(), 3u);
  ASSERT_EQ(rig.a().modelProblems->size(), 1u);
  EXPECT_NE(rig.a().modelProblems->front().find("mine"), std::string::npos);
}

TEST(ModelList, AnOrganisationGetsOnlyTheAccountsModelsWithDetectedValues) {
  AccountRig rig;
  rig.writeSettings(rowsText);
  rig.make();
  // Set before the sign-in so that the rebuild it causes finds the values. Only "m2" gets any,
  // which leaves "m1" to show that an undetected window stays empty.
  rig.a().detectedWindows["m2"] = {32768, WindowSource::endpoint};
  rig.a().detectedVision["m2"] = true;
  signIn(rig, "organization", sessionWith({accountEndpoint}, "m2"));
  EXPECT_EQ(ids(rig.a().models()), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_EQ(rig.a().models()[1].contextWindow, 32768);
  EXPECT_EQ(rig.a().models()[1].vision, true);
  EXPECT_FALSE(rig.a().models()[0].contextWindow);
  EXPECT_EQ(rig.a().defaultModel(), "m2");
  EXPECT_FALSE(rig.a().isPersonal());
}

TEST(ModelList, APersonalAccountMergesTheRowsAndAnnouncesTheReplacedOnes) {
  AccountRig rig;
  rig.writeSettings(rowsText);
  rig.make();
  rig.a().detectedWindows["mine"] = {1000, WindowSource::endpoint};
  signIn(rig, "personal", sessionWith({accountEndpoint}, std::nullopt));
  // The row "m1" at the account's address gives way to the account's model; "m2" elsewhere is renamed.
  EXPECT_EQ(ids(rig.a().models()), (std::vector<std::string>{"mine", "m1", "m2", "quv/m2"}));
  EXPECT_EQ(rig.a().models()[0].contextWindow, 8000);  // the row's own window beats the detected one
  EXPECT_EQ(rig.a().defaultModel(), "mine");             // no account default: the first entry
  // Only "m1" is named: it is the one row whose id and address both match an account model.
  EXPECT_EQ(*rig.notice(), "내 모델 표와 같은 모델은 로그아웃할 때까지 로그인 키로 씁니다: m1");
  // The Claude switch is on but no CLI was found, and the Codex wrapper has no state: no wrapper rows.

  rig.model->setNotice(std::nullopt);
  // The replacement of "m1" still holds, but a rebuild called with false doesn't announce it
  // again. The notice was cleared first so that a new one would be noticed.
  rig.a().rebuildModels(false);
  EXPECT_FALSE(rig.notice());
}

TEST(ModelList, APersonalAccountWithNothingOfferedHasNoDefault) {
  AccountRig rig;
  rig.make();
  // The endpoint lists no models and there are no rows, so the fallback to the first entry has
  // nothing to take.
  signIn(rig, "personal", sessionWith({{"openai", std::nullopt, "https://models.example.test/v1", "key", {}}},
                                      std::nullopt));
  EXPECT_TRUE(rig.a().models().empty());
  EXPECT_FALSE(rig.a().defaultModel());
}

TEST(ModelList, TheSelectedModelIsNoneOnceItIsNotOffered) {
  AccountRig rig;
  rig.make();
  const auto folder = rig.t->home.path() / "p";
  std::filesystem::create_directories(folder);
  rig.model->createSession(folder);
  ASSERT_TRUE(pumpUntil([&] { return rig.model->selectedMeta().has_value(); }));
  // The id is taken from the session just created, so the first sign-in can offer precisely that
  // model and the second can leave it out.
  const std::string chosen = rig.model->selectedMeta()->model;
  signIn(rig, "organization", sessionWith({{"openai", std::nullopt, "https://models.example.test/v1", "key", {chosen}}},
                                          std::nullopt));
  ASSERT_TRUE(rig.a().selectedModel());
  EXPECT_EQ(rig.a().selectedModel()->id, chosen);
  signIn(rig, "organization", sessionWith({accountEndpoint}, std::nullopt));
  // The session is still selected; its model just isn't among "m1" and "m2", and the result is
  // none instead of a substitute.
  EXPECT_FALSE(rig.a().selectedModel());
}

TEST(ModelList, TheKeyReaderIsMadeOnceOverTheKeyStoreAndTheEnvironmentOfItsFirstUse) {
  AccountRig rig;
  const UserModelRow byVariable{.id = "v", .provider = "openai", .baseURL = "https://one.example.test/v1",
                                .envKey = "QUV_ROW_KEY"};
  const UserModelRow kept{.id = "k", .provider = "openai", .baseURL = "https://two.example.test/v1"};
  const UserModelRow added{.id = "a", .provider = "openai", .baseURL = "https://three.example.test/v1"};
  // Written before make(), so the key store's start-up pass can find it.
  ASSERT_TRUE(rig.t->env.secrets->write(UserModelRow::secretName(kept.address()), "sk-kept"));
  rig.make();
  // The environment is read when the reader is first used, not when the model is made.
  rig.t->env.environment["QUV_ROW_KEY"] = "sk-first";
  // This first call makes the reader and fixes its view of the environment, which at this point
  // holds "sk-first".
  const ProviderKeys* first = &rig.a().providerKeys();
  // Later changes of the environment are not seen.
  rig.t->env.environment["QUV_ROW_KEY"] = "sk-later";
  rig.t->env.environment["OPENAI_API_KEY"] = "sk-env";
  ProviderKeys& keys = rig.a().providerKeys();
  // Equal addresses show that the second call returned the same reader, not a new one over the
  // changed environment.
  EXPECT_EQ(&keys, first);
  // value_or turns a failed read into "no key", so a failure shows up here as a mismatch with
  // "sk-first".
  EXPECT_EQ(keys.key(byVariable).value_or(std::nullopt), "sk-first");

  // A key stored before launch reads once the key store's start-up pass is done.
  ASSERT_TRUE(pumpUntil([&] { return rig.model->keyStore()->isReady(); }));
  EXPECT_EQ(keys.key(kept).value_or(std::nullopt), "sk-kept");
  // A key stored through the reader lands in the app's key store and the secret store under it.
  const std::string name = UserModelRow::secretName(added.address());
  // Reading the key back at three levels shows that the reader writes through: its own lookup, the
  // app's key store, and the secret store of the environment.
  ASSERT_TRUE(keys.store("sk-added", added.address()));
  EXPECT_EQ(keys.key(added).value_or(std::nullopt), "sk-added");
  EXPECT_EQ(rig.model->keyStore()->read(name).value_or(std::nullopt), "sk-added");
  EXPECT_EQ(rig.t->env.secrets->read(name).value_or(std::nullopt), "sk-added");
}

// The background refresh of a saved list.
struct RefreshRig : AccountRig {
  test::HTTPServer models;
  // The handler reads entries 0 and 1 directly, so the list must keep at least two ids.
  std::vector<std::string> offered = {"m1", "m2"};
  // While set, a response body starts with a stall of this name and stays held until
  // models.release(name). It is looked at for each request, so resetting it leaves later responses
  // unheld but doesn't free one already waiting.
  std::optional<std::string> holdName;
  // A second endpoint of the session, under "/down", whose model list fails.
  bool brokenEndpoint = false;

  // The handler captures `this`, so a rig must stay where it was built. "/down/" is tested first,
  // which makes that endpoint fail at once even when holdName is set.
  RefreshRig() {
    models.setHandler([this](const test::RecordedRequest& request) {
      if (request.target.starts_with("/down/")) return test::Response::json(500, "{}");
      test::Response answer = test::Response::json(200, test::fake_lists::openAIModels({{offered[0], ""}, {offered[1], ""}}));
      if (holdName) answer.body.insert(answer.body.begin(), test::Stall{*holdName});
      return answer;
    });
  }
  // The endpoints carry no model ids of their own, so the list has to come from the saved file or
  // from asking the server. Set brokenEndpoint before calling save(), so that the list is saved
  // for the same endpoints that the test signs in with.
  QuvSession session() const {
    std::vector<QuvEndpoint> endpoints = {{"openai", std::nullopt, models.baseURL() + "/v1", "key", {}}};
    if (brokenEndpoint) endpoints.push_back({"openai", std::nullopt, models.baseURL() + "/down/v1", "key", {}});
    return sessionWith(std::move(endpoints), "m1");
  }
  std::filesystem::path file() const { return t->env.paths.dataRoot / "org-models.json"; }
  // Saves the list as an earlier sign-in did.
  void save(const std::vector<std::string>& list) {
    std::vector<QuvModel> saved;
    // Each saved model is bound to the first endpoint, the one that answers, also when the session
    // has a second.
    for (const auto& id : list) saved.push_back(QuvModel::signIn(id, session().endpoints[0]));
    std::filesystem::create_directories(t->env.paths.dataRoot);
    saved_models::save(file(), session(), saved);
  }
};

TEST(ModelRefresh, AChangedListIsSavedShownAndMovesTheSelectedSession) {
  RefreshRig rig;
  rig.save({"m1", "old"});
  rig.make();
  const auto folder = rig.t->home.path() / "p";
  std::filesystem::create_directories(folder);
  rig.model->createSession(folder);
  ASSERT_TRUE(pumpUntil([&] { return rig.model->selectedMeta().has_value(); }));
  // The session is moved to "old", a model that the saved list has and the server no longer
  // offers. That is what makes the refresh change the session and say so.
  const std::string id = rig.model->selectedMeta()->id;
  (void)rig.model->state().workspace->update(id, std::string("old"), std::nullopt);
  rig.model->reloadSessions();

  signIn(rig, "organization", rig.session());
  // The sign-in shows the saved "m1", "old" first, so the test has to wait for the server's list
  // to take its place.
  ASSERT_TRUE(pumpUntil([&] { return ids(rig.a().models()) == std::vector<std::string>{"m1", "m2"}; }));
  ASSERT_TRUE(pumpUntil([&] { return rig.notice().has_value(); }));
  EXPECT_EQ(*rig.notice(), "모델 목록이 바뀌었습니다: old는 이제 없어 m1로 바꿨습니다.");
  EXPECT_EQ(rig.model->selectedMeta()->model, "m1");
  EXPECT_EQ(saved_models::load(rig.file(), rig.session())->size(), 2u);
  EXPECT_FALSE(*rig.a().staleModelsNotice);
}

TEST(ModelRefresh, AnEqualListClearsTheStaleLineAndWritesNothing) {
  RefreshRig rig;
  rig.save({"m1", "m2"});
  // Taken before the launch, so a write at any later point would show, even one with the same
  // content.
  const auto written = std::filesystem::last_write_time(rig.file());
  rig.holdName = "equal";
  rig.make();
  signIn(rig, "organization", rig.session());
  // The saved list shows before any model list was asked for.
  EXPECT_EQ(rig.a().signInModels().size(), 2u);
  // Put there by hand while the response is held, so it is the equal list's arrival that clears
  // it.
  rig.a().staleModelsNotice = "stale";
  rig.models.release("equal");
  ASSERT_TRUE(pumpUntil([&] { return !rig.a().staleModelsNotice->has_value(); }));
  EXPECT_EQ(rig.models.requestCount(), 1u);
  EXPECT_EQ(std::filesystem::last_write_time(rig.file()), written);
  EXPECT_EQ(ids(rig.a().models()), (std::vector<std::string>{"m1", "m2"}));
}

TEST(ModelRefresh, AnEndpointHeldPastTheLimitMarksTheListStaleAndRetries) {
  RefreshRig rig;
  rig.save({"m1", "m2"});
  rig.holdName = "slow";
  rig.make();
  signIn(rig, "organization", rig.session());
  // The request must have reached the server before the clock moves, so that the 30 seconds pass
  // while it is being waited for.
  ASSERT_TRUE(rig.models.waitForRequests(1));
  // Moves the rig's clock, so the limit runs out without a real wait.
  rig.advance(30s);
  ASSERT_TRUE(pumpUntil([&] { return rig.a().staleModelsNotice->has_value(); }));
  EXPECT_EQ(**rig.a().staleModelsNotice, account_flow_decision::staleModelsText());
  // Being listed as lost hands the models to the reconnector, whose later attempt is what clears
  // the stale line.
  ASSERT_TRUE(pumpUntil([&] { return rig.lost("models"); }));
  // Reset before the release: a retry that still saw the name would be held as well and the loss
  // would not end.
  rig.holdName.reset();
  rig.models.release("slow");
  ASSERT_TRUE(pumpUntil([&] { return !rig.lost("models"); }));  // the reconnector's attempt came through
  EXPECT_FALSE(*rig.a().staleModelsNotice);
}

TEST(ModelRefresh, OneFailingEndpointKeepsThePartialListUnsavedAndUnshown) {
  RefreshRig rig;
  // Set before save() and the sign-in because both build their session from it.
  rig.brokenEndpoint = true;
  rig.save({"m1", "old"});
  rig.make();
  signIn(rig, "organization", rig.session());
  ASSERT_TRUE(pumpUntil([&] { return rig.a().staleModelsNotice->has_value(); }));
  EXPECT_EQ(**rig.a().staleModelsNotice, account_flow_decision::staleModelsText());
  ASSERT_TRUE(pumpUntil([&] { return rig.lost("models"); }));
  // The answering endpoint's "m1", "m2" differ from the saved list, yet neither replace it.
  EXPECT_EQ(ids(rig.a().signInModels()), (std::vector<std::string>{"m1", "old"}));
  EXPECT_EQ(ids(rig.a().models()), (std::vector<std::string>{"m1", "old"}));
  const auto saved = saved_models::load(rig.file(), rig.session());
  ASSERT_TRUE(saved);
  EXPECT_EQ(ids(*saved), (std::vector<std::string>{"m1", "old"}));
  // No session was moved and no list replaced, so the user gets the stale line but no notice.
  EXPECT_FALSE(rig.notice());
}

TEST(ModelRefresh, SignOutDuringTheWaitChangesNothing) {
  RefreshRig rig;
  rig.save({"m1", "old"});
  rig.holdName = "slow";
  rig.make();
  signIn(rig, "organization", rig.session());
  // Waiting for the request puts the sign-out in the middle of the refresh, with the response
  // still to come.
  ASSERT_TRUE(rig.models.waitForRequests(1));
  rig.a().signOut();
  rig.models.release("slow");
  // There is no event to wait for when nothing should happen, so the loop is turned a fixed number
  // of times to let the late response arrive.
  pumpTurns(30);
  EXPECT_FALSE(*rig.a().staleModelsNotice);
  EXPECT_TRUE(rig.a().models().empty());
  // The sign-out removed the list saved at the start, and the late response must not write it
  // again.
  EXPECT_FALSE(std::filesystem::exists(rig.file()));
}

TEST(ModelRefresh, AFailedFirstDiscoveryIsRetriedAndAnEmptyListSaysSo) {
  RefreshRig rig;
  // Atomic because the server's handler and the test body both use them.
  std::atomic<int> asked = 0;
  std::atomic<bool> savedBeforeRetry = false;
  rig.models.setHandler([&](const test::RecordedRequest&) {
    // The first request gets a 500 and the second an empty list. The count is raised in both
    // cases, so exactly two requests leave it at 2.
    if (asked++ == 0) return test::Response::json(500, "{}");
    // The retry starts at once after the failure, so the file is looked at when it comes in.
    savedBeforeRetry = std::filesystem::exists(rig.file());
    return test::Response::json(200, test::fake_lists::openAIModels({}));
  });
  rig.make();
  signIn(rig, "organization", rig.session());  // no saved list: discovery, which fails
  // The notice belongs to the empty list, so seeing it means that the retry has been answered.
  ASSERT_TRUE(pumpUntil([&] { return rig.notice().has_value(); }));
  EXPECT_EQ(*rig.notice(), "이 계정에서 쓸 수 있는 모델이 없습니다.");
  EXPECT_EQ(asked.load(), 2);
  EXPECT_FALSE(savedBeforeRetry.load());  // a failed discovery saves nothing
  EXPECT_TRUE(rig.a().models().empty());
  // An empty list is still a successful response and ends the loss; otherwise the reconnector
  // would keep asking.
  ASSERT_TRUE(pumpUntil([&] { return !rig.lost("models"); }));
}

}  // namespace
}  // namespace quv::app

namespace quv::app {
namespace {

// Detection against a loopback Ollama server answering "/api/ps" and "/api/show".
struct DetectRig : AccountRig {
  test::HTTPServer ollama;
  // Counts changes of the models field from the end of start() on, so those from the launch and
  // the sign-in are left out.
  int rebuilds = 0;

  // With `answers` false no route is registered: the server is up and takes requests but has
  // nothing to tell, unlike a server that is stopped.
  explicit DetectRig(bool answers = true) {
    if (answers) {
      ollama.setHandler(test::routes(
          {{"GET /api/ps", test::Response::json(200, test::fake_lists::ollamaPs({{"llama", "16384"}}))},
           {"POST /api/show", test::Response::json(200, test::fake_lists::ollamaShow("", "", {"completion", "vision"}))}}));
    } else {
      ollama.setHandler(test::routes({}));
    }
  }
  // Each row is one case: "llama" lacks both values, "win" lacks only vision, "both" lacks neither
  // (a vision of false counts as given), "oai" has another provider, and "compat" is an Ollama row
  // whose address ends in "/v1".
  void start() {
    const std::string base = ollama.baseURL();
    writeSettings(R"({"models": [
      {"id": "llama", "provider": "ollama", "base_url": ")" + base + R"("},
      {"id": "win", "provider": "ollama", "base_url": ")" + base + R"(", "context_window": 4096},
      {"id": "both", "provider": "ollama", "base_url": ")" + base + R"(", "context_window": 4096, "vision": false},
      {"id": "oai", "provider": "openai", "base_url": ")" + base + R"("},
      {"id": "compat", "provider": "ollama", "base_url": ")" + base + R"(/v1"}
    ]})");
    make();
    signIn(*this, "personal", sessionWith({accountEndpoint}, std::nullopt));
    // Connected after the sign-in on purpose. The comparison adds 1 for the models field and 0 for
    // every other field.
    QObject::connect(&a().publisher, &Publisher::changed, [this](Field f) { rebuilds += f.is(AccountField::models); });
  }
  bool idle() { return a().detecting().empty(); }
};

TEST(ModelDetection, TwoQuickCallsDetectOnceAndTheFoundValuesFillTheEntry) {
  DetectRig rig;
  rig.start();
  rig.a().detectWindow("llama");
  rig.a().detectWindow("llama");
  ASSERT_TRUE(pumpUntil([&] { return rig.idle(); }));
  // Kept so that the last check can show that a further call sends nothing. The bound below is 2
  // because the window comes from "/api/ps" and vision from "/api/show".
  const std::size_t asked = rig.ollama.requestCount();
  EXPECT_GE(asked, 2u);
  // Two calls and two found values lead to a single rebuild: the second call joins the detection
  // under way, and both values are published together.
  EXPECT_EQ(rig.rebuilds, 1);
  const auto& entry = rig.a().models().front();
  EXPECT_EQ(entry.id, "llama");
  EXPECT_EQ(entry.contextWindow, 16384);
  EXPECT_EQ(entry.vision, true);
  rig.a().detectWindow("llama");  // both found: nothing more to ask
  pumpTurns(10);
  EXPECT_EQ(rig.ollama.requestCount(), asked);
}

TEST(ModelDetection, OnlyTheRowsOwnMissingValuesAreAskedFor) {
  DetectRig rig;
  rig.start();
  rig.a().detectWindow("win");
  ASSERT_TRUE(pumpUntil([&] { return rig.idle(); }));
  // The row's window of 4096 is its own, so "/api/ps" isn't asked; only the missing vision value
  // needs a request.
  ASSERT_EQ(rig.ollama.requestCount(), 1u);
  EXPECT_EQ(rig.ollama.requests()[0].method + " " + rig.ollama.requests()[0].target, "POST /api/show");
  // None of these may start a detection: "both" is complete, "oai" and "compat" aren't asked
  // through Ollama's own routes, "m1" is the account's model, and "absent" is in no list.
  for (const char* id : {"both", "oai", "compat", "m1", "quv/m2", "absent"}) rig.a().detectWindow(std::string(id));
  rig.a().detectWindow(std::nullopt);
  pumpTurns(10);
  EXPECT_TRUE(rig.idle());
  EXPECT_EQ(rig.ollama.requestCount(), 1u);
}

TEST(ModelDetection, NothingFoundStoresNothingAndALaterCallAsksAgain) {
  DetectRig rig(false);
  rig.start();
  rig.a().detectWindow("llama");
  ASSERT_TRUE(pumpUntil([&] { return rig.idle(); }));
  const std::size_t asked = rig.ollama.requestCount();
  EXPECT_GT(asked, 0u);
  EXPECT_EQ(rig.rebuilds, 0);
  // A miss leaves no entry at all. A stored "unknown" would count as an answer and keep the later
  // call from asking.
  EXPECT_TRUE(rig.a().detectedWindows.empty());
  rig.a().detectWindow("llama");
  // The request count is part of the condition because idle alone would also hold if the second
  // call had started nothing.
  ASSERT_TRUE(pumpUntil([&] { return rig.idle() && rig.ollama.requestCount() > asked; }));
}

TEST(ModelDetection, AServerThatIsDownLeavesNothingAndNoNotice) {
  DetectRig rig;
  rig.start();
  // Clears whatever the launch or the sign-in left, so a notice at the end could come only from
  // the detection.
  rig.model->setNotice(std::nullopt);
  // Stopped after start(), so the rows are already loaded and only the detection meets the dead
  // server.
  rig.ollama.stop();
  rig.a().detectWindow("llama");
  ASSERT_TRUE(pumpUntil([&] { return rig.idle(); }));
  EXPECT_TRUE(rig.a().detectedWindows.empty());
  EXPECT_TRUE(rig.a().detectedVision.empty());
  EXPECT_FALSE(rig.notice());
}

}  // namespace
}  // namespace quv::app
