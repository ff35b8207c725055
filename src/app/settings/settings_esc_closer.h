// SettingsEscCloser: closes the settings window on a plain Escape. While the view it watches is shown it keeps
// one application event filter installed, and removes it when the view hides or goes. The filter swallows an
// Escape without Shift, Ctrl, Alt or Meta that is aimed at the view's window while no modal dialog or popup is
// open, and closes that window; every other event passes on (a sheet's Escape stays the sheet's).
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace quv::app {

class SettingsEscCloser : public QObject {
  Q_OBJECT
 public:
  // Watches `view`, whose window it closes; it is the view's child.
  explicit SettingsEscCloser(QWidget* view);
  ~SettingsEscCloser() override;

  bool installed() const { return installed_; }
  // How many closers have their filter installed now, in the whole process.
  static int installedCount();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void install();
  void remove();
  bool closes(QObject* watched, QEvent* event) const;

  QPointer<QWidget> view_;
  bool installed_ = false;
};

}  // namespace quv::app
