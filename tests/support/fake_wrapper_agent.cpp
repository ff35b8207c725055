/*
 * Plays a wrapper agent from a script and hands such agents to the pool through a start function.
 * The pool's calls are logged and then answered from state the test has set; blocking calls sleep
 * on changed_ until a release method or, where they heed one, a stop token wakes them. Both
 * classes guard their state with their own non-recursive mutex. The log entry comes before any
 * wait, so a test can wait for a call to begin, act while it is blocked, and then release it.
 */
#include "support/fake_wrapper_agent.h"

namespace quv::test {

// onKill_ never changes after construction, so kill() can read it without the lock.
FakeWrapperAgent::FakeWrapperAgent(int number, ModelRequest request, std::function<void()> onKill)
    : number(number), request(std::move(request)), onKill_(std::move(onKill)) {}

// Takes the lock itself, so it must not be called with the lock held.
void FakeWrapperAgent::record(std::string call) {
  {
    std::lock_guard guard(lock);
    calls_.push_back(std::move(call));
  }
  changed_.notify_all();
}

std::expected<void, WrapperError> FakeWrapperAgent::sendText(const std::string& text) {
  std::unique_lock guard(lock);
  calls_.push_back("send " + text);
  changed_.notify_all();
  // There is no stop token here, and kill() wakes the wait without ending it. The checks below run
  // after the release, so a kill during the hold makes the send fail. An error from failSends()
  // comes first and stays until it is replaced or cleared.
  changed_.wait(guard, [&] { return !sendsHeld_; });
  if (sendError_) return std::unexpected(*sendError_);
  if (dead_) return std::unexpected(WrapperError{"the CLI is not running"});
  return {};
}

void FakeWrapperAgent::answer(const std::vector<WrapperToolResult>& results) {
  // Results with ids a and b are logged as "answer a b"; the results themselves pile up in
  // answers_ across calls.
  std::string call = "answer";
  for (const auto& result : results) call += " " + result.id;
  std::lock_guard guard(lock);
  calls_.push_back(std::move(call));
  answers_.insert(answers_.end(), results.begin(), results.end());
}

// Each call takes one scripted turn off the queue, even when its stop was already requested. An
// empty queue gives an error instead of blocking.
std::expected<WrapperStep, WrapperError> FakeWrapperAgent::turn(const WrapperEvents& onEvent, std::stop_token stop) {
  std::optional<Turn> next;
  {
    std::lock_guard guard(lock);
    calls_.push_back("turn");
    if (!turns_.empty()) {
      next = std::move(turns_.front());
      turns_.pop_front();
    }
  }
  changed_.notify_all();
  if (stop.stop_requested()) return std::unexpected(WrapperError::cancellation());
  if (!next) return std::unexpected(WrapperError{"fake agent: no scripted turn"});
  // Events are delivered without the lock, so the callback may call back into this agent.
  for (auto& event : next->events) onEvent(std::move(event));
  if (next->stall) {
    std::unique_lock guard(lock);
    // This wait returns the predicate's value, so a turn that is both stopped and released counts
    // as released.
    if (!changed_.wait(guard, stop, [&] { return turnReleased_; })) {
      return std::unexpected(WrapperError::cancellation());
    }
    // A release serves one stalling turn. One given early is remembered, but two early ones count
    // as one.
    turnReleased_ = false;
  }
  return std::move(next->outcome);
}

bool FakeWrapperAgent::setTools(const std::vector<ToolSpec>&) {
  std::lock_guard guard(lock);
  calls_.push_back("setTools");
  return acceptsTools_;
}

// With `fail` the refusal is returned even if a stop was requested. A hanging call checks its stop
// after the wait, so here, unlike in turn(), a stop wins over a release. interruptReleased_ is not
// reset, so later hanging calls no longer wait.
std::expected<void, WrapperError> FakeWrapperAgent::interrupt(std::stop_token stop) {
  record("interrupt");
  std::unique_lock guard(lock);
  switch (interrupts_) {
    case Interrupts::fail:
      return std::unexpected(WrapperError{"fake agent: interrupt refused"});
    case Interrupts::hang:
      changed_.wait(guard, stop, [&] { return interruptReleased_; });
      break;
    case Interrupts::succeed:
      break;
  }
  if (stop.stop_requested()) return std::unexpected(WrapperError::cancellation());
  return {};
}

void FakeWrapperAgent::kill() {
  {
    std::lock_guard guard(lock);
    calls_.push_back("kill");
    ++kills_;
    dead_ = true;
  }
  changed_.notify_all();
  // Called after the lock is dropped, so the hook may query this agent and already finds it dead
  // and the kill counted.
  if (onKill_) onKill_();
}

bool FakeWrapperAgent::isDead() const {
  std::lock_guard guard(lock);
  return dead_;
}

void FakeWrapperAgent::script(Turn turn) {
  std::lock_guard guard(lock);
  turns_.push_back(std::move(turn));
}

// Changes the state alone: no call is logged and no kill is counted.
void FakeWrapperAgent::setDead(bool dead) {
  std::lock_guard guard(lock);
  dead_ = dead;
}

void FakeWrapperAgent::setAcceptsTools(bool accepts) {
  std::lock_guard guard(lock);
  acceptsTools_ = accepts;
}

void FakeWrapperAgent::failSends(std::optional<WrapperError> error) {
  std::lock_guard guard(lock);
  sendError_ = std::move(error);
}

void FakeWrapperAgent::holdSends() {
  std::lock_guard guard(lock);
  sendsHeld_ = true;
}

void FakeWrapperAgent::releaseSends() {
  {
    std::lock_guard guard(lock);
    sendsHeld_ = false;
  }
  changed_.notify_all();
}

void FakeWrapperAgent::releaseTurn() {
  {
    std::lock_guard guard(lock);
    turnReleased_ = true;
  }
  changed_.notify_all();
}

// Affects later calls; an interrupt that is already hanging still needs its release or stop.
void FakeWrapperAgent::setInterrupts(Interrupts how) {
  std::lock_guard guard(lock);
  interrupts_ = how;
}

void FakeWrapperAgent::releaseInterrupt() {
  {
    std::lock_guard guard(lock);
    interruptReleased_ = true;
  }
  changed_.notify_all();
}

bool FakeWrapperAgent::waitForCalls(std::size_t count, Duration limit) const {
  std::unique_lock guard(lock);
  return changed_.wait_for(guard, limit, [&] { return calls_.size() >= count; });
}

int FakeWrapperAgent::kills() const {
  std::lock_guard guard(lock);
  return kills_;
}

std::vector<std::string> FakeWrapperAgent::calls() const {
  std::lock_guard guard(lock);
  return calls_;
}

std::vector<WrapperToolResult> FakeWrapperAgent::answers() const {
  std::lock_guard guard(lock);
  return answers_;
}

WrapperSessions::Start FakeWrapperStarts::start() {
  // The function captures `this`, so this object must outlive every use of it.
  return [this](const ModelRequest& request, std::stop_token stop) { return run(request, std::move(stop)); };
}

std::expected<std::shared_ptr<WrapperAgent>, WrapperError> FakeWrapperStarts::run(const ModelRequest& request,
                                                                                  std::stop_token stop) {
  std::unique_lock guard(lock);
  requests_.push_back(request);
  changed_.notify_all();
  // The kind of wait is chosen once, so ignoreStops() must come before the start it is meant for.
  if (stubborn_) {
    changed_.wait(guard, [&] { return !held_; });
  } else {
    changed_.wait(guard, stop, [&] { return !held_; });
  }
  // Cancelled and failed starts count as returned too. The lock is held until the method ends, so
  // whoever sees the new count also finds the agent in agents_.
  ++returned_;
  changed_.notify_all();
  if (stop.stop_requested() && !stubborn_) return std::unexpected(WrapperError::cancellation());
  if (error_) return std::unexpected(*error_);
  // Only agents that get made take a number: after one failed start, the first agent is still 1.
  // Each agent gets the hook set at this moment, so a later onKill() doesn't reach it.
  auto agent = std::make_shared<FakeWrapperAgent>(static_cast<int>(agents_.size()) + 1, request, onKill_);
  agents_.push_back(agent);
  // Runs under this object's lock, so the callback may script the agent but must not call back
  // into this object.
  if (prepare_) prepare_(*agent);
  return agent;
}

void FakeWrapperStarts::hold() {
  std::lock_guard guard(lock);
  held_ = true;
}

// Stays in effect for later starts until the next hold().
void FakeWrapperStarts::release() {
  {
    std::lock_guard guard(lock);
    held_ = false;
  }
  changed_.notify_all();
}

void FakeWrapperStarts::fail(std::optional<WrapperError> error) {
  std::lock_guard guard(lock);
  error_ = std::move(error);
}

void FakeWrapperStarts::ignoreStops() {
  std::lock_guard guard(lock);
  stubborn_ = true;
}

void FakeWrapperStarts::prepare(std::function<void(FakeWrapperAgent&)> prepare) {
  std::lock_guard guard(lock);
  prepare_ = std::move(prepare);
}

void FakeWrapperStarts::onKill(std::function<void()> hook) {
  std::lock_guard guard(lock);
  onKill_ = std::move(hook);
}

bool FakeWrapperStarts::waitForStarts(std::size_t count, Duration limit) const {
  std::unique_lock guard(lock);
  return changed_.wait_for(guard, limit, [&] { return requests_.size() >= count; });
}

bool FakeWrapperStarts::waitForReturns(std::size_t count, Duration limit) const {
  std::unique_lock guard(lock);
  return changed_.wait_for(guard, limit, [&] { return returned_ >= count; });
}

std::size_t FakeWrapperStarts::started() const {
  std::lock_guard guard(lock);
  return requests_.size();
}

// The list shares ownership, so a test can still inspect an agent after the pool has dropped it.
std::vector<std::shared_ptr<FakeWrapperAgent>> FakeWrapperStarts::agents() const {
  std::lock_guard guard(lock);
  return agents_;
}

std::vector<ModelRequest> FakeWrapperStarts::requests() const {
  std::lock_guard guard(lock);
  return requests_;
}

}  // namespace quv::test
