// BugReportForm: the bug-report sheet's writing mode. The user picks a kind and a product, writes a one-line
// title and a body and may attach screenshots; the counts and the secret warning follow every edit. Send…
// checks the report, and only after the confirmation ("보내기") the sheet files it. The form owns no error
// line and no progress of its own: both are the sheet's, reached through the host.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/view_env.h"
#include "engine/dispatch/bug_tools.h"

class QComboBox;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace quv::app {

// What the form asks of the sheet that shows it.
struct BugFormHost {
  std::function<void(std::optional<std::string>)> setError;
  std::function<void(BugDraft)> send;  // files a confirmed report
  std::function<void()> cancel;
  std::string appVersion;
};

class BugReportForm : public QWidget {
  Q_OBJECT
 public:
  BugReportForm(const ViewEnv& view, BugFormHost host, QWidget* parent = nullptr);

  // Send…: checks the report; a failure becomes the sheet's error, a passing report opens the confirmation.
  void check();
  // While the sheet is busy, Send… is disabled.
  void setBusy(bool busy);
  // Adds an attached image; nothing is the "no image" message.
  void add(std::optional<BugImage> image);

  // The confirmation's message for the draft: the summary, the screenshots line and the warning.
  static std::string confirmation(const BugDraft& draft, std::string_view appVersion);
  // The warning line's hints and the counts line for a title and body as typed.
  static std::vector<std::string> hints(std::string_view title, std::string_view body);
  static std::string counts(std::string_view title, std::string_view body);

  QComboBox* kindBox() const { return kind_; }
  QComboBox* productBox() const { return product_; }
  QLineEdit* titleField() const { return title_; }
  QPlainTextEdit* bodyField() const { return body_; }
  QLabel* warning() const { return warning_; }
  QLabel* countsLabel() const { return counts_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* sendButton() const { return send_; }
  // The open confirmation; none while none is open.
  QMessageBox* confirmBox() const { return confirm_; }
  const std::vector<BugImage>& images() const { return images_; }
  // The attach menu (none while the limit is held), the thumbnails' remove buttons in order, and the
  // enlarged preview while one is open.
  QPushButton* attachButton() const { return attach_; }
  std::vector<QPushButton*> removeButtons() const;
  QDialog* preview() const { return preview_; }
  // Removes the image at the position; the later ones move up.
  void remove(std::size_t position);
  // Opens the enlarged preview of the image at the position.
  void enlarge(std::size_t position);
  // Asks for image files and adds at most as many as the limit leaves room for, in the order chosen.
  void pickFiles();
  // Who asks for the files: a multi-file picker of images; none: the platform's file dialog.
  using FilePicker = std::function<std::vector<std::string>(QWidget* parent)>;
  void setFilePicker(FilePicker picker) { picker_ = std::move(picker); }

 private:
  void edited();
  void imagesChanged();

  const ViewEnv& view_;
  BugFormHost host_;
  QComboBox* kind_ = nullptr;
  QComboBox* product_ = nullptr;
  QLineEdit* title_ = nullptr;
  QPlainTextEdit* body_ = nullptr;
  QWidget* warningRow_ = nullptr;
  QLabel* warning_ = nullptr;
  QLabel* counts_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* send_ = nullptr;
  QMessageBox* confirm_ = nullptr;
  std::vector<BugImage> images_;
  QHBoxLayout* captureRow_ = nullptr;
  QPushButton* attach_ = nullptr;
  QDialog* preview_ = nullptr;
  FilePicker picker_;
};

}  // namespace quv::app
