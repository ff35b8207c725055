// DispatchMessageSheet: what the dispatch sheets that send one typed message share (the sessions sheet and the
// workgroup sheet). It is a window-modal dialog over the shared driver with the message editor (the first line is
// the title, the rest the body), the error and done lines under it, and the close and send buttons with Ctrl+↩.
// A sheet builds its own parts around them and says when its send is ready.
#pragma once

#include <QtWidgets/QDialog>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/dispatch/dispatch_sheet_driver.h"
#include "app/platform/view_env.h"

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace quv::app {

class DispatchMessageSheet : public QDialog {
  Q_OBJECT
 public:
  const std::optional<std::string>& error() const { return error_; }
  const std::optional<std::string>& doneText() const { return done_; }
  bool busy() const { return driver_->busy(); }
  DispatchSheetDriver& driver() const { return *driver_; }
  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* sendButton() const { return send_; }

  // Sends the typed message, as the send button and Ctrl+↩ do while the button is enabled.
  virtual void send() = 0;
  void done(int result) override;

 protected:
  // A sheet named `name` of the fixed `width` x `height`.
  DispatchMessageSheet(AppModel& model, const ViewEnv& view, DispatchSheetOptions options, QWidget* parent,
                       const char* name, int width, int height);
  // Draws the sheet again; the editor, the driver's busy changes and the failed split call it.
  virtual void redraw() = 0;

  // Adds the editor `editorHeight` high, then the error and done lines, to `column`.
  void addMessage(QVBoxLayout* column, int editorHeight);
  // Adds the close and send buttons to `layout` and binds them and Ctrl+↩ (Return or Enter) to the sheet.
  void addButtons(QBoxLayout* layout);
  // Closes the driver and stops the editor and the driver from reaching the sheet: a sheet's destructor calls it
  // first, since the children go after the sheet's own part.
  void quiet();

  std::string message() const;
  // The typed message as its title and body; nothing when it is blank, or when it cannot be sent (then the error
  // says why and the sheet is drawn again).
  std::optional<std::pair<std::string, std::string>> split();
  // A send that went: `doneText` is shown and the editor cleared.
  void sent(std::string doneText);
  // A send that failed, and why.
  void sendFailed(const std::string& why);
  // Shows the error line, else the done line (as one line when `doneAsLine`), and enables the send button when the
  // send is `ready`, no load or action runs and the message is not blank.
  void showOutcome(bool doneAsLine, bool ready);

  AppModel& model_;
  const ViewEnv& view_;
  DispatchSheetDriver* driver_;
  std::optional<std::string> error_;
  std::optional<std::string> done_;

  QPlainTextEdit* editor_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QLabel* doneLabel_ = nullptr;
  QPushButton* send_ = nullptr;
};

}  // namespace quv::app
