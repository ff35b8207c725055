// The sheet that adds one model of a provider to the user's model table: a preset, the endpoint's address and,
// where one is needed and none is known for that address, its key; "확인" asks the endpoint for its models on
// a worker (cancelled, transfer and all, by "취소"), then "추가" appends the chosen model as a new row and
// stores the typed key. Nothing is written before "추가".
#pragma once

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <qcoro/qcorotask.h>

#include <optional>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/runtime/flow_gate.h"
#include "app/settings/model_sheet.h"
#include "engine/providers/provider_preset.h"
#include "engine/providers/quv_models.h"
#include "engine/providers/user_model_row.h"

namespace quv::app {

class AddProviderSheet final : public ModelSheet {
  Q_OBJECT
 public:
  AddProviderSheet(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  const ProviderPreset& preset() const;
  std::string url() const { return url_->text().toStdString(); }
  bool checking() const { return checking_; }
  const std::optional<std::vector<DiscoveredModel>>& found() const { return found_; }
  const std::string& picked() const { return picked_; }

  // The user's rows at the typed address (trimmed, compared as UserModelRow::trimmed does), in row order.
  std::vector<UserModelRow> siblings() const;
  // The key a new row at this address would use (a variable's value, a stored key, a same-address row's
  // own key); none when nothing is found.
  std::optional<std::string> existingKey() const;
  // The typed key, trimmed, when the preset needs one and a key is typed or none is known; none otherwise.
  std::optional<std::string> newKey() const;
  // The addresses of "등록된 주소": for the presets a user types an address for, the distinct addresses of
  // the rows over the preset's protocol (LiteLLM rows only for LiteLLM), the OpenAI API's own left out.
  std::vector<std::string> registered() const;

  QComboBox* kindPicker() const { return kind_; }
  QLineEdit* urlField() const { return url_; }
  QPushButton* registeredMenu() const { return registered_; }
  QLineEdit* keyField() const { return key_; }
  QLabel* keyKnownLabel() const { return keyKnown_; }
  QLineEdit* idField() const { return id_; }
  QComboBox* modelPicker() const { return models_; }
  QLabel* modelPickerLabel() const { return modelsLabel_; }
  QProgressBar* progress() const { return progress_; }
  QLabel* checkingLabel() const { return checkingLabel_; }
  QPushButton* checkButton() const { return check_; }
  QPushButton* addButton() const { return add_; }

  // "확인" and "추가".
  void check();
  void save();
  // "취소" and Escape: stops the running check, then closes.
  void reject() override;

 private:
  QCoro::Task<> runCheck(FlowGate::Ticket ticket, std::string base, std::optional<std::string> key);
  void presetChanged(int index);
  // A new address or preset: back to no models found.
  void resetFound();
  void setPicked(std::string id);
  // Shows what the state says.
  void refresh();

  AppModel& model_;
  AccountModels& account_;
  std::size_t preset_ = 0;
  std::optional<std::vector<DiscoveredModel>> found_;
  std::string picked_;
  bool checking_ = false;
  FlowGate checks_;
  QFormLayout* form_;
  QComboBox* kind_;
  QLineEdit* url_;
  QPushButton* registered_;
  QLineEdit* key_;
  QLabel* keyKnown_;
  QLineEdit* id_;
  QComboBox* models_;
  QLabel* modelsLabel_;
  QProgressBar* progress_;
  QLabel* checkingLabel_;
  QPushButton* check_;
  QPushButton* add_;
};

}  // namespace quv::app
