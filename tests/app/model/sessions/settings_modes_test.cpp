// Settings writes and what reacts to them, the session's model and mode, and the language-server warning, on
// real settings files in a temporary home.
#include <gtest/gtest.h>

#include "../send_rig.h"
#include "core/settings/app_settings_file.h"
#include "core/settings/managed_policy.h"
#include "engine/base/files.h"

namespace quv::app {
namespace {

using test::ModelFixture;
using test::SendRig;

const SettingsKeyPath suggestionKey{"ui", "promptSuggestion"};
const SettingsKeyPath recapKey{"ui", "awaySummary"};

// Loads the settings from disk on each call, so the checks see what was really written and not the
// model's own state.
JSONObject userFile(const ModelFixture& f) { return AppSettingsFile(f.t->env.paths.dataRoot).load().value(); }

// Only an explicit false drops what is held. Writing true or removing the key leaves it, because a
// missing key means the default and not off.
TEST(SettingsModel, SwitchingSuggestionsAndRecapsOffDropsWhatTheyHeld) {
  ModelFixture f;
  f.make();
  f.s().suggestion = "run the tests";
  f.model->setSetting(suggestionKey, JSONValue(true));
  EXPECT_EQ(*f.s().suggestion, "run the tests");
  f.model->setSetting(suggestionKey, std::nullopt);
  EXPECT_EQ(*f.s().suggestion, "run the tests") << "a removed key is not false";
  f.model->setSetting(suggestionKey, JSONValue(false));
  EXPECT_EQ(*f.s().suggestion, std::nullopt);

  f.s().recap.ready = std::pair(std::string("where we are"), std::int64_t{3});
  f.model->setSetting(recapKey, JSONValue(true));
  f.model->setSetting(recapKey, std::nullopt);
  EXPECT_TRUE(f.s().recap.ready) << "neither true nor a removed key drops it";
  // The "ui" object itself is still in the file, since it holds the promptSuggestion written
  // above; only the one key was taken out.
  EXPECT_FALSE(userFile(f).at("ui").asObject()->contains("awaySummary")) << "the key is gone";
  f.model->setSetting(recapKey, JSONValue(false));
  // The whole recap state goes back to its default, not just the ready text.
  EXPECT_EQ(f.s().recap, AwayRecapState{});
}

// Each write raises the settings revision by one and sets up dispatch once through the refresh.
// The session_remote key sets it up a second time as its own reaction, so a single write logs two
// calls.
TEST(SettingsModel, EveryWriteRefreshesAndSomeKeysReactOnce) {
  ModelFixture f;
  f.make();
  const int revision = *f.s().settingsRevision;
  f.model->setSetting({"session_remote"}, JSONValue("on"));
  EXPECT_EQ(*f.s().settingsRevision, revision + 1);
  EXPECT_EQ(f.setup.log->only({"dispatch.setupDispatch"}).size(), 2u) << "the refresh's, then the key's own";

  f.setup.log->clear();
  f.model->setSetting({"ui", "thinking"}, JSONValue("expanded"));
  EXPECT_TRUE(*f.s().detailsExpanded);
  f.model->setSetting({"ui", "thinking"}, std::nullopt);
  EXPECT_FALSE(*f.s().detailsExpanded);
  // Two writes, two calls: this key changes how details unfold but adds no dispatch setup of its
  // own.
  EXPECT_EQ(f.setup.log->only({"dispatch.setupDispatch"}).size(), 2u) << "one per refresh";
}

TEST(SettingsModel, AFailedWriteSaysSoAndStillRefreshes) {
  ModelFixture f;
  f.make();
  const auto file = AppSettingsFile(f.t->env.paths.dataRoot).url();
  std::filesystem::remove(file);
  // A directory under the settings file's name makes the write fail, without relying on file
  // permissions.
  std::filesystem::create_directories(file);
  const int revision = *f.s().settingsRevision;
  f.model->setSetting({"ui", "promptSuggestion"}, JSONValue(true));
  ASSERT_TRUE(*f.s().notice);
  EXPECT_TRUE((*f.s().notice)->starts_with("설정을 저장하지 못했습니다: ")) << **f.s().notice;
  EXPECT_EQ(*f.s().settingsRevision, revision + 1);
  // Cleared so that the next check cannot pass on the notice left by the first failure.
  f.model->setNotice(std::nullopt);
  f.model->removeRule("Read", RuleList::allow, RuleScope::user);
  ASSERT_TRUE(*f.s().notice);
  EXPECT_TRUE((*f.s().notice)->starts_with("규칙을 지우지 못했습니다: ")) << **f.s().notice;
  // Each failed change still counts as one refresh, so the two attempts end at revision + 2.
  EXPECT_EQ(*f.s().settingsRevision, revision + 2);
}

// A session exists but none is selected, so there is nothing to set the model on. The settings
// file is not even created, and no window detection starts.
TEST(SettingsModel, SetModelWithoutASelectionWritesNothing) {
  ModelFixture f;
  f.newSession("p");
  f.make();
  const int revision = *f.s().settingsRevision;
  f.model->setModel("m2");
  EXPECT_FALSE(std::filesystem::exists(AppSettingsFile(f.t->env.paths.dataRoot).url()));
  EXPECT_EQ(*f.s().settingsRevision, revision);
  EXPECT_TRUE(f.setup.log->only({"account.detectWindow"}).empty());
}

TEST(SettingsModel, YoloModeUnderAManagedBanIsRefusedAndAutoStartsClean) {
  ModelFixture f;
  const SessionMeta meta = f.newSession("p");
  std::filesystem::create_directories(f.t->env.paths.managedSettings.parent_path());
  // Written before the model is made, so the ban is already in place when the mode is set.
  ASSERT_TRUE(files::writeAtomically(f.t->env.paths.managedSettings,
                                     R"({"permissions": {"disableBypassPermissionsMode": "disable"}})", 0644));
  f.make();
  f.model->setSelectedID(meta.id);
  f.model->setMode(PermissionMode::bypassPermissions);
  EXPECT_EQ(*f.s().notice, std::string(managed_text::yoloRefused));
  // The refusal must leave the stored mode alone, not only show the notice.
  EXPECT_EQ(f.model->selectedMeta()->permissionMode, "default");

  const auto autoMode = f.model->autoMode(meta.id);
  // Stands in for the classifier and allows everything, so a decision can be remembered without
  // asking a model.
  const auto allow = [](const auto&) -> std::expected<auto_classifier::Decision, auto_classifier::Error> {
    return auto_classifier::Decision{true, "fine"};
  };
  autoMode->decide({"Read", JSONValue("x")}, std::string("Read x"), "scope", allow);
  ASSERT_EQ(autoMode->rememberedCount(), 1u);
  f.model->setMode(PermissionMode::autoMode);
  // An agent may keep hold of this object, so switching to auto has to empty it in place: the same
  // pointer, with the count going from 1 to 0. A new object would leave the holder with the old
  // decisions.
  EXPECT_EQ(f.model->autoMode(meta.id), autoMode) << "the running agent's state is reset, not replaced";
  EXPECT_EQ(autoMode->rememberedCount(), 0u);
  EXPECT_EQ(f.model->selectedMeta()->permissionMode, "auto");
}

// Three cases: no run gives the notice, a run in another folder gives the notice too, and only a
// run in the warned folder gets the warning as a row in its transcript.
TEST(SettingsModel, TheLanguageServerWarningIsARowWhileItsFolderRunsElseTheNotice) {
  SendRig r;
  const std::string folder = r.meta().cwd;
  const std::string warning = "LSP 진단을 쓰지 못합니다 — clangd is missing";
  r.model().lspWarning(folder, "clangd is missing");
  EXPECT_EQ(*r.f.s().notice, warning) << "the session does not run";
  r.model().setNotice(std::nullopt);

  ASSERT_TRUE(r.model().send("go"));
  ASSERT_TRUE(r.started());
  r.model().lspWarning("/another/folder", "clangd is missing");
  EXPECT_EQ(*r.f.s().notice, warning);
  // Cleared so that the empty notice after the next warning proves that it went to the transcript
  // alone.
  r.model().setNotice(std::nullopt);
  r.model().lspWarning(folder, "clangd is missing");
  EXPECT_EQ(*r.f.s().notice, std::nullopt);
  EXPECT_EQ(test::texts(*r.f.s().transcript).back(), warning);
}

}  // namespace
}  // namespace quv::app
