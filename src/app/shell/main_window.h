// The app's one main window, titled "quv", at least 820 by 520. Closing it asks the app to quit; the first
// time it is shown it tells so once (minimising and restoring it, or showing it again, does not).
#pragma once

#include <QtWidgets/QMainWindow>

#include <functional>

namespace quv::app {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr QSize minimumContent{820, 520};

  explicit MainWindow(QWidget* parent = nullptr);

  // Called instead of closing.
  std::function<void()> onClose;

 signals:
  void firstShown();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool shown_ = false;
};

}  // namespace quv::app
