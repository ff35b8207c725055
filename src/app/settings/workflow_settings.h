// The settings window's workflow page: read-only, the workflow status of the selected session's folder as the
// command-line tool's workflow status prints it (the built-in pack, whether the folder is set up and for which
// GitLab project, the seal files' verdict), with a switch for the pack's digests and commit. It reads the
// folder when shown, when the switch changes and on "다시 읽기", never otherwise: another selection shows
// nothing new until one of those. Setting up is done from the chat's /workflow menu.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <string>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "engine/workflow/pack/workflow_pack_content.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;

namespace quv::app {

class WorkflowSettings : public QWidget {
  Q_OBJECT
 public:
  // The build's workflow pack; null when it has none.
  using PackSource = std::function<const workflow::WorkflowPackContent*()>;

  // Without `pack` the page reads the built-in pack.
  WorkflowSettings(AppModel& model, const ViewEnv& view, PackSource pack = {}, QWidget* parent = nullptr);

  // Reads the report again into the text.
  void refresh();
  const std::string& text() const { return text_; }
  bool verbose() const { return verbose_; }
  // How many reads the page made.
  int reads() const { return reads_; }

  QCheckBox* verboseSwitch() const { return switch_; }
  QPlainTextEdit* report() const { return report_; }
  QPushButton* reloadButton() const { return reload_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AppModel& model_;
  PackSource pack_;
  bool verbose_ = false;
  std::string text_;
  int reads_ = 0;
  QCheckBox* switch_ = nullptr;
  QPlainTextEdit* report_ = nullptr;
  QPushButton* reload_ = nullptr;
};

}  // namespace quv::app
