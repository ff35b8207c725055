// Editing the user's model rows through the account topic: the key stored before the row, the model chosen
// for the selected session, detection forgotten on replace, and failures as texts or the notice.
#include <gtest/gtest.h>

#include "../account_rig.h"
#include "app/model/sessions/state/session_run.h"
#include "engine/account/fake_secret_store.h"

namespace quv::app {
namespace {

// Tests adding, replacing and removing the user's model rows and what each edit does to the key
// store, the selected session and the detected values. EditRig puts a fake secret store under the
// app, waits for the launch's key read and then takes the settings revision, so revision() gives
// the changes made by the test itself. An edit returns no text on success; add and replace return
// their failure as text, while a removal reports it through the notice. Tests that need a failure
// set it up first, through the fake store or by overwriting the settings file.
UserModelRow row(std::string id, std::string baseURL = "https://mine.example.test/v1") {
  UserModelRow made;
  made.id = std::move(id);
  made.provider = "openai";
  made.baseURL = std::move(baseURL);
  return made;
}

std::vector<std::string> rowIDs(AccountRig& rig) {
  std::vector<std::string> ids;
  for (const auto& r : rig.a().userRows.get()) ids.push_back(r.id);
  return ids;
}

struct EditRig {
  AccountRig rig;
  std::shared_ptr<test::FakeSecretStore> store = std::make_shared<test::FakeSecretStore>();
  int start = 0;

  EditRig() {
    rig.t->env.secrets = store;
    rig.make();
    EXPECT_TRUE(pumpUntil([&] { return *rig.a().keysReady; }));
    start = *rig.model->state().settingsRevision;
  }
  int revision() const { return *rig.model->state().settingsRevision - start; }
  // A session stored in the data folder with model "old", listed and shown.
  std::string showSession() {
    // A workspace of its own writes the session straight to the data folder, so the app learns of
    // it only through reloadSessions(), which must come before openSession().
    Workspace workspace{SessionStore(rig.t->env.paths.dataRoot)};
    const auto folder = rig.t->home.path() / "work";
    std::filesystem::create_directories(folder);
    const std::string id = workspace.newSession(folder, "old", PermissionMode::defaultMode)->id;
    rig.model->reloadSessions();
    rig.model->openSession(id);
    EXPECT_TRUE(pumpUntil([&] { return !rig.model->isOpening(); }));
    return id;
  }
  // Reads the stored session's metadata, so it shows what was saved for the session and not just
  // what is on screen.
  std::string modelOf(const std::string& id) const { return rig.model->state().workspace->store().meta(id)->model; }
};

TEST(ModelRows, AnEmptyKeyStoresNoneAndWithoutASelectionNoModelIsChosen) {
  EditRig e;
  EXPECT_FALSE(e.rig.a().addModel(row("mine"), ""));
  EXPECT_EQ(rowIDs(e.rig), std::vector<std::string>{"mine"});
  // An empty key means "none given": it isn't written as an empty secret, and the row is added all
  // the same.
  EXPECT_EQ(e.store->calls(test::FakeSecretStore::writeOp, UserModelRow::secretName("https://mine.example.test/v1")),
            0);
  EXPECT_EQ(e.revision(), 1);
  EXPECT_FALSE(e.rig.model->settings(std::nullopt)->model());
}

TEST(ModelRows, AKeyThatCannotBeStoredAddsNoRow) {
  EditRig e;
  const std::string name = UserModelRow::secretName("https://mine.example.test/v1");
  e.store->fail(test::FakeSecretStore::writeOp, name);
  const auto failed = e.rig.a().addModel(row("mine"), "sk-1");
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("저장하지 못했습니다: ")) << *failed;
  EXPECT_EQ(failed->find("sk-1"), std::string::npos);
  // The key is stored before the row, so a failed write leaves no row without its key and no new
  // revision.
  EXPECT_TRUE(rowIDs(e.rig).empty());
  EXPECT_EQ(e.revision(), 0);

  // Lifts the failure. The same row can then be added because the first attempt left nothing
  // behind.
  e.store->fail(test::FakeSecretStore::writeOp, name, false);
  EXPECT_FALSE(e.rig.a().addModel(row("mine"), "sk-1"));
  EXPECT_EQ(e.store->peek(name), "sk-1");
}

TEST(ModelRows, TheSelectedSessionTakesTheNewRowUnlessItRuns) {
  EditRig e;
  const std::string id = e.showSession();
  auto run = std::make_shared<SessionRun>(id, e.rig.t->clock->now());
  // An entry in `runs` is what makes the session count as running; the run object itself does no
  // work here.
  e.rig.model->state().runs.modify([&](auto& runs) { runs[id] = run; });
  EXPECT_FALSE(e.rig.a().addModel(row("first"), std::nullopt));
  // The row was added, but a running session keeps its model.
  EXPECT_EQ(e.modelOf(id), "old");

  e.rig.model->state().runs.modify([&](auto& runs) { runs.erase(id); });
  EXPECT_FALSE(e.rig.a().addModel(row("second"), std::nullopt));
  EXPECT_EQ(e.modelOf(id), "second");
  // The choice is also kept in the settings without a session, not just in the selected one.
  EXPECT_EQ(e.rig.model->settings(std::nullopt)->model(), "second");
  EXPECT_EQ(rowIDs(e.rig), (std::vector<std::string>{"first", "second"}));
}

TEST(ModelRows, ReplacingForgetsTheDetectedWindowButNotVision) {
  EditRig e;
  ASSERT_FALSE(e.rig.a().addModel(row("mine"), std::nullopt));
  e.rig.a().detectedWindows["mine"] = {32768, WindowSource::endpoint};
  e.rig.a().detectedVision["mine"] = true;
  EXPECT_FALSE(e.rig.a().replaceModel(row("mine", "https://other.example.test/v1")));
  // The window was detected at the old address and may not hold at the new one, so it is dropped;
  // the next line shows that vision stays.
  EXPECT_FALSE(e.rig.a().detectedWindows.contains("mine"));
  EXPECT_EQ(e.rig.a().detectedVision.at("mine"), true);
  EXPECT_EQ(e.rig.a().userRows->front().baseURL, "https://other.example.test/v1");
  EXPECT_EQ(e.revision(), 2);

  // Valid JSON, but an array where the settings need an object, so the edit can't be saved.
  e.rig.writeSettings("[1]");
  const auto failed = e.rig.a().replaceModel(row("mine"));
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->starts_with("저장하지 못했습니다: ")) << *failed;
  EXPECT_EQ(e.revision(), 2);
}

TEST(ModelRows, ARemovalThatFailsIsTheNoticeAndStillRebuilds) {
  EditRig e;
  ASSERT_FALSE(e.rig.a().addModel(row("mine"), std::nullopt));
  e.rig.a().removeModel("unknown");
  EXPECT_EQ(rowIDs(e.rig), std::vector<std::string>{"mine"});
  // Adding gives revision 1 and removing an unknown id still gives 2: the rebuild and its signal
  // follow even when no row went away.
  EXPECT_EQ(e.revision(), 2);

  e.rig.writeSettings("[1]");
  e.rig.a().removeModel("mine");
  ASSERT_TRUE(e.rig.notice());
  EXPECT_TRUE(e.rig.notice()->starts_with("지우지 못했습니다: ")) << *e.rig.notice();
  EXPECT_TRUE(rowIDs(e.rig).empty());  // rebuilt from the broken file
  EXPECT_FALSE(e.rig.a().modelProblems->empty());
  EXPECT_EQ(e.revision(), 3);
}

}  // namespace
}  // namespace quv::app
