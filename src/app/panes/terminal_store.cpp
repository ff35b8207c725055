/*
 * Keeps each session's shells, selected tab, next shell number and agent terminal in maps keyed by
 * session id, and changes them for the panes and the model. Terminals are made on demand:
 * shellList() opens a first shell and agent() makes the agent terminal when the session has none.
 * Changes to shells end in raise(), which bumps the revision and emits changed(); a change of the
 * selected tab alone emits changed() without the bump. A shell taken out of its tab while running
 * moves to retired_ until it has ended.
 */
#include "app/panes/terminal_store.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>

#include <algorithm>

#include "app/model/runtime/preferences.h"
#include "app/panes/terminal_command_runner.h"
#include "app/terminal/terminal_view.h"
#include "core/settings/app_preferences.h"
#include "core/settings/font_preferences.h"

namespace quv::app {

namespace {

// Never destroyed at exit: a store left then would outlive the application object and the child registry.
std::unique_ptr<TerminalStore>& sharedStore() {
  static auto* store = new std::unique_ptr<TerminalStore>();
  return *store;
}

// Forwards to whichever store is the shared one at the time of each call.
class SharedPanes final : public TerminalPanes, public AgentWaits {
 public:
  int runningShellCount(std::string_view session) const override {
    return TerminalStore::shared().runningShellCount(session);
  }
  void closeAll(std::string_view session) override { TerminalStore::shared().closeAll(session); }
  void terminateAll() override { TerminalStore::shared().terminateAll(); }
  std::shared_ptr<CommandRunner> commandRunner(std::string_view session,
                                               std::vector<std::string> settingKeys) override {
    return TerminalStore::shared().commandRunner(session, std::move(settingKeys));
  }
  void setAgentOutput(std::string_view session, std::function<void(const std::string&)> output) override {
    TerminalStore::shared().setAgentOutput(session, std::move(output));
  }
  void showAgent(std::string_view session) override { TerminalStore::shared().showAgent(session); }
  void run(const std::string& line, const SessionMeta& session) override { TerminalStore::shared().run(line, session); }
  std::vector<std::string> runningLines(std::string_view session, std::string_view command) const override {
    return TerminalStore::shared().runningLines(session, command);
  }
  bool agentWaiting(std::string_view session) const override { return TerminalStore::shared().agentWaiting(session); }
  void watchAgents(QObject* receiver, std::function<void()> changed) override {
    TerminalStore::shared().watchAgents(receiver, std::move(changed));
  }
};

}  // namespace

TerminalStoreSetup TerminalStoreSetup::process() {
  TerminalStoreSetup setup;
  setup.environment = currentEnvironment();
  const auto home = setup.environment.find("HOME");
  // Without HOME in the environment the shells' home folder is the root folder.
  setup.home = home != setup.environment.end() ? home->second : "/";
  setup.accountShell = app::accountShell();
  return setup;
}

// Fills in what the setup left out, so later code can use timers_, appActive and alert without
// testing them. ownTimers_ stays null when the caller brought timers, which must then outlive the
// store.
TerminalStore::TerminalStore(TerminalStoreSetup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
  if (!setup_.timers) ownTimers_ = std::make_unique<MainTimers>(Clock::system());
  timers_ = setup_.timers ? setup_.timers : ownTimers_.get();
  if (!setup_.appActive) {
    setup_.appActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  }
  if (!setup_.alert) {
    setup_.alert = [] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible()) QApplication::alert(window);
    };
  }
  if (setup_.preferences) {
    QPointer<TerminalStore> self(this);
    connect(setup_.preferences, &Preferences::changed, this, [self] {
      if (self) self->applyFont();
    });
  }
}

TerminalStore::~TerminalStore() {
  // Commands before their timers; shells' processes die with their views.
  agents_.clear();
  shells_.clear();
  retired_.clear();
}

TerminalStore& TerminalStore::shared() {
  auto& store = sharedStore();
  if (!store) store = std::make_unique<TerminalStore>(TerminalStoreSetup::process());
  return *store;
}

void TerminalStore::reset(std::unique_ptr<TerminalStore> store) { sharedStore() = std::move(store); }

std::unique_ptr<TerminalPanes> TerminalStore::panes() { return std::make_unique<SharedPanes>(); }

const QFont& TerminalStore::font() const {
  // Cached on first use, which is why font_ is mutable; applyFont() takes an empty font_ to mean
  // that nothing needs updating.
  if (!font_) font_ = chosenFont();
  return *font_;
}

QFont TerminalStore::chosenFont() const {
  FontChoice choice = font_preferences::defaultChoice(font_preferences::Area::terminal);
  if (setup_.preferences) choice = font_preferences::choice(font_preferences::Area::terminal, setup_.preferences->store());
  return TerminalView::terminalFont(QString::fromStdString(choice.family), static_cast<int>(choice.size));
}

