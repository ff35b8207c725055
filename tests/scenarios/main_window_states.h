// The main window's content in named states for the screenshots: a model over the scenario's environment with
// recording topics (signed in or not, pending or not), a session listed and selected when asked, the side
// panes and the maximised pane; or one of the window's alerts laid out in place of the content.
#pragma once

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/pane_layout.h"
#include "app/model/app_model.h"
#include "app/shell/content_view.h"
#include "app/shell/presentations.h"
#include "app/sidebar/confirmer.h"
#include "app/updater/app_updater.h"
#include "scenario.h"
#include "support/app/recording_topics.h"
#include "terminal_pane_states.h"

namespace quv::scenarios {

struct MainWindowState {
  bool signedIn = true;
  bool pending = false;
  bool checking = false;
  bool selected = false;
  bool terminal = false;
  bool browser = false;
  std::optional<app::PaneLayout::Pane> maximized;
  std::optional<app::Presentations::Kind> alert;  // set up its member and show it in place of the content
  // With the notice alert: files dropped on the chat column, whose refusal is the notice.
  std::vector<std::string> dropped;
  std::optional<TerminalScene> terminalScene;      // the real terminal pane in this state, else a placeholder
  // Sessions of earlier launches on disk before the model is made, listed by the real session list.
  bool pastSessions = false;
};

class MainWindowStates : public QWidget {
 public:
  MainWindowStates(Context& context, const MainWindowState& state);
  ~MainWindowStates() override;

 private:
  test::RecordingTopicsSetup setup_;
  app::PaneLayout layout_;
  std::unique_ptr<app::AppModel> model_;
  std::unique_ptr<app::AppUpdater> updater_;
  std::unique_ptr<TerminalPaneStates> terminals_;
  app::DialogConfirmer confirmer_;
};

}  // namespace quv::scenarios
