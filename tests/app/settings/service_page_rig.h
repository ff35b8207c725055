// The web-search and usage pages over the real app model and account topic (account_rig.h: the TLS sign-in
// fake and the fake account service), in a window of their own; the user's file read back as canonical JSON.
#pragma once

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <memory>
#include <string>

#include "app/model/account_rig.h"
#include "app/platform/view_env.h"
#include "engine/json/json_value.h"
#include "support/app/recording_notifier.h"

namespace quv::app {

template <class Page>
struct ServicePageRig : AccountRig {
  std::unique_ptr<ViewEnv> view = ViewEnv::fixed(ColorScheme::light, std::make_unique<test::RecordingNotifier>());
  std::unique_ptr<Page> page;

  ~ServicePageRig() {
    page.reset();
    pumpTurns(2);
  }
  // Signs in to `server` ("personal", "organization") through the sign-in kept from the last launch.
  void keepSignIn(std::string_view server) {
    storeSignIn(server);
    saveServer(server);
  }
  Page& open() {
    if (!model) make();
    if (const auto server = t->env.preferences->store().text("quv.account")) {
      EXPECT_TRUE(pumpUntil([&] { return *a().account && a().session->has_value(); }, 30s));
    }
    EXPECT_TRUE(pumpUntil([&] { return *a().keysReady; }));
    page = std::make_unique<Page>(*model, *view);
    page->resize(640, 1400);
    page->show();
    pumpTurns(2);
    return *page;
  }
  void writeManaged(const std::string& text) const {
    std::filesystem::create_directories(t->env.paths.managedSettings.parent_path());
    std::ofstream(t->env.paths.managedSettings, std::ios::trunc) << text;
  }
  // The user's file in canonical form ("{}" when there is none or it is empty).
  std::string file() const {
    const std::string text = readSettings();
    if (text.empty()) return "{}";
    const auto parsed = JSONValue::parse(text);
    return parsed ? parsed->jsonString() : "<bad json> " + text;
  }
  // A change of the user's file from outside, then the redraw it brings.
  void changeOutside(const std::string& text) {
    writeSettings(text);
    model->settingsChanged();
    pumpTurns(2);
  }
  // Types into the field as the user would (replacing what it holds) and presses Return.
  static void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    pumpTurns(2);
  }
};

}  // namespace quv::app
