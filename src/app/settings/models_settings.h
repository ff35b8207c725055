// The settings window's models page: for a personal account the provider groups of the user's model rows
// (each with where its key comes from, its models and their buttons), the problems met reading them, the
// add-provider button and the wrapped CLIs' sections; for an organisation account a note; signed out a note; then the account's own models.
// It keeps no model data: it rebuilds from the app model whenever its published state or the settings
// revision changes, rereads the user's rows each time it is shown, and opens the model sheets, one at a time.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include <string>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/settings/model_sheet.h"
#include "core/settings/model_settings.h"
#include "engine/providers/quv_model.h"

class QVBoxLayout;

namespace quv::app {

class AccountModels;

class ModelsSettings : public QWidget {
  Q_OBJECT
 public:
  ModelsSettings(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // A model in one line: its window and compaction threshold in short form, whether it reads images, its
  // prices; joined by " · ".
  static std::string details(const QuvModel& model);

  // The sections as last built, in order.
  QWidget* content() const { return content_; }
  // The sheet open now, if any.
  ModelSheet* sheet() const { return sheet_; }

  void openAddProvider();
  void openRow(const UserModelRow& row);
  void openKey(const ProviderGroup& group);
  void openVariable(const ProviderGroup& group);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  void addNote(QVBoxLayout* column, std::string_view text);
  void addPersonal(QVBoxLayout* column);
  void addGroup(QVBoxLayout* column, const ProviderGroup& group);
  void addAccountModels(QVBoxLayout* column);
  // Opens the sheet unless one is open; it is deleted when it finishes.
  void present(ModelSheet* sheet);

  AppModel& model_;
  AccountModels& account_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  QScrollArea* scroll_;
  QWidget* content_ = nullptr;
  QPointer<ModelSheet> sheet_;
};

}  // namespace quv::app
