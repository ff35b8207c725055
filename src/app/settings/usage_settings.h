// The settings window's usage page: where the records of runs go under the current sign-in (the quv service,
// a Langfuse server, or nowhere), a personal account's switch for the quv service, and the "telemetry"
// settings that send traces to Langfuse: the switch and address, the two keys (kept in the secret store, never
// shown: only where each comes from) with the variables that may hold them, and what a trace carries. It
// shows the merged settings of the selected session's folder and writes the user's file; it redraws in place
// after every settings or sign-in change (once per event-loop turn), and its key rows and route line after
// every key save or removal and every save of a key variable's name.
#pragma once

#include <QtWidgets/QWidget>

#include <map>
#include <optional>
#include <string>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_form.h"
#include "core/settings/telemetry_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace quv::app {

class KeyPathRow;
class SavedText;
class SecretKeyRow;
class TokensField;
namespace service_page {
class ProblemSection;
}

class UsageSettings : public QWidget {
  Q_OBJECT
 public:
  UsageSettings(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);
  ~UsageSettings() override;

  // The route line's text after "지금: ".
  static std::string summary(const TelemetryRoute& route);

  int keyRevision() const { return keyRevision_; }
  const std::optional<std::string>& failure() const { return failure_; }

  FormSection* recordsSection() const { return records_; }
  WarningLine* organizationLabel() const { return organization_; }
  KeyPathRow* relayRow() const { return relayRow_; }
  QCheckBox* relaySwitch() const { return relaySwitch_; }
  ToneLabel* personalLabel() const { return personal_; }
  ToneLabel* signedOutLabel() const { return signedOut_; }
  ToneLabel* routeLine() const { return route_; }
  service_page::ProblemSection* problemSection() const { return problem_; }
  FormSection* langfuseSection() const { return langfuse_; }
  FormSection* keysSection() const { return keys_; }
  FormSection* contentSection() const { return content_; }
  KeyPathRow* row(const std::string& id) const;
  QCheckBox* enabledSwitch() const { return enabled_; }
  SavedText* hostField() const { return host_; }
  SecretKeyRow* keyRow(LangfuseKeys::Kind kind) const;
  SavedText* publicKeyEnvField() const { return publicEnv_; }
  SavedText* secretKeyEnvField() const { return secretEnv_; }
  ToneLabel* failureLabel() const { return failureLabel_; }
  QCheckBox* sendPromptsSwitch() const { return sendPrompts_; }
  QCheckBox* redactSwitch() const { return redact_; }
  TokensField* maxOutputField() const { return maxOutput_; }
  QComboBox* identityPicker() const { return identity_; }

 private:
  void refresh();
  void refreshRecords(const LoadedSettings& settings);
  void refreshKeys();
  void keysChanged();
  KeyPathRow* addRow(FormSection* section, const char* id);
  bool saveKey(LangfuseKeys::Kind kind, const std::string& key);
  void forgetKey(LangfuseKeys::Kind kind);

  AppModel& model_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  int keyRevision_ = 0;
  std::optional<std::string> failure_;
  // The configuration last shown, for the key rows.
  TelemetryConfig shown_;

  FormSection* records_;
  WarningLine* organization_;
  KeyPathRow* relayRow_;
  QCheckBox* relaySwitch_;
  ToneLabel* personal_;
  ToneLabel* signedOut_;
  ToneLabel* route_;
  service_page::ProblemSection* problem_;
  FormSection* langfuse_;
  FormSection* keys_;
  FormSection* content_;
  std::map<std::string, KeyPathRow*> rows_;
  QCheckBox* enabled_;
  SavedText* host_;
  std::map<LangfuseKeys::Kind, SecretKeyRow*> keyRows_;
  SavedText* publicEnv_;
  SavedText* secretEnv_;
  ToneLabel* failureLabel_;
  QCheckBox* sendPrompts_;
  QCheckBox* redact_;
  TokensField* maxOutput_;
  QComboBox* identity_;
};

}  // namespace quv::app
