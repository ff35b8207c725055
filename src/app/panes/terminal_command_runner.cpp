/*
 * Turns a command run on the GUI thread into a blocking call: run() registers a wait, posts the
 * start, blocks, and removes the wait once answered. The answer comes from the command's end, from
 * an agent terminal that is gone, or from the registry closing.
 */
#include "app/panes/terminal_command_runner.h"

#include "app/model/runtime/main_thread.h"
#include "app/panes/agent_terminal.h"

namespace quv::app {

TerminalCommandRunner::TerminalCommandRunner(AgentTerminal& agent, std::vector<std::string> settingKeys)
    : agent_(&agent), waits_(agent.waits()), settingKeys_(std::move(settingKeys)) {}

CommandResult TerminalCommandRunner::run(const CommandRequest& request, std::stop_token stop) {
  const CommandResult cancelled{"", outcome::Cancelled{}};
  auto wait = std::make_shared<CommandWait>();
  if (stop.stop_requested() || !waits_->add(wait)) return cancelled;
  const sandbox::PlaceholderHold placeholders(request.sandbox ? &*request.sandbox : nullptr);

  postToMain([agent = agent_, wait, request, keys = settingKeys_] {
    // The registry may have closed since add(); a command started now would have no one waiting
    // for it.
    if (wait->resolved()) return;
    if (!agent) {
      wait->resolve(CommandResult{"", outcome::Cancelled{}});
      return;
    }
    AgentCommand& command = agent->start(request.command, request.cwd,
                                         request.sandbox ? &*request.sandbox : nullptr, keys, request.readOnly);
    wait->command = &command;
    command.result(request.timeout, [wait](const CommandResult& result) { wait->resolve(result); });
  });
  // A cancel only asks the command to stop; the worker stays blocked until the wait is answered.
  std::stop_callback onStop(stop, [wait] {
    postToMain([wait] {
      if (wait->command) wait->command->stop(outcome::Cancelled{});
    });
  });
  CommandResult result = wait->wait();
  waits_->remove(wait.get());
  return result;
}

}  // namespace quv::app
