// The settings window's general page: the general part of the settings catalogue with the layer of each value,
// the instruction file given to every session ("QUV.md" in the data folder, made when missing) and the data
// folder shown in the file manager, and the remote-control switch with the link's status. It keeps no state
// of its own: every value is read again from the app model and the settings files whenever the settings,
// the managed-settings problem, the organisation key or the link's state change, and the switch writes only
// through the app model.
#pragma once

#include <QtWidgets/QWidget>

#include <filesystem>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/folder_reveal.h"
#include "app/platform/view_env.h"
#include "core/settings/loaded_settings.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace quv::app {

class LayeredSettings;
class ToneLabel;

class GeneralSettings : public QWidget {
  Q_OBJECT
 public:
  static const SettingsKeyPath remoteKey;

  // `bus` is where the file manager is asked (nothing: the session bus).
  GeneralSettings(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr, FolderReveal::Bus bus = {});

  // Makes the file's folder and then the file with its first line when nothing is at the path (never
  // overwriting, never through a link; failures ignored), then has the opener open it.
  static void openInstructions(const std::filesystem::path& file, Opener& opener);

  // Reads the settings and the model's state again and redraws the remote section.
  void refresh();

  LayeredSettings* layered() const { return layered_; }
  QPushButton* instructionsButton() const { return instructions_; }
  QPushButton* revealButton() const { return reveal_; }
  FolderReveal& folderReveal() const { return *folderReveal_; }
  QCheckBox* remoteSwitch() const { return switch_; }
  ToneLabel* remoteStatus() const { return status_; }
  ToneLabel* remoteFooter() const { return footer_; }

 private:
  void toggled(bool on);

  AppModel& model_;
  RefreshCoalescer coalescer_;
  FolderReveal* folderReveal_;
  LayeredSettings* layered_;
  QPushButton* instructions_;
  QPushButton* reveal_;
  QCheckBox* switch_;
  ToneLabel* status_;
  ToneLabel* footer_;
};

}  // namespace quv::app
