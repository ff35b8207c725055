#include "app/shell/main_window.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QLabel>

#include "app/shell/shell_texts.h"

namespace quv::app {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QString::fromUtf8(shell_texts::windowTitle.data(),
                                   static_cast<qsizetype>(shell_texts::windowTitle.size())));
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("mainContent"));
  content->setMinimumSize(minimumContent);
  setCentralWidget(content);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shown_) return;
  shown_ = true;
  emit firstShown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (onClose) onClose();
}

}  // namespace quv::app
