// The settings window's hooks page: read-only, the hooks configured for the selected session's folder as the
// merged settings give them, event by event in the fixed event order (each hook's tool matcher and command),
// the problem when the "hooks" value cannot be read (the hooks are then not run), and the note when the
// administrator's managed file lets only its own hooks run. It reads the settings when shown, when another
// session is selected and on "다시 읽기"; hooks are changed in the settings files, which it opens.
#pragma once

#include <optional>
#include <string>

#include "app/settings/reloading_page.h"
#include "engine/policy/hooks/hook_config.h"

class QPushButton;

namespace quv::app {

class FormSection;
class WarningLine;

class HooksSettings : public ReloadingPage {
  Q_OBJECT
 public:
  HooksSettings(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // What the last read gave.
  const HookConfig& config() const { return config_; }
  const std::optional<std::string>& problem() const { return problem_; }
  bool managedOnly() const { return managedOnly_; }

  // The parts of the last read: the hooks section, the problem label, the empty line, the managed note
  // (each nothing when not shown) and the user file's button.
  FormSection* hooksSection() const { return section_; }
  WarningLine* problemLabel() const { return problemLabel_; }
  QWidget* emptyLabel() const { return emptyLabel_; }
  QWidget* managedNote() const { return managedNote_; }
  QPushButton* openFileButton() const { return openFile_; }

  // Whether the managed layer's own keys set "allowManagedHooksOnly" to true.
  static bool managedHooksOnly(const LoadedSettings& settings);

 protected:
  void fill(QVBoxLayout* column) override;

 private:
  QWidget* eventBlock(HookEvent event, const std::vector<HookDefinition>& hooks);

  HookConfig config_;
  std::optional<std::string> problem_;
  bool managedOnly_ = false;
  FormSection* section_ = nullptr;
  WarningLine* problemLabel_ = nullptr;
  QWidget* emptyLabel_ = nullptr;
  QWidget* managedNote_ = nullptr;
  QPushButton* openFile_ = nullptr;
};

}  // namespace quv::app
