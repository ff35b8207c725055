/*
 * Drives the model menu and the mode menu over a real AppModel whose account topic is a stub, and
 * checks the popup's actions, the button's text and tooltip, and the mode saved for the session. A
 * test builds the fixture, makes the model, sets the stub's models where it needs them, selects a
 * session and reads the menu after a rebuild or a refresh. The model owns the stub and the fixture
 * keeps only a raw pointer to it, so that pointer is usable only after the model is made. Saved
 * modes are read back through a fresh store, so a menu that merely looks right doesn't pass.
 */
#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>

#include <filesystem>

#include "app/controls/mode_menu.h"
#include "app/controls/model_menu.h"
#include "core/settings/folder_trust.h"
#include <fstream>
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace quv::app {
namespace {

// Account topic whose answers are two public fields that a test may set at any time. Loading is
// never reported, so an empty list means that there are no models, not that they are still to
// come.
class OfferedModels final : public AccountTopic {
 public:
  OrgKeyState orgKeyState(const BuildSettings&, WallTime) override { return {}; }
  void restoreAccount() override {}
  void startKeyRead(GatedSecretStore& store) override { store.warm({}); }
  void warmWrapper() override {}
  void refreshUsage() override {}
  void renewUsageToken() override {}
  void addLiveUsage(const std::string&) override {}
  void detectWindow(const std::optional<std::string>&) override {}
  std::optional<std::string> defaultModel() const override { return defaultID; }
  // Hands out the field itself: a change to it shows at the next read, but it also ends the life
  // of elements a caller still refers to.
  const std::vector<QuvModel>& models() const override { return offered; }
  bool modelListsLoading() const override { return false; }

  std::optional<std::string> defaultID;
  std::vector<QuvModel> offered;
};

QuvModel account(std::string id) {
  QuvModel m;
  m.id = std::move(id);
  return m;
}
// The set row is the only difference from account(). The two-group case expects it to move the
// model under the second header, whatever its place in the offered list.
QuvModel own(std::string id) {
  QuvModel m = account(std::move(id));
  m.row = UserModelRow{};
  return m;
}
// Sets no row, so the model counts with the account's. The label is what its row shows; the id is
// what the button and the chosen signal carry.
QuvModel claude(std::string id, std::string label, std::string note) {
  QuvModel m = account(std::move(id));
  m.cliPath = "/usr/bin/claude";
  m.endpoint.protocolName = "claude-cli";
  m.label = std::move(label);
  m.note = std::move(note);
  return m;
}

// The member order matters: the folder is derived from t's home path, so t comes first, and
// destruction runs backwards, so the model goes before the view and the environment it was built
// on.
struct MenuFixture {
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  OfferedModels* models = nullptr;
  std::unique_ptr<AppModel> model;
  std::filesystem::path folder = t->home.path() / "project";

  MenuFixture() { std::filesystem::create_directories(folder); }
  // Builds the model with the stub as its account topic. Until this has run, `models` is null and
  // there is no model to select a session in.
  AppModel& make() {
    model = std::make_unique<AppModel>(t->env, [this](AppModel&) {
      ModelTopics topics;
      auto account = std::make_unique<OfferedModels>();
      // Taken before the move below, which leaves the local pointer null.
      models = account.get();
      topics.account = std::move(account);
      return topics;
    });
    return *model;
  }
  // A listed session of the project folder with a saved model and mode, selected.
  SessionMeta select(const std::string& savedModel, const std::string& mode = "default") {
    // A second store on the same data root creates the session, so the model doesn't list it until
    // it reloads; only then is the new id selected.
    SessionStore store(t->env.paths.dataRoot);
    auto made = *store.create(folder.string(), savedModel, mode, t->clock->now());
    model->reloadSessions();
    model->setSelectedID(made.id);
    return made;
  }
  // Reads the saved session through a new store, not the model's memory. A session must be
  // selected, as its id is dereferenced here.
  std::string storedMode() const {
    return SessionStore(t->env.paths.dataRoot).meta(*model->state().selectedID.get())->permissionMode;
  }
};

using Rows = std::vector<std::tuple<std::string, bool, bool>>;  // text, enabled (false: a header), checkmark

// Flattens the popup for comparison. Separators are dropped, so expected lists don't show where
// groups are divided. An action without the "current" property reads as not checked.
Rows rows(QMenu& menu) {
  Rows out;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    out.emplace_back(action->text().toStdString(), action->isEnabled(), action->property("current").toBool());
  }
  return out;
}

// The current row follows a chain: the saved id if it is offered, else the default id if it is
// offered, else the first model. With a and b offered and "gone" saved, the default "b" marks b,
// while the default "gone" marks a.
TEST(ModelMenu, SectionsHeadersAndTheCurrentRow) {
  struct Case {
    std::string name;
    std::vector<QuvModel> offered;
    std::optional<std::string> defaultID;
    // The model id stored in the session; it may name a model that is not offered.
    std::string saved;
    Rows expected;
    // Text of the button: the current model's id, even where its row shows a label.
    std::string label;
  };
  // The two-group case offers the user's own model first and expects it last, so the order of the
  // groups doesn't come from the list.
  const std::vector<Case> cases{
      {"one group is flat", {account("a"), account("b")}, std::nullopt, "b",
       {{"a", true, false}, {"b", true, true}}, "b"},
      {"two groups have headers, the account's first", {own("mine"), account("theirs")}, std::nullopt, "mine",
       {{"quv 모델", false, false}, {"theirs", true, false}, {"내 provider 모델", false, false}, {"mine", true, true}},
       "mine"},
      {"saved not offered: the default", {account("a"), account("b")}, "b", "gone",
       {{"a", true, false}, {"b", true, true}}, "b"},
      {"neither offered: the first", {account("a"), account("b")}, "gone", "gone",
       {{"a", true, true}, {"b", true, false}}, "a"},
      {"a Claude CLI label", {claude("claude-cli", "Claude (기본)", "CLI가 고른 모델")}, std::nullopt, "x",
       {{"Claude (기본)", true, true}}, "claude-cli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFixture f;
    f.make();
    // The stub exists only since make(), and it is filled before the menu is built from it.
    f.models->offered = c.offered;
    f.models->defaultID = c.defaultID;
    f.select(c.saved);
    ModelMenu menu(*f.model, *f.view);
    menu.rebuild();
    EXPECT_EQ(rows(*menu.popup()), c.expected);
    EXPECT_EQ(menu.text().toStdString(), c.label);
    EXPECT_TRUE(menu.isEnabled());
    EXPECT_TRUE(menu.popup()->toolTipsVisible());
  }
}

// A row's tooltip joins the model's note and id with a middle dot, and the button's own tooltip
// stays the same after a choice. The button is disabled for two separate reasons, checked one
// after the other.
TEST(ModelMenu, ClaudeTooltipChoosingAndDisabledStates) {
  MenuFixture f;
  f.make();
  f.models->offered = {claude("claude-cli", "Claude", "CLI가 고른 모델"), account("a")};
  f.select("a");
  ModelMenu menu(*f.model, *f.view);
  menu.rebuild();
  // Actions carry the model id as their object name, so the lookup doesn't depend on the label.
  QAction* cli = menu.popup()->findChild<QAction*>("claude-cli");
  ASSERT_NE(cli, nullptr);
  EXPECT_EQ(cli->toolTip().toStdString(), "CLI가 고른 모델 · claude-cli");
  // A spy records only what is emitted after it was built, so it comes before the trigger.
  QSignalSpy chosen(&menu, &ModelMenu::chosen);
  cli->trigger();
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0][0].toString().toStdString(), "claude-cli");
  EXPECT_EQ(menu.toolTip().toStdString(), "모델");

  // Running: disabled although models are offered.
  f.model->state().runs.modify([&](auto& runs) { runs[*f.model->state().selectedID.get()] = nullptr; });
  EXPECT_FALSE(menu.isEnabled());
  // Ends the run, so that the disabled state checked next comes from the empty list alone.
  f.model->state().runs.modify([](auto& runs) { runs.clear(); });

  // No models: disabled, "모델 없음".
  f.models->offered.clear();
  // Changing the stub's field tells nobody, so the menu is refreshed by hand. The change of the
  // runs above reached it without such a call.
  menu.refresh();
  EXPECT_FALSE(menu.isEnabled());
  EXPECT_EQ(menu.text().toStdString(), "모델 없음");
}

