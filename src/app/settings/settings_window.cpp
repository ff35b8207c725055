#include "app/settings/settings_window.h"

#include <QtCore/QPointer>

#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

QPointer<QWidget>& window() {
  static QPointer<QWidget> made;
  return made;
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
    made->resize(720, 520);
  }
  made->show();
  made->raise();
  made->activateWindow();
}

QWidget* SettingsWindow::current() { return window().data(); }

void SettingsWindow::reset() {
  QPointer<QWidget>& made = window();
  delete made.data();
  made = nullptr;
}

}  // namespace quv::app
