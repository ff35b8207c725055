/*
 * Shows the settings header and the closing settings block over an app model whose build details
 * are fixed, so the picture does not change with the build. Those details are set before the model
 * is created, and the licences are opened once the block is in the column.
 */
#include "settings_tail_window.h"

#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/model/app_model.h"
#include "app/settings/settings_common_tail.h"
#include "app/settings/settings_header.h"
#include "support/app/event_loop.h"

namespace quv::scenarios {

SettingsTailWindow::SettingsTailWindow(Context& context, QWidget* parent) : QWidget(parent) {
  test::TestEnv& t = context.model;
  t.env.info = InfoDictionary{{"CFBundleShortVersionString", std::string("1.2.3-dev.4")},
                              {"CFBundleVersion", std::string("45")},
                              {"QuvDesktopCommit", std::string("3f2a9c1")},
                              {"QuvDesktopBuildDate", std::string("2026-12-01")},
                              {"QuvDesktopPrivacyURLDevPersonal", std::string("https://privacy.example.test/personal")}};
  model_ = std::make_unique<app::AppModel>(t.env);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new app::SettingsHeader(*model_, context.view));
  // The callback does nothing, so whatever triggers it has no effect in this scenario.
  auto* tail = new app::SettingsCommonTail(*model_, context.view, [] {});
  // Full height for the picture; the window gives it 250 px and a scroll bar.
  tail->setFixedHeight(900);
  column->addWidget(tail);
  column->addStretch(1);
  tail->licences()->setChecked(true);
  // Lets queued work run after the licences open, before the window is used.
  test::pumpTurns(2);
}

SettingsTailWindow::~SettingsTailWindow() = default;

// The factory gives the window no parent, so the returned pointer is its sole owner. Of the 960 px
// height the block takes 900, leaving 60 for the header and the stretch.
Scenario SettingsTailWindow::scenario() {
  return {"settings-tail",
          "the settings window's updates, support and about block of a development build, licences open",
          QSize(720, 960),
          [](Context& context) -> std::unique_ptr<QWidget> { return std::make_unique<SettingsTailWindow>(context); }};
}

}  // namespace quv::scenarios
