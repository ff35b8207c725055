// The settings window's agents page: the subagent definitions a session in the selected session's folder can
// call (the user's agents folder, the session folder's ".quv/agents" and the built-in "general-purpose"), each
// with its name, description, tools and file, and the problem when the definition files could not be used.
// It reads the folders when shown, when another session is selected and on "다시 읽기", and opens either
// folder, making it first when it is missing. It writes nothing itself.
#pragma once

#include <filesystem>

#include "app/settings/reloading_page.h"
#include "core/workspace/workspace.h"

class QPushButton;

namespace quv::app {

class FormSection;
class WarningLine;

class AgentsSettings : public ReloadingPage {
  Q_OBJECT
 public:
  AgentsSettings(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // What the last read gave: the definitions in the order shown and the problem.
  const Workspace::Agents& loaded() const { return loaded_; }
  // Makes the folder with its missing parents (the user's agents folder private), ignoring a failure, then
  // asks the desktop to show it. The list is not read again.
  void open(const std::filesystem::path& folder);

  // The parts of the last read (each nothing when not shown).
  FormSection* agentsSection() const { return section_; }
  WarningLine* problemLabel() const { return problemLabel_; }
  QWidget* emptyLabel() const { return emptyLabel_; }
  QPushButton* openUserButton() const { return openUser_; }
  QPushButton* openSessionButton() const { return openSession_; }
  // The rows, one per definition, in order.
  std::vector<QWidget*> rows() const;

 protected:
  void fill(QVBoxLayout* column) override;

 private:
  QWidget* row(const goals::SubagentDefinition& definition);

  Workspace::Agents loaded_;
  FormSection* section_ = nullptr;
  WarningLine* problemLabel_ = nullptr;
  QWidget* emptyLabel_ = nullptr;
  QPushButton* openUser_ = nullptr;
  QPushButton* openSession_ = nullptr;
};

}  // namespace quv::app