// The last row asks for a recommendation. It needs a selected session and is disabled again, with
// another text, while a recommendation is under way.
TEST(ModeMenu, RowsLabelAndRecommendation) {
  MenuFixture f;
  f.make();
  ModeMenu menu(*f.model, *f.view);
  menu.rebuild();
  // No session: the checkmark on default, recommending disabled.
  EXPECT_EQ(rows(*menu.popup()), (Rows{{"default mode", true, true},
                                       {"edits mode", true, false},
                                       {"plan mode", true, false},
                                       {"auto mode", true, false},
                                       {"yolo mode", true, false},
                                       {"모드 추천…", false, false}}));
  f.select("m", "bypassPermissions");
  menu.rebuild();
  EXPECT_EQ(menu.text().toStdString(), "yolo mode");
  EXPECT_EQ(menu.toolTip().toStdString(), "권한 모드: 모든 도구를 묻지 않고 실행합니다. 격리 없이 실행되니 주의하세요");
  QAction* recommend = menu.popup()->findChild<QAction*>("recommend");
  EXPECT_TRUE(recommend->isEnabled());
  EXPECT_EQ(recommend->toolTip().toStdString(),
            "분류 모델에 이 세션을 보이고 알맞은 권한 모드를 추천받습니다. 적용은 직접 합니다");
  f.model->state().recommendingMode = true;
  menu.rebuild();
  // Looked up again, because a rebuild may replace the actions and leave the earlier pointer
  // dangling.
  recommend = menu.popup()->findChild<QAction*>("recommend");
  EXPECT_EQ(recommend->text().toStdString(), "모드 추천 받는 중…");
  EXPECT_FALSE(recommend->isEnabled());
  // A stored text that names no mode is default; running disables the menu.
  f.select("m", "Plan");
  // "Plan" differs from the stored name "plan" only in its capital, so names are matched with
  // case. The button follows the new selection without a rebuild.
  EXPECT_EQ(menu.text().toStdString(), "default mode");
  // A null run is enough: what counts is that the selected id has an entry.
  f.model->state().runs.modify([&](auto& runs) { runs[*f.model->state().selectedID.get()] = nullptr; });
  EXPECT_FALSE(menu.isEnabled());
  f.model->state().runs.modify([](auto& runs) { runs.clear(); });
}

