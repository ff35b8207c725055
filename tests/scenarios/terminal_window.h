// The terminal view with a prompt, colours and text styles, Korean text, a selection and the cursor, focused or
// with the focus in a field beside it.
#pragma once

#include <QtWidgets/QWidget>

#include "app/platform/view_env.h"

namespace quv::app {
class TerminalView;
}

namespace quv::scenarios {

class TerminalWindow final : public QWidget {
 public:
  TerminalWindow(app::ViewEnv& view, bool focused, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  app::TerminalView* terminal_;
  QWidget* elsewhere_ = nullptr;
  bool selected_ = false;
};

}  // namespace quv::scenarios
