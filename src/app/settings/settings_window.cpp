/*
 * Makes, fills, places and tears down a single top-level window whose state sits in function-local
 * statics shared by the static methods. Content and place are settled once, when open() finds no
 * window, so attach() and setOwner() have to come before that call to count; a later open() reuses
 * the same widgets and brings them forward. A filter on the window saves its geometry at each
 * hide. reset() clears the window, owner, preferences and attached app, so attach() is needed
 * again before the next window can have content.
 */
#include "app/settings/settings_window.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "app/controls/window_placement.h"
#include "app/model/app_model.h"
#include "app/settings/settings_common_tail.h"
#include "app/settings/settings_view.h"
#include "core/settings/app_preferences.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

// A QPointer turns null by itself when its widget is destroyed, so a window deleted elsewhere
// reads as missing and open() makes a new one.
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

QPointer<QWidget>& owner() {
  static QPointer<QWidget> window;
  return window;
}

// The preferences the window was opened with; they outlive it.
Preferences*& keptIn() {
  static Preferences* preferences = nullptr;
  return preferences;
}

// Keeps the window's place whenever it is hidden (closed by the user or with the app).
class PlaceKeeper final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide && watched == window().data()) SettingsWindow::keepPlace();
    return QObject::eventFilter(watched, event);
  }
};

QPointer<QObject>& keeper() {
  static QPointer<QObject> filter;
  return filter;
}

}  // namespace

void SettingsWindow::open(Preferences& preferences, std::optional<SettingsTab> tab) {
  if (tab) preferences.setText(settings_tab::lastOpenKey, std::string(settings_tab::rawValue(*tab)));
  QPointer<QWidget>& made = window();
  keptIn() = &preferences;
  if (!made) {
    made = new QWidget(nullptr, Qt::Window);
    made->setObjectName(QStringLiteral("settingsWindow"));
    // Closing then merely hides the window: the next open() finds it still there and shows it
    // again with its widgets as they were.
    made->setAttribute(Qt::WA_DeleteOnClose, false);
    made->setWindowTitle(QString::fromStdString(QuvStrings::t("common.settings.title")));
    made->setFixedSize(SettingsView::width, SettingsView::height);
    const Attached& app = attached();
    // attach() sets model and view together from references, so a model here means that the view
    // can be dereferenced too.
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
        // findChild searches the whole tree, so this finds the frame both as a direct child and
        // inside a SettingsView.
        if (auto* frame = made->findChild<SettingsFrame*>()) {
          frame->tail()->updateSlot()->layout()->addWidget(app.updateStatus());
        }
      }
    }
    if (!window_placement::restore(*made, preferences, app_preferences::settingsWindowFrameKey, false)) {
      window_placement::centreOn(*made, owner().data());
    }
    // The filter is a child of the window and goes with it, which also clears the pointer in
    // keeper().
    keeper() = new PlaceKeeper(made);
    made->installEventFilter(keeper().data());
  }
  made->show();
  made->raise();
  made->activateWindow();
}

QWidget* SettingsWindow::current() { return window().data(); }

void SettingsWindow::setOwner(QWidget* window) { owner() = window; }

void SettingsWindow::keepPlace() {
  QWidget* made = window().data();
  // Nothing is saved before the first open() or after reset().
  if (made == nullptr || keptIn() == nullptr) return;
  window_placement::keep(*keptIn(), app_preferences::settingsWindowFrameKey, made->geometry());
}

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
  // The filter comes off before the deletion, so that a hide caused by tearing the window down
  // does not write a place to the preferences.
  if (made && keeper()) made->removeEventFilter(keeper().data());
  delete made.data();
  made = nullptr;
  keptIn() = nullptr;
  owner() = nullptr;
  attached() = Attached{};
}

}  // namespace quv::app
