// Windows of the style kit: every button state at both sizes, the mark at 44, 72 and 880 with a title, the four
// session state icons; and the fonts page with a saved terminal family that is not installed.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "app/model/runtime/preferences.h"
#include "app/platform/view_env.h"
#include "app/style/quv_style.h"

namespace quv::scenarios {

class StyleKitWindow final : public QWidget {
 public:
  explicit StyleKitWindow(app::ViewEnv& view, QWidget* parent = nullptr);

 private:
  std::unique_ptr<app::QuvStyle> style_;
};

class FontsPageWindow final : public QWidget {
 public:
  FontsPageWindow(app::ViewEnv& view, app::Preferences& preferences, QWidget* parent = nullptr);

 private:
  std::unique_ptr<app::QuvStyle> style_;
};

}  // namespace quv::scenarios
