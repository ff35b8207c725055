// The two sheets that say where a provider group's key comes from: ProviderKeySheet tries a typed key against
// the group's endpoint and keeps it in the keyring only when the endpoint answered with its models (it can also
// forget the stored key); KeyVariableSheet names the environment variable that supplies the key (the rows'
// "env_key"). Both change things only through the app model.
#pragma once

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <qcoro/qcorotask.h>

#include "app/model/app_model.h"
#include "app/settings/model_sheet.h"
#include "core/settings/model_settings.h"

namespace quv::app {

class ProviderKeySheet final : public ModelSheet {
  Q_OBJECT
 public:
  ProviderKeySheet(AppModel& model, ProviderGroup group, const ViewEnv& view, QWidget* parent = nullptr);

  const ProviderGroup& group() const { return group_; }
  bool busy() const { return busy_; }
  QLineEdit* keyField() const { return key_; }
  QLabel* note() const { return note_; }
  // Shown only while a key is stored for the group's address.
  QPushButton* forgetButton() const { return forget_; }
  QPushButton* saveButton() const { return save_; }
  QProgressBar* progress() const { return progress_; }

  // "확인하고 저장": checks the typed key and stores it; the sheet closes when that worked.
  void save();
  // "저장된 키 지우기": forgets the stored key and closes the sheet.
  void forget();

 private:
  // Runs on after the sheet has closed: a key the endpoint accepts is stored all the same.
  QCoro::Task<> saveKey(std::string key);
  void setBusy(bool busy);

  AccountModels& account_;
  ProviderGroup group_;
  bool busy_ = false;
  QLineEdit* key_;
  QLabel* note_;
  QPushButton* forget_;
  QPushButton* save_;
  QProgressBar* progress_;
};

class KeyVariableSheet final : public ModelSheet {
  Q_OBJECT
 public:
  KeyVariableSheet(AppModel& model, ProviderGroup group, const ViewEnv& view, QWidget* parent = nullptr);

  const ProviderGroup& group() const { return group_; }
  QLineEdit* nameField() const { return name_; }
  QPushButton* saveButton() const { return save_; }

  // "저장": an empty name brings back the rows' default variable.
  void save();

 private:
  AccountModels& account_;
  ProviderGroup group_;
  QLineEdit* name_;
  QPushButton* save_;
};

}  // namespace quv::app