AgentCommandOptions TerminalStore::commandOptions() const {
  AgentCommandOptions options;
  options.timers = timers_;
  options.registry = setup_.registry;
  options.memoryLimit = setup_.memoryLimit;
  options.signal = setup_.signal;
  options.font = font();
  return options;
}

QWidget* TerminalStore::parking() {
  if (!parking_) {
    parking_ = std::make_unique<QWidget>();
    parking_->setObjectName(QStringLiteral("terminalParking"));
  }
  return parking_.get();
}

void TerminalStore::raise() {
  // Bumped before the signal, so a listener that compares revision() already sees the new number.
  ++revision_;
  emit changed();
}

void TerminalStore::setTab(std::string_view session, Tab tab) {
  tabs_.insert_or_assign(std::string(session), tab);
  emit changed();
}

std::unique_ptr<TerminalShell> TerminalStore::makeShell(const SessionMeta& session) {
  TerminalShellSetup setup;
  setup.environment = setup_.environment;
  setup.home = setup_.home;
  setup.accountShell = setup_.accountShell;
  setup.pty.timers = timers_;
  setup.pty.registry = setup_.registry;
  setup.font = font();
  QPointer<TerminalStore> self(this);
  // A new title or an end thus reaches the panes as a new revision. The guard covers a shell that
  // reports after the store is gone.
  return std::make_unique<TerminalShell>(session.cwd, setup, [self] {
    if (self) self->raise();
  });
}

// Adds a shell at the end of the row and counts on from its number. It emits nothing itself:
// newShell() calls raise() afterwards, while shellList() opens shell 1 silently, so a pane can ask
// for the list while refreshing without setting off another refresh.
TerminalShell& TerminalStore::open(const SessionMeta& session, int number) {
  auto& list = shells_[session.id].list;
  list.emplace_back(number, makeShell(session));
  nextNumber_.insert_or_assign(session.id, number + 1);
  return *list.back().second;
}

std::vector<TerminalStore::ShellEntry> TerminalStore::shellList(const SessionMeta& session) {
  auto found = shells_.find(session.id);
  if (found == shells_.end() || found->second.list.empty()) open(session, 1);
  std::vector<ShellEntry> out;
  // Looked up again because found is still end() when open() has just added the session. The
  // pointers handed out stay owned by the store and hold until that shell is closed or restarted
  // or its session ends.
  for (const auto& [number, shell] : shells_.find(session.id)->second.list) out.push_back({number, shell.get()});
  return out;
}

TerminalStore::Tab TerminalStore::tab(const SessionMeta& session) {
  const std::vector<ShellEntry> list = shellList(session);
  if (const auto stored = tabs_.find(session.id); stored != tabs_.end()) {
    if (stored->second.isAgent()) return Tab::agent();
    const int wanted = *stored->second.shell;
    if (std::ranges::any_of(list, [&](const ShellEntry& e) { return e.number == wanted; })) return stored->second;
  }
  // With shells 1 and 3 and a stored tab 2, the answer is tab 1, while the stored value stays 2.
  return Tab::shellTab(list.front().number);
}

TerminalShell& TerminalStore::shell(const SessionMeta& session, std::optional<int> number) {
  const std::vector<ShellEntry> list = shellList(session);
  std::optional<int> wanted = number;
  if (!wanted) {
    // Stays empty when the Agent tab is selected, so the first shell is returned below.
    if (const auto stored = tabs_.find(session.id); stored != tabs_.end()) wanted = stored->second.shell;
  }
  for (const ShellEntry& entry : list)
    if (wanted && entry.number == *wanted) return *entry.shell;
  return *list.front().shell;
}

int TerminalStore::nextNumber(std::string_view session) const {
  const auto found = nextNumber_.find(session);
  return found == nextNumber_.end() ? 1 : found->second;
}

void TerminalStore::newShell(const SessionMeta& session) {
  // Read before shellList(), which may itself open shell 1. For a session without shells this is
  // 1, the list then holds shell 1, highest is 1, and the new shell gets 2; the maximum with
  // highest + 1 is what prevents a second shell 1. With shells 1 to 3 opened and 3 closed, counted
  // is 4 and highest 2, so the new shell is 4 and number 3 is not used again.
  const int counted = nextNumber(session.id);
  const std::vector<ShellEntry> list = shellList(session);
  int highest = 0;
  for (const ShellEntry& entry : list) highest = std::max(highest, entry.number);
  const int number = std::max(counted, highest + 1);
  open(session, number);
  tabs_.insert_or_assign(session.id, Tab::shellTab(number));
  raise();
}

