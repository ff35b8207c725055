// TerminalStore: every terminal of the app, kept per session id: the numbered user shell tabs, the tab selected
// in the session's pane and its Agent tab. Views only show what it holds, so hiding a pane or switching tabs or
// sessions never restarts a shell or drops a command. It is the model's TerminalPanes: run set-up takes a
// session's Bash runner here, closing a session ends its terminals and quitting ends them all. One store, made
// on first use (tests replace it). GUI thread only.
#pragma once

#include <sys/types.h>

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/runtime/agent_waits.h"
#include "app/model/runtime/main_timers.h"
#include "app/model/runtime/panes.h"
#include "app/panes/agent_terminal.h"
#include "app/panes/terminal_shell.h"
#include "engine/base/clock.h"
#include "engine/session/session_meta.h"

namespace quv::app {

class Preferences;

struct TerminalStoreSetup {
  // The pane's flag ("quv.terminal.visible") and the terminal font; nothing: no flag, the default font.
  Preferences* preferences = nullptr;
  MainTimers* timers = nullptr;  // nothing: timers of the store's own over the system clock
  ChildGroups* registry = nullptr;  // nothing: ChildGroups::shared()
  Environment environment;
  std::string home;
  std::optional<std::string> accountShell;
  // The agent commands' memory limit; nothing: half of physical memory.
  std::optional<std::uint64_t> memoryLimit;
  std::function<void(pid_t target, int signo)> signal;  // the stop's signals; nothing: ::kill
  // Whether the app is the active one, and the request for the user's attention when it is not.
  std::function<bool()> appActive;
  std::function<void()> alert;

  // This process's environment, home folder and account shell.
  static TerminalStoreSetup process();
};

class TerminalStore final : public QObject, public TerminalPanes, public AgentWaits {
  Q_OBJECT
 public:
  // A pane's selected tab: a shell tab by number, or the Agent tab.
  struct Tab {
    std::optional<int> shell;  // nothing: the Agent tab
    static Tab agent() { return Tab{}; }
    static Tab shellTab(int number) { return Tab{number}; }
    bool isAgent() const { return !shell.has_value(); }
    friend bool operator==(const Tab&, const Tab&) = default;
  };
  struct ShellEntry {
    int number = 0;
    TerminalShell* shell = nullptr;
  };

  explicit TerminalStore(TerminalStoreSetup setup, QObject* parent = nullptr);
  ~TerminalStore() override;

  // The one store, made over TerminalStoreSetup::process() on first use.
  static TerminalStore& shared();
  // Replaces the one store (nothing: the next shared() makes a fresh one); the old one ends its terminals.
  static void reset(std::unique_ptr<TerminalStore> store = nullptr);
  // The model's view of the one store, whichever it is at each call.
  static std::unique_ptr<TerminalPanes> panes();

  // Raised when a session's shells change or a shell reports a title or an end.
  int revision() const { return revision_; }
  const std::map<std::string, Tab, std::less<>>& tabs() const { return tabs_; }
  // The pane's own choice of tab.
  void setTab(std::string_view session, Tab tab);
  // The terminals' font, made when first asked for (no terminal is shown at launch).
  const QFont& font() const;
  // The user's home folder the shells start from.
  const std::string& home() const { return setup_.home; }
  // Where a view no pane shows waits, never shown: a pane's host hands its view back here before it goes, so
  // that no terminal view is destroyed with a pane.
  QWidget* parking();

  // The session's shells in tab order; opens shell 1 when it has none.
  std::vector<ShellEntry> shellList(const SessionMeta& session);
  // The selected tab, a stale one corrected in the answer (not stored).
  Tab tab(const SessionMeta& session);
  // The shell of that number, else of the selected shell tab, else the first.
  TerminalShell& shell(const SessionMeta& session, std::optional<int> number = std::nullopt);
  int nextNumber(std::string_view session) const;
  void newShell(const SessionMeta& session);
  void close(const SessionMeta& session, int number);
  void restart(const SessionMeta& session, int number);
  // Types the line and Return into the session's shell and brings it forward.
  void run(const std::string& line, const SessionMeta& session) override;
  AgentTerminal& agent(std::string_view session);
  // Re-reads the terminal font; a font equal to the current one changes nothing.
  void applyFont();

  // TerminalPanes
  int runningShellCount(std::string_view session) const override;
  void closeAll(std::string_view session) override;
  void terminateAll() override;
  std::shared_ptr<CommandRunner> commandRunner(std::string_view session,
                                               std::vector<std::string> settingKeys) override;
  void setAgentOutput(std::string_view session, std::function<void(const std::string& text)> output) override;
  void showAgent(std::string_view session) override;
  std::vector<std::string> runningLines(std::string_view session, std::string_view command) const override;
  // AgentWaits
  bool agentWaiting(std::string_view session) const override;
  void watchAgents(QObject* receiver, std::function<void()> changed) override;

 signals:
  // revision or tabs changed.
  void changed();
  // An agent terminal's command or waiting mark changed.
  void agentsChanged();

 private:
  struct Shells {
    std::vector<std::pair<int, std::unique_ptr<TerminalShell>>> list;
  };
  TerminalShell& open(const SessionMeta& session, int number);
  std::unique_ptr<TerminalShell> makeShell(const SessionMeta& session);
  void raise();
  // A shell taken out of its tab: asked to end, kept until it has (its grace runs), then deleted.
  void retire(std::unique_ptr<TerminalShell> shell);
  void focusSoon(TerminalView* view);
  void setVisible();
  QFont chosenFont() const;
  AgentCommandOptions commandOptions() const;

  TerminalStoreSetup setup_;
  std::unique_ptr<MainTimers> ownTimers_;
  MainTimers* timers_ = nullptr;
  int revision_ = 0;
  std::map<std::string, Tab, std::less<>> tabs_;
  std::map<std::string, Shells, std::less<>> shells_;
  std::map<std::string, int, std::less<>> nextNumber_;
  std::map<std::string, std::unique_ptr<AgentTerminal>, std::less<>> agents_;
  std::vector<std::unique_ptr<TerminalShell>> retired_;
  mutable std::optional<QFont> font_;
  // Made on first use; by the time it goes, the destructor has ended every terminal the store still owned.
  std::unique_ptr<QWidget> parking_;
};

}  // namespace quv::app

Q_DECLARE_METATYPE(quv::app::TerminalStore::Tab)
