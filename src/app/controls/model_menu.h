// The model menu of the chat status bar: shows the model the selected session uses ("cpu" icon) and lists
// the offered models, grouped into sections with headers when there are two or more. Disabled while the
// session runs or when no model is offered ("모델 없음").
#pragma once

#include <QtCore/QString>

#include <optional>
#include <string>

#include "app/controls/chip_menu.h"
#include "app/model/app_model.h"

namespace quv::app {

namespace model_menu_texts {
inline constexpr std::string_view noModel = "모델 없음";
inline constexpr std::string_view tip = "모델";
}  // namespace model_menu_texts

class ModelMenu : public ChipMenu {
  Q_OBJECT
 public:
  // `title`, when given, is shown instead of the current model.
  ModelMenu(AppModel& model, const ViewEnv& view, std::optional<QString> title = std::nullopt, QWidget* parent = nullptr);

  // The model counted as current: the saved one when offered, else the default, else the first offered.
  std::optional<std::string> current() const;
  // Label, enabled state and tooltip from the app model's state.
  void refresh();
  // Shows `title` instead of the current value (nothing: the current value again).
  void setTitle(std::optional<QString> title) {
    if (title == title_) return;
    title_ = std::move(title);
    refresh();
  }

 signals:
  // A row was chosen; the status bar hands the id to the app model's model switch.
  void chosen(const QString& id);

 protected:
  void fill(QMenu& menu) override;

 private:
  AppModel& model_;
  std::optional<QString> title_;
};

}  // namespace quv::app
