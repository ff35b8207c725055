// CompactSheet: the window-modal sheet that compacts the selected session's conversation with an optional
// instruction for the summary. It shows progress while the compaction runs, cannot be closed meanwhile, and
// closes itself when the compaction has ended, however it ended (the model reports the outcome).
#pragma once

#include <QtWidgets/QDialog>
#include <QtWidgets/QPlainTextEdit>
#include <qcoro/qcorotask.h>

#include <functional>
#include <string>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"

class QLabel;
class QPushButton;

namespace quv::app {

// A text field that grows with its text from 2 lines to its maximum (4 unless given); Return asks for the
// default action, Shift+Return breaks the line.
class DirectiveField : public QPlainTextEdit {
  Q_OBJECT
 public:
  static constexpr int minLines = 2;
  static constexpr int maxLines = 4;

  explicit DirectiveField(QWidget* parent = nullptr, int most = maxLines);
  // The lines the field is tall enough for now.
  int shownLines() const { return shownLines_; }

 signals:
  void returnPressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // The placeholder breaks into more lines as the field narrows, and the font sets the line height.
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Tall enough for the text's lines, or, while it is empty, the placeholder's, between 2 and `most`.
  void fit();
  int most_;
  int shownLines_ = minLines;
};

class CompactSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr int sheetWidth = 480;
  // The compaction the sheet starts; the app model's by default.
  using Compact = std::function<QCoro::Task<>(std::string directive)>;

  CompactSheet(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr, Compact compact = {});

  DirectiveField* field() const { return field_; }
  QLabel* caption() const { return caption_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* compactButton() const { return compact_; }
  QWidget* progressRow() const { return progress_; }

  // Follows the model: the progress row and the buttons' states.
  void refresh();
  // "압축": runs the compaction with the instruction as typed.
  void start();
  // Refused while a compaction runs.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QCoro::Task<> compactAndClose(std::string directive);
  void updateCaption();
  bool compacting() const;

  AppModel& model_;
  const ViewEnv& view_;
  Compact compactFn_;
  RefreshCoalescer coalescer_;
  DirectiveField* field_ = nullptr;
  QLabel* caption_ = nullptr;
  QWidget* progress_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* compact_ = nullptr;
};

}  // namespace quv::app
