// The settings window's MCP servers page: why the server list cannot be read, the administrator's fixed list,
// the app-level servers with their state and tools, each project folder's own servers, dispatch presence, the
// tools left out, and the actions (add a server through AddMCPServer, reload, open the settings file). It
// shows what the app model last published and follows every change of it, once per event-loop turn; it
// keeps only whether the add sheet is open, the name whose removal awaits confirmation and the last failed
// removal's text.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"
#include "app/settings/mcp_server_rows.h"
#include "app/settings/settings_form.h"

class QVBoxLayout;

namespace quv::app {

class AddMCPServer;
class DispatchModel;
class ElidedLabel;
class MCPModels;

class MCPSettings : public QWidget {
  Q_OBJECT
 public:
  MCPSettings(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  // The kind of an app-level row: equal (every field) to an entry of the managed list, else to none of the
  // user's entries, else the user's.
  static MCPRowKind kindOf(const MCPServerConfig& server, const std::vector<MCPServerConfig>& user,
                           const std::optional<std::vector<MCPServerConfig>>& managed);
  // The folder with the home folder written "~" when it is the home folder or inside it.
  static std::string shortPath(const std::string& folder, const std::string& home);

  bool adding() const { return sheet_ != nullptr; }
  const std::optional<std::string>& removing() const { return removing_; }
  const std::optional<std::string>& failure() const { return failure_; }

  // "서버 추가…": opens a fresh add-server sheet.
  void openAdd();
  // A row's trash button: asks before removing.
  void askRemove(const std::string& name);
  // The question's "지우기".
  void confirmRemove();

  AddMCPServer* addSheet() const { return sheet_; }
  QMessageBox* removeQuestion() const { return question_; }
  FormSection* problemSection() const { return problem_; }
  FormSection* managedSection() const { return managed_; }
  FormSection* appSection() const { return app_; }
  QLabel* appEmpty() const { return appEmpty_; }
  MCPServerRows* appRows() const { return appRows_; }
  // The project sections in their order, by folder.
  std::vector<std::string> projectFolders() const;
  FormSection* projectSection(const std::string& folder) const;
  MCPServerRows* projectRows(const std::string& folder) const;
  FormSection* dispatchSection() const { return dispatch_; }
  FormSection* warningsSection() const { return warnings_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* reloadButton() const { return reload_; }
  QPushButton* openFileButton() const { return openFile_; }
  ToneLabel* failureLabel() const { return failureLabel_; }

 private:
  struct ProjectSection {
    FormSection* section = nullptr;
    ElidedLabel* header = nullptr;
    QVBoxLayout* problem = nullptr;  // the problem line or the empty line
    MCPServerRows* rows = nullptr;
  };

  void refresh();
  void refreshTop();
  void refreshApp(bool signedIn);
  void refreshProjects();
  void refreshDispatch(bool signedIn);
  void refreshWarnings();
  ProjectSection makeProject(const std::string& folder);
  // A line in the error colour with the warning symbol, selectable.
  QWidget* problemLine(const std::string& text) const;
  ToneLabel* caption(const QString& text, const ColorPair& tone, bool selectable = false) const;
  FormSection* section(std::string_view header, const char* name);

  AppModel& model_;
  const ViewEnv& view_;
  MCPModels& mcp_;
  DispatchModel* dispatchTopic_;
  RefreshCoalescer coalescer_;
  std::optional<std::string> removing_;
  std::optional<std::string> failure_;
  QPointer<AddMCPServer> sheet_;
  QPointer<QMessageBox> question_;

  QVBoxLayout* column_;
  FormSection* problem_;
  FormSection* managed_;
  FormSection* app_;
  ToneLabel* appEmpty_;
  MCPServerRows* appRows_;
  QVBoxLayout* projectsColumn_;
  std::map<std::string, ProjectSection> projects_;
  FormSection* dispatch_;
  FormSection* warnings_;
  QPushButton* add_;
  QPushButton* reload_;
  QPushButton* openFile_;
  ToneLabel* failureLabel_;
};

}  // namespace quv::app
