// The server rows of the MCP servers page: one row per server setting (its name with the trash button of the
// user's own servers, the detail line, the sign-in button of a server with an OIDC client of its own, the
// state line and the foldable tool list), and the list of one section's rows. The list keeps a row while its
// server keeps its name, so a status update leaves an open tool list open.
#pragma once

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/platform/view_env.h"
#include "engine/mcp/mcp_manager.h"
#include "engine/mcp/mcp_server_config.h"

class QVBoxLayout;

namespace quv::app {

class ElidedLabel;
class ToneLabel;

// Where a row's server comes from: the administrator's list, the sign-in's defaults (any app-level server
// that is not the user's), the user's settings file, or a project folder's own settings.
enum class MCPRowKind { managed, builtIn, user, project };

struct MCPRow {
  MCPServerConfig config;
  std::optional<MCPServerStatus> status;  // none: no status of that name in the section
  MCPRowKind kind = MCPRowKind::user;
  bool signedIn = false;  // the user is signed in to the app
};

// What a row's buttons ask of the page.
struct MCPRowActions {
  std::function<void(const std::string& name)> remove;
  std::function<void(const MCPServerConfig& server)> signIn;
};

class MCPServerRow : public QWidget {
  Q_OBJECT
 public:
  MCPServerRow(const ViewEnv& view, MCPRowActions actions, QWidget* parent = nullptr);

  void setRow(const MCPRow& row);
  const MCPRow& row() const { return row_; }

  QLabel* nameLabel() const { return name_; }
  QToolButton* removeButton() const { return remove_; }
  ElidedLabel* detailLabel() const { return detail_; }
  QPushButton* signInButton() const { return signIn_; }
  ToneLabel* stateLabel() const { return state_; }
  QToolButton* toolsToggle() const { return toolsToggle_; }
  QWidget* toolsBox() const { return toolsBox_; }
  // The tool names as last shown, in order.
  std::vector<std::string> toolLines() const;

 private:
  void showTools(const std::vector<std::string>& tools);

  const ViewEnv& view_;
  MCPRowActions actions_;
  MCPRow row_;
  QLabel* name_;
  QToolButton* remove_;
  ElidedLabel* detail_;
  QPushButton* signIn_;
  ToneLabel* state_;
  QToolButton* toolsToggle_;
  QWidget* toolsBox_;
  QVBoxLayout* toolsColumn_;
  std::vector<std::string> tools_;
};

class MCPServerRows : public QWidget {
  Q_OBJECT
 public:
  MCPServerRows(const ViewEnv& view, MCPRowActions actions, QWidget* parent = nullptr);

  // Shows these rows in this order: a row whose server name was shown before is kept and updated, the others
  // are made; rows of names no longer listed go.
  void setRows(const std::vector<MCPRow>& rows);
  std::vector<MCPServerRow*> rows() const;
  // The row of that name; none when it is not listed.
  MCPServerRow* row(std::string_view name) const;

 private:
  const ViewEnv& view_;
  MCPRowActions actions_;
  QVBoxLayout* column_;
  // By name, and by how many rows of the same name came before it.
  std::vector<std::pair<std::pair<std::string, int>, MCPServerRow*>> rows_;
};

}  // namespace quv::app
