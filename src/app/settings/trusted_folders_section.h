// The permissions page's trusted folders: the folders of trusted_folders.json in file order, each with a button
// that withdraws its trust, and a button that clears them all. The file is read when the section is shown and
// after each of its own changes, through a trust store opened afresh each time.
#pragma once

#include <QtWidgets/QPushButton>

#include <optional>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "app/settings/settings_form.h"
#include "core/settings/folder_trust.h"

namespace quv::app {

class TrustedFoldersSection : public FormSection {
  Q_OBJECT
 public:
  TrustedFoldersSection(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  const std::vector<std::string>& folders() const { return folders_; }
  const std::optional<std::string>& error() const { return error_; }
  void reload();
  void remove(const std::string& path);
  void removeAll();
  // The clear-all button while there are folders; nothing otherwise.
  QPushButton* clearAllButton() const { return clearAll_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  FolderTrust store() const;
  void changed(std::expected<void, files::FileError> result);
  void redraw();

  AppModel& model_;
  const ViewEnv& view_;
  std::vector<std::string> folders_;
  std::optional<std::string> error_;
  QWidget* body_ = nullptr;
  QPushButton* clearAll_ = nullptr;
};

}  // namespace quv::app
