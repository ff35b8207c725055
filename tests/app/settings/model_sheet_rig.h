// The model sheets over the real app model: its account topic with an in-memory key store whose calls can
// fail, the environment's variables injected, the user's settings file in a temporary home, and the widgets'
// texts gathered to check that no key shows anywhere.
#pragma once

#include <gtest/gtest.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "core/workspace/workspace.h"
#include "engine/account/fake_secret_store.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/app/test_env.h"

namespace quv::app {

using test::pumpTurns;
using test::pumpUntil;

struct SheetRig {
  std::unique_ptr<test::TestEnv> t = test::makeTestEnv();
  std::shared_ptr<test::FakeSecretStore> store = std::make_shared<test::FakeSecretStore>();
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<AppModel> model;
  AccountModels* account = nullptr;

  SheetRig() {
    t->env.paths.managedSettings = t->home.path() / "etc" / "managed-settings.json";
    t->env.secrets = store;
  }
  ~SheetRig() {
    // The launch's key read posts its end here: let it land before the model goes.
    if (account) (void)pumpUntil([&] { return *account->keysReady; });
    model.reset();
    pumpTurns(3);
  }

  // The model with the real account topic, once its key read has ended, with the user's rows read (as the
  // models page reads them when it shows).
  AppModel& make() {
    model = std::make_unique<AppModel>(t->env, [this](AppModel& m) {
      ModelTopics topics;
      auto made = std::make_unique<AccountModels>(m);
      account = made.get();
      topics.account = std::move(made);
      return topics;
    });
    EXPECT_TRUE(pumpUntil([&] { return *account->keysReady; }));
    account->rebuildModels(false);
    return *model;
  }
  AccountModels& a() const { return *account; }

  void writeSettings(const std::string& text) const {
    std::filesystem::create_directories(t->env.paths.dataRoot);
    std::ofstream(t->env.paths.dataRoot / "settings.json", std::ios::trunc) << text;
  }
  std::string readSettings() const {
    std::ifstream in(t->env.paths.dataRoot / "settings.json");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A session in a folder of the home, selected.
  SessionMeta selectNewSession() const {
    const auto folder = t->home.path() / "proj";
    std::filesystem::create_directories(folder);
    Workspace workspace{SessionStore(t->env.paths.dataRoot)};
    SessionMeta meta = *workspace.newSession(folder, "old-model", PermissionMode::defaultMode);
    model->reloadSessions();
    model->setSelectedID(meta.id);
    return meta;
  }
  // The groups of the user's rows as the app model last read them.
  std::vector<ProviderGroup> groups() const { return ProviderGroup::groups(*account->userRows); }
};

// Every text a person could see in the widget and its children: labels, buttons, menus, tool tips, combo
// items, placeholders, and what plain (not password) fields show.
inline std::vector<std::string> shownTexts(const QWidget& root) {
  std::vector<std::string> texts;
  auto add = [&](const QString& text) {
    if (!text.isEmpty()) texts.push_back(text.toStdString());
  };
  std::vector<const QWidget*> widgets{&root};
  for (const QWidget* child : root.findChildren<QWidget*>()) widgets.push_back(child);
  for (const QWidget* w : widgets) {
    add(w->toolTip());
    add(w->windowTitle());
    add(w->accessibleName());
    if (auto* label = qobject_cast<const QLabel*>(w)) add(label->text());
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) add(button->text());
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
      add(edit->placeholderText());
      if (edit->echoMode() == QLineEdit::Normal) add(edit->text());
      add(edit->displayText());
    }
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
      for (int i = 0; i < combo->count(); ++i) add(combo->itemText(i));
    }
    if (auto* menu = qobject_cast<const QMenu*>(w)) {
      for (const QAction* action : menu->actions()) add(action->text());
    }
  }
  return texts;
}

// The texts, the app's notice and the system log hold no trace of `key`.
inline void expectHidden(const SheetRig& rig, const QWidget& sheet, const std::string& key) {
  for (const std::string& text : shownTexts(sheet)) EXPECT_EQ(text.find(key), std::string::npos) << text;
  if (const auto& notice = *rig.model->state().notice) {
    EXPECT_EQ(notice->find(key), std::string::npos) << *notice;
  }
  for (const std::string& line : rig.t->log->lines()) EXPECT_EQ(line.find(key), std::string::npos) << line;
  for (const std::string& line : rig.t->timingLines()) EXPECT_EQ(line.find(key), std::string::npos) << line;
}

}  // namespace quv::app
