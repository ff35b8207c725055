// ApprovalDialog: the window-modal sheet in which the user answers one tool call the permission rules did not
// allow on their own. It shows the tool, what the call would do (an edit's whole diff under its file, or the
// input's text) and why it asks (a red warning for a private address), and offers deny, allow once, allow for
// the session and allow always in this project or everywhere, as the request allows. Every button hands its
// decision to `answered` and nothing else. The window's close button does nothing, Escape denies with no
// reason, and no button answers Return. The column refills the same dialog for the next request and closes it
// only when no request is pending.
#pragma once

#include <QtWidgets/QDialog>

#include <functional>
#include <optional>
#include <string>

#include "engine/foundation/approval.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace quv::app {

class Appearance;
class EditDiffView;
class ElidedLabel;
class Fonts;

class ApprovalDialog final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kWidth = 520;
  static constexpr int kPad = 20;
  static constexpr int kSpacing = 12;
  static constexpr int kDiffMax = 300;
  static constexpr int kDetailMax = 220;
  static constexpr int kDetailPad = 8;
  static constexpr int kDetailRadius = 6;

  using Answer = std::function<void(const ApprovalDecision&)>;

  ApprovalDialog(const Appearance& appearance, const Fonts& fonts, Answer answer, QWidget* parent = nullptr);

  // Shows `request`; `cwd` is the selected session's folder (an edit's path is shown relative to it).
  void setRequest(const ToolApprovalRequest& request, const std::optional<std::string>& cwd);
  const std::optional<ToolApprovalRequest>& request() const { return request_; }
  // Closes the dialog (the request is no longer pending).
  void dismiss();

  void reject() override;

  QLabel* toolLabel() const { return tool_; }
  ElidedLabel* fileLabel() const { return file_; }
  EditDiffView* diffView() const { return diff_; }
  // The input's text; after a diff, the members it does not show.
  QPlainTextEdit* detailView() const { return detail_; }
  QLabel* reasonLabel() const { return reason_; }
  QLabel* warningLabel() const { return warning_; }
  QPushButton* denyButton() const { return deny_; }
  QPushButton* sessionButton() const { return session_; }
  QPushButton* onceButton() const { return once_; }
  QLabel* alwaysLabel() const { return always_; }
  QPushButton* projectButton() const { return project_; }
  QPushButton* userButton() const { return user_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void build();
  QPushButton* button(std::string_view title, ApprovalDecision decision);
  QPlainTextEdit* detailBox(const QString& text);

  const Appearance& appearance_;
  const Fonts& fonts_;
  Answer answer_;
  std::optional<ToolApprovalRequest> request_;
  std::optional<std::string> cwd_;
  QWidget* content_ = nullptr;
  QVBoxLayout* outer_;

  QLabel* tool_ = nullptr;
  ElidedLabel* file_ = nullptr;
  EditDiffView* diff_ = nullptr;
  QPlainTextEdit* detail_ = nullptr;
  QLabel* reason_ = nullptr;
  QLabel* warning_ = nullptr;
  QPushButton* deny_ = nullptr;
  QPushButton* session_ = nullptr;
  QPushButton* once_ = nullptr;
  QLabel* always_ = nullptr;
  QPushButton* project_ = nullptr;
  QPushButton* user_ = nullptr;
};

}  // namespace quv::app
