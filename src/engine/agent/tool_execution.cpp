/*
 * Runs a list of tool calls and fills one output slot for each call that was refused or ran to an
 * output. Calls are taken in order: two or more parallel-safe neighbours are authorized one by one
 * and then run together, the others go singly, and a single call whose tool runs in the background
 * is left going and gathered at the end. An allowed call gets its context from callContext, runs
 * under the guard and then passes the post-tool hook. A stop leaves slots empty, and results turns
 * an empty slot into an error block, so no call goes without an answer.
 */
#include "engine/agent/tool_execution.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <thread>

#include "engine/agent/stuck_report.h"

namespace quv::tool_execution {

namespace {

using Clock_ = Clock;

// Outputs of calls running on other threads, handed over in the order they finish.
class Finished final {
 public:
  // `index` is the call's position in the list, and `at` the wall time just before the hand-over.
  struct Item {
    std::size_t index;
    ToolOutput output;
    WallTime at;
  };
  void push(Item item) {
    {
      std::lock_guard g(lock);
      items_.push_back(std::move(item));
    }
    ready_.notify_all();
  }
  // Blocks until an item is there, with no way to give up, so callers must pop exactly once for
  // each push they expect.
  Item pop() {
    std::unique_lock g(lock);
    ready_.wait(g, [&] { return !items_.empty(); });
    Item item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

 private:
  std::mutex lock;
  std::condition_variable ready_;
  std::deque<Item> items_;
};

struct Ready {
  std::size_t index;
  std::shared_ptr<Tool> tool;
  ToolContext context;
  std::string hookContext;
};

// Worker threads only run tools and hooks and hand their outputs over through Finished. The class
// touches outputs_, gate_ and meta_ only on the thread that called run, which is why they need no
// lock here.
class Runner {
 public:
  Runner(const Phase& phase, const std::vector<ToolCall>& calls, const ToolsByName& byName, PermissionGate& gate,
         SessionMeta& meta, const ToolContext& base, std::vector<std::optional<ToolOutput>>& outputs,
         bool& interrupted)
      : phase_(phase), calls_(calls), byName_(byName), gate_(gate), meta_(meta), base_(base), outputs_(outputs),
        interrupted_(interrupted) {}

  void run() {
    // An empty slot means the call has no output, which results relies on, so slots must not be
    // filled ahead of time.
    outputs_.assign(calls_.size(), std::nullopt);
    interrupted_ = false;
    std::vector<bool> safe;
    for (const auto& c : calls_) {
      const auto found = byName_.find(c.name);
      // An unknown or null tool counts as unsafe, so it goes to single() and is refused there.
      safe.push_back(found != byName_.end() && found->second && found->second->parallelSafe());
    }
    std::size_t i = 0;
    while (i < calls_.size()) {
      if (cancelled()) {
        interrupted_ = true;
        break;
      }
      const auto [lower, upper] = parallelBatch(safe, i);
      // A lone safe call gains nothing from a batch, and an unsafe one gives an empty range; both
      // go to single(), which moves on by one.
      if (upper - lower >= 2) {
        batch(lower, upper);
        if (interrupted_) break;
        i = upper;
      } else {
        single(i);
        ++i;
      }
    }
    // Also reached after a stop: threads already started are still waited for, and their outputs
    // still fill their slots.
    collectBackground();
  }

 private:
  bool cancelled() const { return phase_.stop.stop_requested(); }
  void emit(EngineEvent::ToolStarted e) { phase_.emit(EngineEvent{std::move(e)}); }
  void finished(std::size_t index, const ToolOutput& output) {
    phase_.emit(EngineEvent{EngineEvent::ToolFinished{calls_[index].id, output}});
  }
  void noteCall(std::size_t index) {
    if (phase_.services.autoMode) phase_.services.autoMode->noteCall(calls_[index].name, calls_[index].input);
  }
  Clock& clock() const { return *phase_.services.clock; }

  // Called for one call at a time, since it may change gate_ and meta_. The start event goes out
  // before the decision, so a refused call shows a start and a finish too.
  Authorization authorize(std::size_t index) {
    const ToolCall& c = calls_[index];
    phase_.emit(EngineEvent{EngineEvent::ToolStarted{c.id, c.name, c.input}});
    return tool_authorization::authorize(phase_.agent, phase_.services, c.id, c.name, c.input, byName_, gate_, meta_,
                                         phase_.emit, phase_.stop);
  }
  // Needs a denied authorization; std::get throws on an allowed one. The post-tool hook is not run
  // for a refusal.
  void refuse(std::size_t index, const Authorization& a) {
    const ToolOutput& output = std::get<Authorization::Denied>(a.value).output;
    outputs_[index] = output;
    noteCall(index);
    finished(index, output);
  }
  ToolOutput guarded(const Ready& r) const {
    return tool_run_guard::runOrLeave(r.tool, calls_[r.index].input, r.context, phase_.grace, phase_.stuck,
                                      stuck_report::extra, phase_.stop, clock());
  }
  ToolOutput hooked(const Ready& r, ToolOutput output) const {
    if (!phase_.services.hooks) return output;
    return afterPostToolHook(phase_.services.hooks, calls_[r.index], r.hookContext, std::move(output), phase_.stop);
  }

