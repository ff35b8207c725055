// OrgKeyImport: the import of the organisation key file an administrator signed, as the key section's
// "가져오기…" and the signed-out card's "조직 키 파일 가져오기…" run it: the open panel, the import through the
// account topic, and an alert with the reason when the file is refused (nothing changes then).
#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

class QFileDialog;
class QWidget;

namespace quv::app {

class AccountModels;

class OrgKeyImport : public QObject {
  Q_OBJECT
 public:
  // Asks the user for the file to import (modal); nothing when cancelled.
  using Picker = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;

  OrgKeyImport(AccountModels* account, QObject* parent);

  // The open panel: one existing JSON file, "가져오기" on its button and the message as its title; `native`
  // false keeps it the toolkit's own dialog.
  static QFileDialog* makePicker(QWidget* parent, bool native = true);
  // A window-modal alert over `parent` titled `title`, the message beneath it as plain text, wide enough for
  // its title in a title bar; closes itself.
  static QMessageBox* box(QWidget* parent, std::string_view title, const QString& message, const char* name);

  // The alert of a refused file, with the reason beneath its title and one button that closes it.
  static QMessageBox* failureBox(QWidget* parent, const QString& failure);

  void setPicker(Picker picker) { picker_ = std::move(picker); }
  // Runs the picker over `window` and imports the chosen file.
  void run(QWidget* window);
  // The refusal's alert while it shows.
  QMessageBox* failureAlert() const { return alert_; }

 private:
  AccountModels* account_;
  Picker picker_;
  QPointer<QMessageBox> alert_;
};

}  // namespace quv::app
