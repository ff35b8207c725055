// The screen that replaces the window's content while the administrator's managed settings file cannot be
// used: why the app does not start, the problem as the check words it (selectable, to be copied), the file's
// path, and one button, "다시 확인" (Return), that checks the file again.
#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <functional>
#include <string>

#include "app/platform/view_env.h"

namespace quv::app {

class QuvButton;

class ManagedBlockedView : public QWidget {
  Q_OBJECT
 public:
  ManagedBlockedView(const ViewEnv& view, const std::filesystem::path& managedPath, std::function<void()> recheck,
                     QWidget* parent = nullptr);

  void setProblem(const std::string& problem);

  QLabel* symbol() const { return symbol_; }
  QLabel* problem() const { return problem_; }
  QuvButton* recheck() const { return recheck_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void paintSymbol();

  const ViewEnv& view_;
  QLabel* symbol_;
  QLabel* problem_;
  QuvButton* recheck_;
};

}  // namespace quv::app
