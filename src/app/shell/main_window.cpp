/*
 * Keeps one permanent main page and any blocking screens in a stack, and turns show and close
 * events into signals and a callback. The close event is refused every time, so close() by itself
 * leaves the window on screen.
 */
#include "app/shell/main_window.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QLabel>

#include "app/shell/shell_texts.h"

namespace quv::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QString::fromUtf8(shell_texts::windowTitle.data(),
                                   static_cast<qsizetype>(shell_texts::windowTitle.size())));
  stack_ = new QStackedWidget(this);
  stack_->setMinimumSize(minimumContent);
  main_ = new QWidget(stack_);
  main_->setObjectName(QStringLiteral("mainContent"));
  stack_->addWidget(main_);
  setCentralWidget(stack_);
}

void MainWindow::setBlocked(QWidget* blocked) {
  if (blocked == nullptr) {
    stack_->setCurrentWidget(main_);
    return;
  }
  // The stack becomes the screen's parent and keeps it, so blocking again with the same widget
  // only switches pages.
  if (stack_->indexOf(blocked) < 0) stack_->addWidget(blocked);
  stack_->setCurrentWidget(blocked);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) {
    emit shownAgain();
    return;
  }
  shown_ = true;
  emit firstShown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (onClose) onClose();
}

}  // namespace quv::app