  // Works in three passes: authorize in call order, run all allowed calls at once, then run the
  // hooks and report in call order again.
  void batch(std::size_t lower, std::size_t upper) {
    std::vector<Ready> ready;
    for (std::size_t j = lower; j < upper; ++j) {
      if (cancelled()) {
        interrupted_ = true;
        // Members already allowed are dropped without running and their slots stay empty, while
        // those already refused keep their outputs. run() sees the flag and ends its loop.
        return;
      }
      const Authorization a = authorize(j);
      if (!a.allowed()) {
        refuse(j, a);
        continue;
      }
      // Noted before the tool runs, unlike in single(), so that the auto judge knows of this call
      // when it is asked about the next member.
      noteCall(j);
      const auto& allowed = std::get<Authorization::Allowed>(a.value);
      ready.push_back({j, allowed.tool, callContext(phase_.agent, base_, calls_[j].id, allowed), allowed.hookContext});
    }
    std::map<std::size_t, ToolOutput> results;
    std::map<std::size_t, WallTime> times;
    {
      // Declared before the threads so that they are joined before it is destroyed: a thread can
      // still be inside push, notifying, after its item was popped.
      Finished done;
      std::vector<std::jthread> children;
      // The threads keep references to these elements, so `ready` must not grow or shrink until
      // they have joined.
      for (const Ready& r : ready) {
        children.emplace_back([this, &done, &r] {
          ToolOutput output = guarded(r);
          done.push({r.index, std::move(output), clock().now()});
        });
      }
      for (std::size_t n = 0; n < ready.size(); ++n) {
        Finished::Item item = done.pop();
        results.emplace(item.index, std::move(item.output));
        times.emplace(item.index, item.at);
      }
    }
    // Goes by call order, not finish order, so hooks and events come in the same sequence on each
    // run.
    for (const Ready& r : ready) {
      auto found = results.find(r.index);
      if (found == results.end()) continue;
      ToolOutput output = hooked(r, std::move(found->second));
      outputs_[r.index] = output;
      if (auto at = times.find(r.index); at != times.end()) {
        // The calls are reported only after the slowest has ended. A tool that finished 2.5
        // seconds before this point is reported with 2.5, so a listener can work out its real end.
        double ago = std::chrono::duration<double>(clock().now() - at->second).count();
        // A wall clock set back meanwhile gives a negative age, say -1.2, which becomes 0; the
        // negated test also catches a NaN.
        if (!(ago >= 0)) ago = 0;
        phase_.emit(EngineEvent{EngineEvent::ToolEnded{calls_[r.index].id, ago}});
      }
      finished(r.index, output);
    }
  }

  void single(std::size_t i) {
    const Authorization a = authorize(i);
    if (!a.allowed()) {
      refuse(i, a);
      return;
    }
    const auto& allowed = std::get<Authorization::Allowed>(a.value);
    Ready r{i, allowed.tool, callContext(phase_.agent, base_, calls_[i].id, allowed), allowed.hookContext};
    if (r.tool->runsInBackground()) {
      ++backgroundCount_;
      // `r` is copied because this frame ends while the thread runs. The post-tool hook runs on
      // that thread too, side by side with later calls, and the slot stays empty until
      // collectBackground.
      background_.emplace_back([this, r] { backgroundDone_.push({r.index, hooked(r, guarded(r)), clock().now()}); });
      return;
    }
    ToolOutput output = guarded(r);
    const ToolCall& c = calls_[i];
    // Only a successful write to a file is passed on, and before the hook, which may replace the
    // output with an error.
    if (!output.isError && r.tool->target() == CallTarget::writtenFile && phase_.agent.diagnostics) {
      const JSONValue* path = c.input.find("file_path");
      if (const std::string* text = path ? path->asString() : nullptr; text && !text->empty()) {
        phase_.agent.diagnostics->afterEdit(*text);
      }
    }
    output = hooked(r, std::move(output));
    outputs_[i] = output;
    noteCall(i);
    finished(i, output);
  }

  // Takes outputs in the order they finish, one for each thread started. Nothing else fills these
  // slots or notes these calls.
  void collectBackground() {
    for (; backgroundCount_ > 0; --backgroundCount_) {
      Finished::Item item = backgroundDone_.pop();
      outputs_[item.index] = item.output;
      noteCall(item.index);
      finished(item.index, item.output);
    }
    // Joins the threads; each has already pushed its output, so nothing is left to wait for but
    // their end.
    background_.clear();
  }

