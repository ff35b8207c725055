/*
 * Closes the window around a view when Escape is pressed without modifiers. The closer listens to
 * the view for Show and Hide, and only in between sits on the application as a filter, where it
 * sees keys whichever widget has the focus.
 */
#include "app/settings/settings_esc_closer.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

namespace quv::app {
namespace {

// One count shared by all closers; install() and remove() keep it in step through `installed_`.
int& liveFilters() {
  static int count = 0;
  return count;
}

constexpr Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

SettingsEscCloser::SettingsEscCloser(QWidget* view) : QObject(view), view_(view) {
  view->installEventFilter(this);
  // A view already on screen sends no Show event to start from.
  if (view->isVisible()) install();
}

SettingsEscCloser::~SettingsEscCloser() { remove(); }

int SettingsEscCloser::installedCount() { return liveFilters(); }

void SettingsEscCloser::install() {
  if (installed_) return;
  qApp->installEventFilter(this);
  installed_ = true;
  ++liveFilters();
}

void SettingsEscCloser::remove() {
  if (!installed_) return;
  qApp->removeEventFilter(this);
  installed_ = false;
  --liveFilters();
}

bool SettingsEscCloser::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_.data()) {
    if (event->type() == QEvent::Show) install();
    if (event->type() == QEvent::Hide) remove();
    return false;
  }
  if (!closes(watched, event)) return false;
  // close() can be refused by the window; the key is used up either way.
  view_->window()->close();
  return true;
}

bool SettingsEscCloser::closes(QObject* watched, QEvent* event) const {
  if (event->type() != QEvent::KeyPress || !view_) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  // Shift+Escape, for example, passes through.
  if (key->key() != Qt::Key_Escape || (key->modifiers() & held) != Qt::NoModifier) return false;
  // Widgets only: the key reaches the window's platform window first, then its widget.
  const auto* widget = qobject_cast<const QWidget*>(watched);
  if (widget == nullptr || widget->window() != view_->window()) return false;
  // An open dialog, menu or drop-down list keeps Escape for itself.
  return QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr;
}

}  // namespace quv::app
