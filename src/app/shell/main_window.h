// The app's one main window, titled "quv", at least 820 by 520. Its content is the main view or, in its place,
// the blocked screen. Closing it asks the app to quit; the first time it is shown it tells so once, and every
// later time it comes on screen again (shown after hiding, restored) it tells that apart.
#pragma once

#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStackedWidget>

#include <functional>

namespace quv::app {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr QSize minimumContent{820, 520};

  explicit MainWindow(QWidget* parent = nullptr);

  // Shows `blocked` in place of the main view; nothing: the main view again.
  void setBlocked(QWidget* blocked);
  QWidget* mainView() const { return main_; }

  // Called instead of closing.
  std::function<void()> onClose;

 signals:
  void firstShown();
  void shownAgain();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool shown_ = false;
  QStackedWidget* stack_;
  QWidget* main_;
};

}  // namespace quv::app
