// BashTool: the "Bash" tool. Runs one shell command through a CommandRunner, inside the sandbox when the
// call's policy asks for it, and answers with the combined output, the exit status and notes about
// time-outs, cut output and the sandbox; refuses foreground fixed waits and offers polling with "until".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/base/clock.h"
#include "engine/foundation/tool.h"
#include "engine/proc/command_runner.h"
#include "engine/proc/sandbox.h"

namespace quv {

struct BashToolOptions {
  // Seconds; tests shorten them.
  double defaultTimeout = 120;
  double maxTimeout = 600;
  Clock* clock = nullptr;  // the pause between polls; nothing: the system clock
  // Whether the sandbox works here; nothing: sandbox::detected().
  std::function<sandbox::Detection()> detect;
};

class BashTool final : public Tool {
 public:
  using Options = BashToolOptions;
  static constexpr std::size_t outputCap = 30'000;

  // `userShell`: the command was typed by the user (the "!" line), so fixed waits are not refused.
  explicit BashTool(std::shared_ptr<CommandRunner> runner, bool userShell = false, Options options = Options());
  // Over a PipeCommandRunner of that shell with no memory limit of its own.
  static std::unique_ptr<BashTool> forShell(std::string shell, bool userShell = false, Options options = Options());

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  CallTarget target() const override { return CallTarget::shellCommand; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  // The answer for one finished command, given its time-out in seconds.
  static ToolOutput format(const CommandResult& result, double timeout);
  // The text without its trailing line feeds.
  static std::string trimNewlines(std::string text);

 private:
  std::shared_ptr<CommandRunner> runner_;
  bool userShell_;
  Options options_;
};

}  // namespace quv
