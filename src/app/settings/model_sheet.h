// The frame the models page's sheets share: a window-modal dialog of fixed width with a column 12 px apart and
// 20 px in, its headline, captions in the secondary colour, one message line in the error colour (hidden while
// there is no message) and a foot row whose "취소" rejects, as Escape does. A failure text that holds the key
// the user typed shows with the key masked.
#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <optional>
#include <string>
#include <string_view>

#include "app/platform/view_env.h"
#include "app/settings/settings_form.h"

namespace quv::app {

class AccountModels;
class AppModel;

class ModelSheet : public QDialog {
  Q_OBJECT
 public:
  const std::optional<std::string>& message() const { return message_; }
  ToneLabel* messageLabel() const { return messageLabel_; }
  QPushButton* cancelButton() const { return cancel_; }

  // The text with every occurrence of `secret` (when not empty) replaced by "••••".
  static std::string masked(std::string text, std::string_view secret);
  // The model's account topic, which every sheet edits through.
  static AccountModels& accountOf(AppModel& model);

 protected:
  ModelSheet(int width, const ViewEnv& view, QWidget* parent);

  QVBoxLayout* column() const { return column_; }
  const ViewEnv& view() const { return view_; }
  QLabel* addHeadline(const QString& text, bool fixedPitch = false);
  ToneLabel* addCaption(const QString& text);
  // Places the message line here in the column.
  void addMessageLine();
  // Places the foot row, empty.
  QHBoxLayout* addFoot();
  // Adds "취소", which rejects the sheet, to the foot row.
  void addCancel(QHBoxLayout* foot);
  // The foot row of a sheet that saves: a stretch, "취소" and the default button "저장".
  QPushButton* addSaveFoot();
  // A button of the foot row; only a default one answers Return.
  QPushButton* footButton(QHBoxLayout* foot, std::string_view text, bool isDefault = false);
  void setMessage(std::optional<std::string> text);

 private:
  const ViewEnv& view_;
  QVBoxLayout* column_;
  std::optional<std::string> message_;
  ToneLabel* messageLabel_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace quv::app
