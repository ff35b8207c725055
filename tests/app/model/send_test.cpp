#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "app/model/model_texts.h"
#include "core/composer/image_attachments.h"
#include "core/settings/managed_policy.h"
#include "send_rig.h"

namespace quv::app {
namespace {

using test::SendRig;

void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

PreparedImage anImage() { return PreparedImage{"image/png", "aGVsbG8=", 1, 1}; }

struct GuardRow {
  const char* name;
  std::function<void(SendRig&)> arrange;
  std::string text = "hello";
  std::vector<PreparedImage> images = {};
  std::optional<std::string> session = std::nullopt;  // "other": a listed session that is not open
  bool sent = false;
  std::optional<std::string> notice = std::nullopt;
  std::string mode = "default";  // the stored meta after the send
  std::string model = "model";
};

TEST(Send, GuardsRefuseInOrder) {
  const std::string hooksText = std::string(model_texts::hooksUnusable);
  const std::vector<GuardRow> rows = {
      {.name = "managed problem", .arrange = [](SendRig& r) { r.f.s().managedProblem = std::string("broken"); }},
      {.name = "blank text with an image", .arrange = [](SendRig&) {}, .text = " \n\t ", .images = {anImage()}},
      {.name = "no target", .arrange = [](SendRig& r) { r.model().setSelectedID(std::nullopt); }},
      {.name = "target not open", .arrange = [](SendRig&) {}, .session = "other"},
      {.name = "meta missing",
       .arrange = [](SendRig& r) { r.f.s().openIDs.modify([](auto& ids) { ids.push_back("ghost"); }); },
       .session = "ghost"},
      {.name = "no account", .arrange = [](SendRig& r) { *r.f.setup.signedIn = false; }},
      {.name = "no account, a user-row model",
       .arrange =
           [](SendRig& r) {
             *r.f.setup.signedIn = false;
             r.f.setup.models->front().row = UserModelRow{};
           }},
      {.name = "already running",
       .arrange =
           [](SendRig& r) {
             r.f.s().runs.modify([&](auto& runs) { runs[r.id] = std::make_shared<SessionRun>(r.id, WallTime{}); });
           }},
      {.name = "opening, and the shell runs too: the earlier wins",
       .arrange =
           [](SendRig& r) {
             r.f.s().loadingSession = r.id;
             r.f.s().shellRunning.modify([&](auto& ids) { ids.insert(r.id); });
           },
       .notice = std::string(model_texts::sendOpening)},
      {.name = "shell runs",
       .arrange = [](SendRig& r) { r.f.s().shellRunning.modify([&](auto& ids) { ids.insert(r.id); }); },
       .notice = std::string(model_texts::sendShellRunning)},
      {.name = "yolo lowered, then the lists load: the mode write stands",
       .arrange =
           [](SendRig& r) {
             ASSERT_TRUE(r.f.s().workspace->update(r.id, std::nullopt, PermissionMode::bypassPermissions));
             writeFile(r.f.t->env.paths.managedSettings,
                       R"({"permissions": {"disableBypassPermissionsMode": "disable"}})");
             r.f.setup.models->front().id = "other";
             *r.f.setup.listsLoading = true;
           },
       .notice = "모델 목록을 받는 중입니다. 잠시 뒤 다시 보내세요."},
      {.name = "no usable model, with images too: the earlier wins",
       .arrange = [](SendRig& r) { r.f.setup.models->clear(); },
       .images = {anImage()},
       .notice = "쓸 수 있는 모델이 없습니다."},
      {.name = "images to a model without vision",
       .arrange = [](SendRig& r) { r.f.setup.models->front().vision = false; },
       .images = {anImage()},
       .notice = std::string(ImageAttachments::refusedByModel),
       .model = "model"},
      {.name = "hooks broken",
       .arrange = [](SendRig& r) { writeFile(r.f.s().settingsFile->url(), R"({"hooks": 5})"); },
       .notice = std::nullopt},
      {.name = "language server problem",
       .arrange = [](SendRig& r) { *r.f.setup.lspProblem = "clangd가 없습니다"; },
       .notice = "clangd가 없습니다"},
      {.name = "provider cannot be built: the model write stands",
       .arrange = [](SendRig& r) { *r.f.setup.provider = {}; },
       .notice = "no provider",
       .model = "m1"},
  };
  for (const GuardRow& row : rows) {
    SCOPED_TRACE(row.name);
    SendRig r;
    const std::string other = r.f.newSession("q").id;
    r.model().reloadSessions();
    row.arrange(r);
    r.model().reloadSessions();
    r.model().settingsChanged();
    r.f.s().notice = std::nullopt;
    const std::optional<std::string> target = row.session == "other" ? std::optional(other) : row.session;
    EXPECT_EQ(r.model().send(row.text, row.images, {}, target), row.sent);
    if (std::string(row.name) == "hooks broken") {
      ASSERT_TRUE(*r.f.s().notice);
      EXPECT_TRUE((*r.f.s().notice)->starts_with(hooksText)) << **r.f.s().notice;
    } else {
      EXPECT_EQ(*r.f.s().notice, row.notice);
    }
    if (std::string(row.name) != "already running") {
      EXPECT_TRUE(r.f.s().runs->empty());
    }
    EXPECT_TRUE(r.feeds->empty());
    EXPECT_EQ(r.meta().permissionMode, row.mode);
    EXPECT_EQ(r.meta().model, row.model);
  }
}

TEST(Send, StartsARunAndStopsAtItsEnd) {
  SendRig r;
  EXPECT_TRUE(r.model().canSend());
  ASSERT_TRUE(r.model().send("  hello \n"));
  EXPECT_FALSE(r.model().canSend());
  EXPECT_TRUE(r.f.s().runs->contains(r.id));
  EXPECT_EQ(r.meta().model, "m1");  // the saved model was not offered: the first offered one is stored
  ASSERT_TRUE(r.started());
  EXPECT_EQ(r.prompts->front(), "hello");
  EXPECT_EQ(test::texts(*r.f.s().transcript), std::vector<std::string>{"hello"});
  EXPECT_FALSE(r.model().send("again"));  // one run per session
  r.feed({test::result(RunResult::Subtype::success)});
  ASSERT_TRUE(r.close());
  EXPECT_TRUE(r.model().canSend());
  EXPECT_EQ(*r.f.s().runTurn, 0);
}

TEST(Send, LowersAForbiddenYoloModeAndGoesOn) {
  SendRig r;
  ASSERT_TRUE(r.f.s().workspace->update(r.id, std::nullopt, PermissionMode::bypassPermissions));
  writeFile(r.f.t->env.paths.managedSettings, R"({"permissions": {"disableBypassPermissionsMode": true}})");
  r.model().reloadSessions();
  r.model().settingsChanged();
  ASSERT_TRUE(r.model().send("go"));
  EXPECT_EQ(*r.f.s().notice, std::string(managed_text::yoloLowered));
  EXPECT_EQ(r.meta().permissionMode, "default");
  ASSERT_TRUE(r.started());
  r.feed({test::result(RunResult::Subtype::success)});
  ASSERT_TRUE(r.close());
}

TEST(Send, FoldsAnAttachedRequestOnceIntoTheShownSession) {
  SendRig r;
  DispatchMessage request;
  request.id = "msg-1";
  request.body = "please check";
  request.from.sessionID = "peer";
  *r.f.setup.attachedRequest = request;
  ASSERT_TRUE(r.model().send("ok"));
  ASSERT_TRUE(r.started());
  EXPECT_NE(r.prompts->front(), "ok");
  EXPECT_TRUE(r.prompts->front().ends_with("ok"));
  EXPECT_EQ(*r.f.setup.attachedRequest, std::nullopt);
}

}  // namespace
}  // namespace quv::app

