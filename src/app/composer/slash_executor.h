// SlashExecutor: carries out the action of a slash command line over the slash model: model operations,
// the sheets' flags, the settings window, the updater, the app's restart and quit, and one-line notices. It
// keeps no state between commands; compaction and background-member commands run as tasks on the main
// thread that nothing awaits. The workflow menu's immediate picks run a moment after the menu closes.
#pragma once

#include <QtCore/QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/composer/slash_model.h"
#include "app/model/runtime/main_timers.h"
#include "core/composer/slash_commands.h"

namespace quv::app {

class SlashExecutor : public QObject {
  Q_OBJECT
 public:
  // How long an immediate pick of the workflow menu waits, so the menu's sheet is gone first.
  static constexpr std::chrono::milliseconds workflowPickDelay{300};

  // `model` and `timers` outlive the executor.
  SlashExecutor(SlashModel& model, MainTimers& timers, QObject* parent = nullptr);

  SlashModel& model() const { return model_; }

  // A refusal of the line before it is recorded, beyond the busy check: a /workflow line that would send a
  // prompt while the selected session runs or is not open. Nothing: the line may go.
  std::optional<std::string> refusal(const SlashInput& input, const SlashAction& action) const;
  void perform(const SlashAction& action);
  // The workflow menu's pick of a command to run: performed after workflowPickDelay on the timers.
  void performLater(SlashAction action);

 private:
  void performPlain(SlashAction::Plain action);
  void performWorkgroup(const WorkgroupAction& action);
  void performWorkflow(const std::string& text);
  void remote(bool pair);
  void dispatchName(const std::optional<std::string>& name);
  void showModel();
  void setModel(const std::string& id);
  void resume(const std::string& id);
  void login();
  void restart();
  // The session the command needs; nothing (and the notice) without one.
  std::optional<std::string> needsSession();
  bool needsDispatch();
  QCoro::Task<> compact(std::string directive);
  QCoro::Task<> back(WorkgroupBackCommand command, std::string args, std::string session);

  SlashModel& model_;
  MainTimers& timers_;
  MainTimer later_;
};

}  // namespace quv::app