// Each case writes a single settings layer and leaves the others out, so the outcome can be put
// down to that layer.
TEST(ModeMenu, LayerFilesLockYoloAndOnlyTheUserLayerHoldsConsent) {
  struct Case {
    std::string name;
    std::string file;  // "user", "project", "local", "managed"
    std::string json;
    bool locked;
    // Whether pick() has to ask first. A locked case ends before the pick, so the value isn't
    // compared there.
    bool asks;
  };
  const std::vector<Case> cases{
      {"managed true locks", "managed", R"({"permissions": {"disableBypassPermissionsMode": true}})", true, true},
      {"managed \"disable\" locks", "managed", R"({"permissions": {"disableBypassPermissionsMode": "disable"}})",
       true, true},
      {"project consent still asks", "project", R"({"bypassPermissionsAccepted": true})", false, true},
      {"local consent still asks", "local", R"({"bypassPermissionsAccepted": true})", false, true},
      {"user consent switches at once", "user", R"({"bypassPermissionsAccepted": true})", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuFixture f;
    // Moves the managed layer into the test's own home, where the case can write it. Set before
    // make(), as the model is built from this environment.
    f.t->env.paths.managedSettings = f.t->home.path() / "etc" / "managed-settings.json";
    const std::map<std::string, std::filesystem::path> files{
        {"user", f.t->env.paths.dataRoot / "settings.json"},
        {"project", f.folder / ".quv" / "config.json"},
        {"local", f.folder / ".quv" / "config.local.json"},
        {"managed", f.t->env.paths.managedSettings},
    };
    // An output stream creates no directories, so the parent has to exist first.
    std::filesystem::create_directories(files.at(c.file).parent_path());
    // The temporary stream closes at the end of this statement, so the JSON is written out before
    // the model is made.
    std::ofstream(files.at(c.file)) << c.json;
    // With the folder remembered, the project and local cases show that consent from those layers
    // doesn't count even there.
    ASSERT_TRUE(FolderTrust(f.t->env.paths.dataRoot, f.t->env.home).remember(f.folder.string()));
    f.make();
    f.select("m");
    ModeMenu menu(*f.model, *f.view);
    int asked = 0;
    // Counts the questions and cancels each, so a pick that has to ask leaves the session in the
    // mode select() gave it, "default".
    menu.ask = [&](QWidget*) {
      ++asked;
      return YoloAlert::Answer::cancel;
    };
    menu.rebuild();
    QAction* yolo = menu.popup()->findChild<QAction*>("bypassPermissions");
    EXPECT_EQ(yolo->isEnabled(), !c.locked);
    if (c.locked) {
      EXPECT_EQ(yolo->toolTip().toStdString(),
                "yolo mode는 조직의 관리자 설정이 막았습니다 (permissions.disableBypassPermissionsMode)");
      continue;
    }
    menu.pick(PermissionMode::bypassPermissions);
    EXPECT_EQ(asked, c.asks ? 1 : 0);
    EXPECT_EQ(f.storedMode(), c.asks ? "default" : "bypassPermissions");
  }
}

// "Once" switches the mode but stores no consent, so the next pick asks again; "always" stores it
// as well, which silences later picks.
TEST(ModeMenu, AnswersOfTheYoloQuestion) {
  MenuFixture f;
  f.make();
  f.select("m");
  ModeMenu menu(*f.model, *f.view);
  // One answer for each question expected; `asked` is both the index of the next answer and the
  // count.
  std::vector<YoloAlert::Answer> answers{YoloAlert::Answer::once, YoloAlert::Answer::always};
  int asked = 0;
  menu.ask = [&](QWidget*) { return answers[static_cast<std::size_t>(asked++)]; };

  menu.pick(PermissionMode::plan);
  EXPECT_EQ(f.storedMode(), "plan");
  EXPECT_EQ(asked, 0);
  menu.pick(PermissionMode::bypassPermissions);  // once
  EXPECT_EQ(f.storedMode(), "bypassPermissions");
  menu.pick(PermissionMode::bypassPermissions);  // the current mode again asks again: always
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(f.model->settings(f.folder.string())->bypassAccepted());
  // Leaves yolo mode first, so the last pick has to change the stored mode and can't pass on the
  // old value.
  menu.pick(PermissionMode::defaultMode);
  menu.pick(PermissionMode::bypassPermissions);  // consent stored: no question
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(f.storedMode(), "bypassPermissions");
}

}  // namespace
}  // namespace quv::app