namespace quv::app {
namespace {

TEST(Send, StopDeniesTheWaitingCallAndEndsOnceTheResultIsStored) {
  SendRig r(false);
  r.provider->add(test::script::toolCall("c1", "Bash", JSONObject{{"command", "touch made-by-the-run.txt"}}));
  r.provider->add(test::script::text("after the denial"));
  ASSERT_TRUE(r.model().send("run it"));
  ASSERT_TRUE(test::pumpUntil([&] { return r.f.s().pendingApproval->has_value(); }));
  EXPECT_TRUE(r.f.s().waitingIDs->contains(r.id));
  r.model().stop();
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_FALSE(r.f.s().waitingIDs->contains(r.id));
  EXPECT_EQ(*r.f.s().pendingApproval, std::nullopt);

  // The engine's own outcome was on disk when the run ended, and it is the one shown.
  const auto events = SessionStore(r.f.t->env.paths.dataRoot).read(r.id);
  ASSERT_TRUE(events);
  ASSERT_FALSE(events->empty());
  const SessionEvent& last = events->back();
  ASSERT_EQ(last.type, SessionEvent::Kind::result);
  const RunResult stored = *last.result;
  std::optional<RunSummary> shownResult;
  bool denied = false;
  for (const ChatItem& item : r.f.s().transcript->items()) {
    if (const auto* done = std::get_if<ChatItem::Result>(&item.kind)) shownResult = done->summary;
    if (const auto* tool = std::get_if<ChatItem::Tool>(&item.kind)) {
      denied = denied || (tool->card.output && tool->card.output->find("the run was stopped") != std::string::npos);
    }
  }
  ASSERT_TRUE(shownResult);
  EXPECT_EQ(shownResult->subtype, stored.subtype);
  EXPECT_EQ(shownResult->turns, stored.numTurns);
  EXPECT_TRUE(denied);
}

TEST(Send, AnUnshownRunSeedsItsTranscriptBeforeTheEngineWrites) {
  SendRig r(false);
  test::say(r.f, r.id, "earlier");
  const std::string other = r.f.newSession("q").id;
  r.model().reloadSessions();
  r.model().openSession(other);
  ASSERT_TRUE(test::shown(r.f));
  // The model's answer waits until the test lets it go.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> open = gate->get_future().share();
  r.provider->add([open](const ModelRequest&) {
    open.wait();
    return test::script::text("the answer");
  });
  ASSERT_TRUE(r.model().send("new prompt", {}, {}, r.id));
  ASSERT_TRUE(test::pumpUntil([&] { return r.provider->requests().size() == 1; }));
  r.model().setSelectedID(r.id);
  ASSERT_TRUE(test::shown(r.f));
  EXPECT_EQ(test::texts(*r.f.s().transcript), (std::vector<std::string>{"earlier", "new prompt"}));
  gate->set_value();
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  const ChatTranscript rebuilt = r.f.s().workspace->transcript(r.id);
  EXPECT_EQ(test::texts(*r.f.s().transcript), test::texts(rebuilt));
  EXPECT_EQ(r.f.s().transcript->items().size(), rebuilt.items().size());
}

TEST(Send, TheNextRunFromAnUnseenQueueStartsFromTheEndedRunsTranscript) {
  SendRig r;
  const std::string other = r.f.newSession("q").id;
  r.model().reloadSessions();
  ASSERT_TRUE(r.model().send("first", {}, {}, r.id));
  ASSERT_TRUE(r.started());
  r.feed({test::assistant("first answer")});
  r.model().enqueue("second");
  // The user moves on. The fed engine writes nothing, so what the first run showed is in no file: a read
  // would give a transcript without it.
  r.model().openSession(other);
  ASSERT_TRUE(test::shown(r.f));
  r.feeds->back().close();
  ASSERT_TRUE(test::pumpUntil([&] { return r.feeds->size() == 2; }));
  ASSERT_EQ(r.prompts->back(), "second");
  const auto run = r.f.s().runs->at(r.id);
  ASSERT_TRUE(run->parked);
  EXPECT_FALSE(run->hidden);
  ParkedTranscript copy = *run->parked;
  EXPECT_EQ(test::texts(*copy.take(*r.f.t->clock)), (std::vector<std::string>{"first", "second"}));
  r.model().setSelectedID(r.id);
  ASSERT_TRUE(test::shown(r.f));
  EXPECT_EQ(test::texts(*r.f.s().transcript), (std::vector<std::string>{"first", "second"}));
  r.feeds->back().close();
  ASSERT_TRUE(test::pumpUntil([&] { return !r.f.s().runs->contains(r.id); }));
  EXPECT_FALSE(r.f.s().endedCopy);
}

}  // namespace
}  // namespace quv::app
