// The layered settings page: catalogued settings as editable rows, each telling which settings layer supplies
// the value in force, over the effective settings of the selected session's folder (the user and managed
// layers alone without a session). As a full page it also lists the problems met reading the files and the
// four settings files with buttons to open them or, for the user's missing file, to create it. Changes go
// to the user's settings file through the app model; rows are made once and updated in place whenever the
// settings revision, the selection or the model list changes (coalesced to one refresh per turn).
#pragma once

#include <QtWidgets/QWidget>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "core/settings/setting_item.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quv::app {

class ElidedLabel;
class FormSection;
class SettingRowView;
class ToneLabel;

// One settings file: its title, its path with the home folder as "~", whether it exists and the button to
// open it or (when creatable and missing) to create it.
class SettingsFileRow : public QWidget {
  Q_OBJECT
 public:
  SettingsFileRow(const QString& title, bool creatable, AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);
  // Points the row at `file` and checks whether it exists now.
  void setFile(const std::filesystem::path& file);
  const std::filesystem::path& file() const { return file_; }
  QString title() const;
  QLabel* path() const;
  ToneLabel* status() const { return status_; }
  QPushButton* button() const { return button_; }

 private:
  void press();

  AppModel& model_;
  bool creatable_;
  std::filesystem::path file_;
  bool present_ = false;
  bool shown_ = false;  // set once the first file was shown
  QLabel* title_;
  ElidedLabel* path_;
  ToneLabel* status_;
  QPushButton* button_;
};

class LayeredSettings : public QWidget {
  Q_OBJECT
 public:
  LayeredSettings(std::vector<SettingItem> items, bool rowsOnly, AppModel& model, const ViewEnv& view,
                  QWidget* parent = nullptr);

  // Loads the settings again and updates every row and section in place.
  void refresh();

  // The row of an item's key path ("autoCompact.threshold"); null when the page does not show it.
  SettingRowView* row(const std::string& id) const;
  const std::vector<SettingItem>& items() const { return items_; }
  // The full page's parts; null with rowsOnly.
  QLabel* footer() const { return footer_; }
  FormSection* problems() const { return problems_; }
  SettingsFileRow* userFile() const { return userFile_; }
  SettingsFileRow* projectFile() const { return projectFile_; }
  SettingsFileRow* localFile() const { return localFile_; }
  SettingsFileRow* managedFile() const { return managedFile_; }
  // The problem lines as shown.
  std::vector<std::string> problemTexts() const;

 private:
  void buildPage(QVBoxLayout* column, QWidget* rows);
  void showProblems(const std::vector<std::string>& problems);
  std::vector<std::string> modelIDs() const;

  AppModel& model_;
  const ViewEnv& view_;
  std::vector<SettingItem> items_;
  bool rowsOnly_;
  RefreshCoalescer coalescer_;
  std::map<std::string, SettingRowView*> rows_;
  std::vector<SettingRowView*> itemRows_;  // the rows of items_, in their order
  QLabel* footer_ = nullptr;
  FormSection* problems_ = nullptr;
  std::vector<std::string> shownProblems_;
  SettingsFileRow* userFile_ = nullptr;
  SettingsFileRow* projectFile_ = nullptr;
  SettingsFileRow* localFile_ = nullptr;
  SettingsFileRow* managedFile_ = nullptr;
};

}  // namespace quv::app