void TerminalStore::close(const SessionMeta& session, int number) {
  const auto found = shells_.find(session.id);
  if (found == shells_.end()) return;
  auto& list = found->second.list;
  const auto at = std::ranges::find_if(list, [&](const auto& entry) { return entry.first == number; });
  if (at == list.end()) return;
  const auto index = static_cast<std::size_t>(at - list.begin());
  // Moved out before the erase, which would otherwise destroy the shell at once and leave its
  // process no grace.
  std::unique_ptr<TerminalShell> closed = std::move(at->second);
  list.erase(at);
  if (!list.empty()) {
    // The right neighbour now sits at the closed shell's index. Closing 2 of 1, 2, 3 gives index 1
    // and selects 3; closing 3 gives index 2, cut to 1, and selects 2.
    tabs_.insert_or_assign(session.id, Tab::shellTab(list[std::min(index, list.size() - 1)].first));
  } else {
    shells_.erase(found);
    // With the last shell gone counting starts over, so the shell that the next shellList() opens
    // is 1, which is the tab stored here.
    nextNumber_.erase(session.id);
    tabs_.insert_or_assign(session.id, Tab::shellTab(1));
  }
  retire(std::move(closed));
  raise();
}

void TerminalStore::restart(const SessionMeta& session, int number) {
  const auto found = shells_.find(session.id);
  if (found == shells_.end()) return;
  auto& list = found->second.list;
  const auto at = std::ranges::find_if(list, [&](const auto& entry) { return entry.first == number; });
  if (at == list.end()) return;
  // The replacement is started before the old shell is retired and takes its slot, so number,
  // position and selection stay as they were.
  retire(std::exchange(at->second, makeShell(session)));
  raise();
}

void TerminalStore::retire(std::unique_ptr<TerminalShell> shell) {
  if (!shell->running()) {
    // No process is left to wait for. deleteLater() leaves the object alive until control is back
    // in the event loop, in case the call came from one of its own widgets or callbacks.
    shell.release()->deleteLater();
    return;
  }
  TerminalShell* ending = shell.get();
  QPointer<TerminalStore> self(this);
  // Takes the place of the callback that calls raise(), so a retired shell no longer changes the
  // revision. It is also called for title changes, hence the test of running().
  ending->setChanged([self, ending] {
    if (!self || ending->running()) return;
    const auto found = std::ranges::find_if(self->retired_, [&](const auto& s) { return s.get() == ending; });
    if (found == self->retired_.end()) return;
    // This runs inside the shell's own callback, so deleting the shell here would destroy the
    // function being executed. release() comes before the erase for the same reason: the emptied
    // pointer then deletes nothing.
    found->release()->deleteLater();
    self->retired_.erase(found);
  });
  // Listed before terminate(), so that an end reported during that call already finds its entry.
  retired_.push_back(std::move(shell));
  ending->terminate();
}

void TerminalStore::setVisible() {
  if (setup_.preferences) setup_.preferences->setBoolean(app_preferences::terminalVisibleKey, true);
}

void TerminalStore::focusSoon(TerminalView* view) {
  if (!view) return;
  QPointer<TerminalView> target(view);
  // Waits for the next turn of the event loop, by which time a pane that reacts to changed() can
  // have placed the view in its window. A view that is gone by then, or whose window is hidden, is
  // left alone.
  QTimer::singleShot(0, view, [target] {
    if (target && target->window() && target->window()->isVisible()) target->setFocus(Qt::OtherFocusReason);
  });
}

void TerminalStore::run(const std::string& line, const SessionMeta& session) {
  // Opens shell 1 if the session has none. A stale selection or the Agent tab leads to the first
  // shell here and in the number worked out below, so the tab brought forward is the one that gets
  // the line.
  TerminalShell& target = shell(session);
  const Tab selected = tab(session);
  int number = shellList(session).front().number;
  if (!selected.isAgent()) number = *selected.shell;
  tabs_.insert_or_assign(session.id, Tab::shellTab(number));
  emit changed();
  setVisible();
  // A carriage return is what the Return key sends to a terminal.
  target.type(line + "\r");
  focusSoon(target.view());
}

// Finds or makes the session's agent terminal. The reference stays good until closeAll() takes the
// terminal out of the map, since the map holds it by pointer.
AgentTerminal& TerminalStore::agent(std::string_view session) {
  if (const auto found = agents_.find(session); found != agents_.end()) return *found->second;
  AgentTerminalSetup setup;
  setup.command = commandOptions();
  setup.environment = setup_.environment;
  setup.home = setup_.home;
  auto made = std::make_unique<AgentTerminal>(std::move(setup));
  QPointer<TerminalStore> self(this);
  // The id is copied into a string because the callback outlives the caller's string_view.
  made->onWaiting = [self, id = std::string(session)] {
    if (self) self->showAgent(id);
  };
  connect(made.get(), &AgentTerminal::changed, this, &TerminalStore::agentsChanged);
  return *agents_.emplace(std::string(session), std::move(made)).first->second;
}

