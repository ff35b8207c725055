// A window that shows what the platform services draw: each text style with Korean and English text, the
// fixed-pitch face, every icon of the table with its name, and a few named colours, all in the current
// appearance and drawn again when it changes.
#pragma once

#include <QtWidgets/QWidget>

#include "app/platform/view_env.h"

namespace quv::scenarios {

class DemoWindow final : public QWidget {
 public:
  explicit DemoWindow(app::ViewEnv& view, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  app::ViewEnv& view_;
};

}  // namespace quv::scenarios
