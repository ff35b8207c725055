// The new workflow project sheet over a real model with two sessions in the empty folders "a" (shown) and "b"
// of the home, the fake glab first on PATH over the in-memory GitLab, signed in to gitlab.test as alice, real
// git with an identity in HOME, and the model's manual clock.
#pragma once

#include <gtest/gtest.h>

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "../model/session_fixture.h"
#include "app/platform/view_env.h"
#include "app/sheets/workflow_new_sheet.h"
#include "support/app/event_loop.h"
#include "support/app/recording_notifier.h"
#include "support/fake_gitlab.h"
#include "support/in_memory_gitlab.h"
#include "support/scoped_env.h"

namespace quv::test {

inline constexpr const char* newHost = "gitlab.test";
inline constexpr std::string_view buildUpdateURL = "https://nexus.example.test/repository/quv-mac/stable";

struct NewProjectRig {
  FakeGitLab glab;
  InMemoryGitLab gitlab{glab};
  ModelFixture f;
  std::string a;
  std::string b;
  std::unique_ptr<app::ViewEnv> view = app::ViewEnv::fixed(app::ColorScheme::light, std::make_unique<RecordingNotifier>());

  explicit NewProjectRig(bool session = true) {
    const auto environment = glab.environment();
    names_.reserve(environment.size());
    for (const auto& [name, value] : environment) {
      names_.push_back(name);
      scoped_.push_back(std::make_unique<ScopedEnv>(names_.back().c_str(), value));
    }
    home_ = environment.at("HOME");
    std::filesystem::create_directories(home_);
    // Pushes to gitlab.test reach the projects' bare repositories, which lie at their paths.
    std::ofstream(std::filesystem::path(home_) / ".gitconfig")
        << "[user]\n\tname = Alice\n\temail = alice@example.test\n[url \"file://"
        << gitlab.repositoryRoot(newHost).string() << "/\"]\n\tpushInsteadOf = https://" << newHost << "/\n";
    glab.login(newHost, "alice");
    gitlab.setUserRights("alice", {.namespaceID = 11, .canCreateGroup = true, .canCreateProject = true});
    gitlab.addGroup({.host = newHost, .fullPath = "team", .members = {{"alice", 40}}});
    // A release build whose own update address gives the install address a new project's CI variable gets.
    f.t->env.info = InfoDictionary{{"QuvDesktopUpdateURL", std::string(buildUpdateURL)}};
    a = f.newSession("a").id;
    b = f.newSession("b").id;
    f.make();
    if (session) {
      f.model->openSession(a);
      EXPECT_TRUE(shown(f));
    }
  }

  app::AppModel& model() { return *f.model; }
  std::filesystem::path folder(const std::string& name) const { return f.t->home.path() / name; }

  // The sheet as the window opens it, prefilled with `name`, its jitter at the middle.
  std::unique_ptr<app::WorkflowNewSheet> open(const std::string& name = {}) {
    WorkflowNewForm form;
    form.name = name;
    app::WorkflowNewSheet::Engine engine;
    engine.jitter = [] { return 0.5; };
    return std::make_unique<app::WorkflowNewSheet>(model(), *view, std::move(form), nullptr, std::move(engine));
  }
  static bool loaded(const app::WorkflowNewSheet& sheet) { return pumpUntil([&] { return !sheet.loading(); }, 30s); }
  static bool settled(const app::WorkflowNewSheet& sheet) {
    return pumpUntil([&] { return !sheet.busy(); }, std::chrono::seconds(120));
  }

  // The calls glab got that read the signed-in user.
  std::size_t userReads() const {
    std::size_t n = 0;
    for (const GlabCall& call : glab.calls()) {
      if (!call.args.empty() && call.args[0] == "api" && std::ranges::count(call.args, std::string("user")) > 0) ++n;
    }
    return n;
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<ScopedEnv>> scoped_;
  std::string home_;
};

// Types into a line field as the user does, in place of what it holds.
inline void typeInto(QLineEdit* field, const QString& text) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(field, Qt::Key_Backspace);
  if (!text.isEmpty()) QTest::keyClicks(field, text);
}

template <class W>
W* child(const QWidget& root, const char* name) {
  auto* found = root.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(found, nullptr) << name;
  return found;
}

}  // namespace quv::test
