#include "chat_menu_window.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QVBoxLayout>

#include "app/shell/app_menus.h"

namespace quv::scenarios {

ChatMenuWindow::ChatMenuWindow(Context& context) {
  *setup_.signedIn = true;
  model_ = std::make_unique<app::AppModel>(context.model.env, test::recordingTopics(setup_));
  updater_ = std::make_unique<app::AppUpdater>(context.model.env.paths.dataRoot);
  auto* menus = new app::AppMenus(*this, *model_, *updater_, *context.model.env.preferences, {});
  menus->refresh();
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(112, 0, 0, 0);
  // The fourth menu of the bar is "대화"; drawn as a plain child widget, so the window's grab shows it open.
  QMenu* chat = menuBar()->actions().at(3)->menu();
  chat->setWindowFlags(Qt::Widget);
  column->addWidget(chat, 0, Qt::AlignLeft | Qt::AlignTop);
  column->addStretch(1);
  chat->show();
  setCentralWidget(central);
}

ChatMenuWindow::~ChatMenuWindow() {
  // The menus and views go before the model they watch.
  delete takeCentralWidget();
  delete menuBar();
}

}  // namespace quv::scenarios
