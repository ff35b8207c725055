#include "app/settings/settings_window.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "app/model/app_model.h"
#include "app/settings/settings_common_tail.h"
#include "app/settings/settings_view.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

QPointer<QWidget>& window() {
  static QPointer<QWidget> made;
  return made;
}

struct Attached {
  AppModel* model = nullptr;
  const ViewEnv* view = nullptr;
  SettingsFrame::BugSheetOpener openBugSheet;
  std::function<QWidget*()> updateStatus;
};

Attached& attached() {
  static Attached app;
  return app;
}

}  // namespace

void SettingsWindow::open(Preferences& preferences, std::optional<SettingsTab> tab) {
  if (tab) preferences.setText(settings_tab::lastOpenKey, std::string(settings_tab::rawValue(*tab)));
  QPointer<QWidget>& made = window();
  if (!made) {
    made = new QWidget(nullptr, Qt::Window);
    made->setObjectName(QStringLiteral("settingsWindow"));
    made->setAttribute(Qt::WA_DeleteOnClose, false);
    made->setWindowTitle(QString::fromStdString(QuvStrings::t("common.settings.title")));
    made->setFixedSize(SettingsView::width, SettingsView::height);
    const Attached& app = attached();
    if (app.model) {
      auto* column = new QVBoxLayout(made);
      column->setContentsMargins(0, 0, 0, 0);
      // The pages need the topics the program makes; the shell's stand-in topics get the frame alone.
      if (SettingsView::hasPageTopics(*app.model)) {
        column->addWidget(new SettingsView(*app.model, *app.view, preferences, app.openBugSheet, made));
      } else {
        column->addWidget(new SettingsFrame(*app.model, *app.view, app.openBugSheet, made));
      }
      if (app.updateStatus) {
        if (auto* frame = made->findChild<SettingsFrame*>()) {
          frame->tail()->updateSlot()->layout()->addWidget(app.updateStatus());
        }
      }
    }
  }
  made->show();
  made->raise();
  made->activateWindow();
}

QWidget* SettingsWindow::current() { return window().data(); }

void SettingsWindow::attach(AppModel& model, const ViewEnv& view, SettingsFrame::BugSheetOpener openBugSheet,
                            std::function<QWidget*()> updateStatus) {
  attached() = Attached{&model, &view, std::move(openBugSheet), std::move(updateStatus)};
}

SettingsView* SettingsWindow::view() {
  QWidget* made = window().data();
  return made ? made->findChild<SettingsView*>() : nullptr;
}

SettingsFrame* SettingsWindow::frame() {
  QWidget* made = window().data();
  return made ? made->findChild<SettingsFrame*>() : nullptr;
}

void SettingsWindow::reset() {
  QPointer<QWidget>& made = window();
  delete made.data();
  made = nullptr;
  attached() = Attached{};
}

}  // namespace quv::app