// Brings the Agent tab forward, also when a command starts to wait for input. It makes no agent
// terminal: without one, or without a current command, the tab is selected and nothing is focused.
void TerminalStore::showAgent(std::string_view session) {
  tabs_.insert_or_assign(std::string(session), Tab::agent());
  emit changed();
  setVisible();
  const auto found = agents_.find(session);
  if (found != agents_.end() && found->second->current()) focusSoon(found->second->current()->view());
  if (!setup_.appActive()) setup_.alert();
}

bool TerminalStore::agentWaiting(std::string_view session) const {
  const auto found = agents_.find(session);
  return found != agents_.end() && found->second->waiting();
}

void TerminalStore::watchAgents(QObject* receiver, std::function<void()> changed) {
  // The receiver is the connection's context, so Qt drops the callback when the receiver is
  // destroyed.
  connect(this, &TerminalStore::agentsChanged, receiver, std::move(changed));
}

std::vector<std::string> TerminalStore::runningLines(std::string_view session, std::string_view command) const {
  const auto found = agents_.find(session);
  return found == agents_.end() ? std::vector<std::string>{} : found->second->runningLines(std::string(command));
}

int TerminalStore::runningShellCount(std::string_view session) const {
  const auto found = shells_.find(session);
  // Counting opens no shell, unlike shellList(): an unknown session has 0.
  if (found == shells_.end()) return 0;
  return static_cast<int>(
      std::ranges::count_if(found->second.list, [](const auto& entry) { return entry.second->running(); }));
}

// Forgets the session: its shells are retired, its counter and selected tab dropped, its agent
// command stopped. Each entry leaves its map before its terminal is ended, so a later request for
// the same id starts afresh.
void TerminalStore::closeAll(std::string_view session) {
  if (const auto found = shells_.find(session); found != shells_.end()) {
    auto list = std::move(found->second.list);
    shells_.erase(found);
    for (auto& [number, shell] : list) retire(std::move(shell));
  }
  if (const auto found = nextNumber_.find(session); found != nextNumber_.end()) nextNumber_.erase(found);
  if (const auto found = tabs_.find(session); found != tabs_.end()) tabs_.erase(found);
  if (const auto found = agents_.find(session); found != agents_.end()) {
    std::unique_ptr<AgentTerminal> agent = std::move(found->second);
    agents_.erase(found);
    agent->stopCurrent();
    // The stopped command's caller gets its result when the process has ended; the terminal goes then.
    AgentTerminal* closing = agent.release();
    // The store becomes the owner as Qt parent, now that the unique_ptr has let go.
    closing->setParent(this);
    auto done = [closing] {
      const AgentCommand* command = closing->current();
      if (!command || !command->running()) closing->deleteLater();
    };
    // Deletes the terminal once its command has ended. The direct call after it covers a terminal
    // with no running command, which might not signal again; asking for deletion twice does no
    // harm.
    connect(closing, &AgentTerminal::changed, closing, done);
    done();
  }
  raise();
}

void TerminalStore::terminateAll() {
  for (auto& [session, shells] : shells_) {
    for (auto& [number, shell] : shells.list)
      if (shell->running()) shell->terminate();
  }
  // At quit no grace is waited for: the shells die with their views now.
  shells_.clear();
  retired_.clear();
  // The agent terminals stay in the map; just their commands are ended.
  for (auto& [session, agent] : agents_) agent->terminate();
}

std::shared_ptr<CommandRunner> TerminalStore::commandRunner(std::string_view session,
                                                            std::vector<std::string> settingKeys) {
  // agent() makes the terminal if needed, so the runner works on the same one the Agent tab shows.
  return std::make_shared<TerminalCommandRunner>(agent(session), std::move(settingKeys));
}

void TerminalStore::setAgentOutput(std::string_view session, std::function<void(const std::string&)> output) {
  // Can be set before the first command, as agent() makes the terminal to hold it. closeAll()
  // drops the callback along with that terminal.
  agent(session).onOutput = std::move(output);
}

void TerminalStore::applyFont() {
  if (!font_) return;  // no terminal has it yet: the next one takes the choice then
  QFont chosen = chosenFont();
  if (chosen == *font_) return;
  font_ = chosen;
  // Reaches the shells that still have a tab; those in retired_ keep the old font until they go.
  for (auto& [session, shells] : shells_) {
    for (auto& [number, shell] : shells.list)
      if (shell->view()) shell->view()->setTerminalFont(*font_);
  }
  for (auto& [session, agent] : agents_) agent->setFont(*font_);
}

}  // namespace quv::app
