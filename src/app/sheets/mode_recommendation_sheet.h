// ModeRecommendationSheet: the window-modal sheet, 440 px wide, with the classifier's answer for a session: the
// suggested mode, the reason and the mode the session had when it asked. "닫기" (also Escape) drops the
// recommendation; "이 세션에 적용" applies it through the model, which refuses another session or a run with
// its notice. The apply button is off when the suggestion is the recorded mode or while the session runs.
#pragma once

#include <QtWidgets/QDialog>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"

class QLabel;
class QPushButton;

namespace quv::app {

class ModeRecommendationSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 440;

  ModeRecommendationSheet(AppModel& model, const ViewEnv& view, ModeRecommendationRequest request,
                          QWidget* parent = nullptr);

  const ModeRecommendationRequest& request() const { return request_; }
  QLabel* suggestedLabel() const { return suggested_; }
  QLabel* reasonLabel() const { return reason_; }
  QLabel* currentLabel() const { return current_; }
  QPushButton* closeButton() const { return close_; }
  QPushButton* applyButton() const { return apply_; }

  // Follows the model: the apply button's state.
  void refresh();
  void apply();

 private:
  AppModel& model_;
  const ViewEnv& view_;
  ModeRecommendationRequest request_;
  QLabel* suggested_;
  QLabel* reason_;
  QLabel* current_;
  QPushButton* close_;
  QPushButton* apply_;
};

}  // namespace quv::app
