// The MCP servers page and its add-server sheet in windows of their own, over an app model in the scenario's
// temporary home with the real MCP and dispatch topics: the page with server-everything connected (its tool
// list open), a refused server, a built-in row, a dispatch server with the reported session, a project folder
// and a left-out tool; the sheet refusing a stdio server's name; and the page under an administrator's list.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>

#include "scenario.h"

namespace quv::app {
class AppModel;
class MCPModels;
}  // namespace quv::app

namespace quv::scenarios {

class MCPPageWindow final : public QWidget {
 public:
  enum class State { page, add, managed };
  MCPPageWindow(Context& context, State state, QWidget* parent = nullptr);
  ~MCPPageWindow() override;

 private:
  std::unique_ptr<app::AppModel> model_;
  app::MCPModels* mcp_ = nullptr;
};

}  // namespace quv::scenarios