  const Phase& phase_;
  const std::vector<ToolCall>& calls_;
  const ToolsByName& byName_;
  PermissionGate& gate_;
  SessionMeta& meta_;
  const ToolContext& base_;
  std::vector<std::optional<ToolOutput>>& outputs_;
  bool& interrupted_;
  Finished backgroundDone_;
  std::size_t backgroundCount_ = 0;
  std::vector<std::jthread> background_;  // declared last: joined before the rest goes
};

}  // namespace

// A half-open range. With safe = {true, true, false}, from 0 gives {0, 2} and from 2 gives {2, 2},
// which is empty.
std::pair<std::size_t, std::size_t> parallelBatch(const std::vector<bool>& safe, std::size_t from) {
  std::size_t end = from;
  while (end < safe.size() && safe[end]) ++end;
  return {from, std::max(from, end)};
}

ToolContext callContext(const AgentConfig& agent, const ToolContext& base, const std::string& id,
                        const Authorization::Allowed& allowed) {
  ToolContext ctx = base;
  // With the agent's sandbox off the mode does not matter, not even plan mode. Otherwise plan mode
  // is held to reading, and bypassPermissions drops the sandbox unless the agent is confined.
  if (!agent.sandbox) {
    ctx.sandbox = SandboxPolicy::off;
  } else if (allowed.mode == PermissionMode::plan) {
    ctx.sandbox = SandboxPolicy::readOnly;
  } else if (allowed.mode == PermissionMode::bypassPermissions) {
    ctx.sandbox = agent.confined ? SandboxPolicy::workspaceWrite : SandboxPolicy::off;
  } else {
    ctx.sandbox = SandboxPolicy::workspaceWrite;
  }
  ctx.toolUseID = id;
  ctx.writeTarget = allowed.writeTarget;
  ctx.readOnlyCall = allowed.readOnly;
  // Matches the approval that ask() stored under this call's id. It wins over the mode, and a call
  // without one gets past the private-address limit only under bypassPermissions.
  if (agent.privateApprovals && agent.privateApprovals->take(id)) {
    ctx.webFetchPrivate = WebFetchPrivatePolicy::approved;
  } else {
    ctx.webFetchPrivate = allowed.mode == PermissionMode::bypassPermissions ? WebFetchPrivatePolicy::bypass
                                                                            : WebFetchPrivatePolicy::none;
  }
  return ctx;
}

ToolOutput afterPostToolHook(const FireToolHook& hooks, const ToolCall& call, const std::string& hookContext,
                             ToolOutput output, std::stop_token stop) {
  const JSONValue payload = JSONObject{{"tool_name", call.name},
                                       {"tool_input", call.input},
                                       {"tool_response", output.content},
                                       {"is_error", output.isError}};
  const HookOutcome outcome = hooks(ToolHookEvent::postToolUse, call.name, payload, stop);
  // A block replaces the whole output, images included, and drops the context of the pre-tool
  // hooks as well.
  if (outcome.blocked) return ToolOutput::error("hook blocked the result: " + outcome.reason);
  std::vector<std::string> kept;
  for (const std::string* text : {&hookContext, &outcome.context}) {
    if (!text->empty()) kept.push_back(*text);
  }
  if (kept.empty()) return output;
  // Contexts "a" and "b" append "[hook context] a | b" on a new line; if one is empty, the other
  // stands alone without the bar.
  output.content += "\n[hook context] " + kept[0];
  if (kept.size() > 1) output.content += " | " + kept[1];
  return output;
}

std::pair<std::vector<ToolResultBlock>, std::vector<ImageBlock>> results(
    const std::vector<ToolCall>& calls, const std::vector<std::optional<ToolOutput>>& outputs) {
  std::vector<ToolResultBlock> blocks;
  std::vector<ImageBlock> images;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Copes with an output list shorter than the calls. The conditional makes a temporary copy,
    // which the reference keeps alive for this pass of the loop.
    const std::optional<ToolOutput>& out = i < outputs.size() ? outputs[i] : std::nullopt;
    if (!out) {
      blocks.push_back({calls[i].id, std::string(interruptedText), true});
      continue;
    }
    blocks.push_back({calls[i].id, out->content, out->isError});
    // Images of all calls go into one flat list in call order, apart from the blocks and without a
    // call id.
    for (const PreparedImage& image : out->images) images.push_back({image.mediaType, image.data});
  }
  return {std::move(blocks), std::move(images)};
}

// Resets `outputs` and `interrupted` first, so earlier contents are lost, and returns only when
// the background threads have ended.
void runToolCalls(const Phase& phase, const std::vector<ToolCall>& calls, const ToolsByName& byName,
                  PermissionGate& gate, SessionMeta& meta, const ToolContext& base,
                  std::vector<std::optional<ToolOutput>>& outputs, bool& interrupted) {
  Runner(phase, calls, byName, gate, meta, base, outputs, interrupted).run();
}

}  // namespace quv::tool_execution
