// OrgKeySection: the form section through which the user imports the organisation key file an administrator
// signed, sees what the imported file says and removes it again. Its rows follow the model's key state (red
// while the stored file is broken); its buttons are off while any session runs. The import is OrgKeyImport's;
// removing asks first. Everything else is the account topic's.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <filesystem>
#include <functional>
#include <optional>

#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/sheets/org_key_import.h"
#include "engine/account/org_key.h"

class QFileDialog;
class QGridLayout;
class QLabel;
class QPushButton;

namespace quv::app {

class AccountModels;
class AppModel;

class OrgKeySection : public QWidget {
  Q_OBJECT
 public:
  using Picker = OrgKeyImport::Picker;

  // `emptyTrust` decides whether a file taken without a signature shows its row; the build's by default.
  OrgKeySection(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr,
                org_key::EmptyTrust emptyTrust = org_key::buildEmptyTrust());

  // The open panel as the section shows it: one existing JSON file, "가져오기" on its button and the message
  // as its title; `native` false keeps it the toolkit's own dialog.
  static QFileDialog* makePicker(QWidget* parent, bool native = true);
  void setPicker(Picker picker) { importer_->setPicker(std::move(picker)); }

  QPushButton* importButton() const { return import_; }
  QPushButton* removeButton() const { return remove_; }
  QWidget* buttonRow() const { return buttons_; }
  // The rows as label and value, as last drawn.
  std::vector<std::pair<QString, QString>> shownRows() const;
  // The value labels, in row order.
  std::vector<QLabel*> values() const;
  // The alert or the confirmation while it shows.
  QMessageBox* failureAlert() const { return importer_->failureAlert(); }
  QMessageBox* removeConfirmation() const { return confirm_; }

  void refresh();
  // Runs the picker and imports the chosen file.
  void pick();
  // Asks whether to remove the file.
  void askRemove();

 private:
  AppModel& model_;
  AccountModels* account_;
  const ViewEnv& view_;
  org_key::EmptyTrust emptyTrust_;
  OrgKeyImport* importer_;
  RefreshCoalescer coalescer_;
  QGridLayout* grid_;
  QWidget* buttons_;
  QPushButton* import_;
  QPushButton* remove_;
  QPointer<QMessageBox> confirm_;
};

}  // namespace quv::app
