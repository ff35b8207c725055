// The settings window's web-search page: which provider answers the model's WebSearch tool, the relay's address
// and tool order, the provider's key (kept in the secret store, never shown: only where the key in use comes
// from), the searches one session may make, and, while "web_search" cannot be read, only the problem. It shows
// the merged settings of the selected session's folder and writes the user's file; it redraws in place after
// every settings change (once per event-loop turn) and its key rows after every key save or removal.
#pragma once

#include <QtWidgets/QWidget>

#include <optional>
#include <string>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_form.h"
#include "core/settings/web_search_settings.h"

class QComboBox;
class QLabel;

namespace quv::app {

class AccountModels;
class KeyPathRow;
class SavedText;
class SecretKeyRow;
class TokensField;
namespace service_page {
class ProblemSection;
}

class WebSearchSettings : public QWidget {
  Q_OBJECT
 public:
  WebSearchSettings(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);
  ~WebSearchSettings() override;

  // Raised after every key save attempt and removal.
  int keyRevision() const { return keyRevision_; }
  const std::optional<std::string>& failure() const { return failure_; }

  service_page::ProblemSection* problemSection() const { return problem_; }
  FormSection* searchSection() const { return search_; }
  FormSection* keySection() const { return keys_; }
  FormSection* relaySection() const { return relay_; }
  FormSection* limitSection() const { return limit_; }
  KeyPathRow* providerRow() const { return providerRow_; }
  QComboBox* providerPicker() const { return picker_; }
  ToneLabel* summary() const { return summary_; }
  SecretKeyRow* keyRow() const { return keyRow_; }
  ToneLabel* failureLabel() const { return failureLabel_; }
  QLabel* keyFooter() const { return keyFooter_; }
  KeyPathRow* addressRow() const { return addressRow_; }
  SavedText* addressField() const { return address_; }
  KeyPathRow* toolsRow() const { return toolsRow_; }
  SavedText* toolsField() const { return tools_; }
  KeyPathRow* limitRow() const { return limitRow_; }
  TokensField* limitField() const { return limitField_; }
  WarningLine* budgetNote() const { return budgetNote_; }

 private:
  void refresh();
  void refreshKeys();
  void showProviders(const std::string& provider);
  bool saveKey(const std::string& key);
  void forgetKey();

  AppModel& model_;
  const ViewEnv& view_;
  AccountModels& account_;
  WebSearchKeys& searchKeys_;
  RefreshCoalescer coalescer_;
  int keyRevision_ = 0;
  std::optional<std::string> failure_;
  // The configuration last shown, for the key rows.
  WebSearchConfig shown_;

  service_page::ProblemSection* problem_;
  FormSection* search_;
  KeyPathRow* providerRow_;
  QComboBox* picker_;
  ToneLabel* summary_;
  FormSection* keys_;
  SecretKeyRow* keyRow_;
  ToneLabel* failureLabel_;
  QLabel* keyFooter_;
  FormSection* relay_;
  KeyPathRow* addressRow_;
  SavedText* address_;
  KeyPathRow* toolsRow_;
  SavedText* tools_;
  FormSection* limit_;
  KeyPathRow* limitRow_;
  TokensField* limitField_;
  WarningLine* budgetNote_;
};

}  // namespace quv::app
