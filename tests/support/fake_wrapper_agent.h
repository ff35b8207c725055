// A scripted WrapperAgent for the wrapper pool's tests, and a start function that makes them and can be held,
// released or failed. Every call is recorded; kills are counted and call an optional hook (tests read the pool from
// it, so a kill under the pool's lock deadlocks them).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/agentcli/wrapper_agent.h"
#include "engine/agentcli/wrapper_sessions.h"
#include "engine/base/clock.h"

namespace quv::test {

class FakeWrapperAgent final : public WrapperAgent {
 public:
  // A scripted turn: the deltas it streams, then its outcome. A stalling turn waits after its deltas until its stop
  // (giving the cancellation error) or releaseTurn().
  struct Turn {
    std::vector<ProviderEvent> events;
    std::expected<WrapperStep, WrapperError> outcome;
    bool stall = false;
  };
  // How interrupt() answers: at once, with an error, or only on releaseInterrupt() (success) or its stop.
  enum class Interrupts { succeed, fail, hang };

  explicit FakeWrapperAgent(int number = 0, ModelRequest request = {}, std::function<void()> onKill = {});

  std::expected<void, WrapperError> sendText(const std::string& text) override;
  void answer(const std::vector<WrapperToolResult>& results) override;
  std::expected<WrapperStep, WrapperError> turn(const WrapperEvents& onEvent, std::stop_token stop) override;
  bool setTools(const std::vector<ToolSpec>& tools) override;
  std::expected<void, WrapperError> interrupt(std::stop_token stop) override;
  void kill() override;
  bool isDead() const override;

  void script(Turn turn);
  void setDead(bool dead);
  void setAcceptsTools(bool accepts);
  void failSends(std::optional<WrapperError> error);
  // While held, sendText blocks (ignoring everything else) until releaseSends().
  void holdSends();
  void releaseSends();
  void releaseTurn();
  void setInterrupts(Interrupts how);
  void releaseInterrupt();
  // Waits in real time (at most `limit`) until `count` calls were recorded.
  bool waitForCalls(std::size_t count, Duration limit = std::chrono::seconds(10)) const;

  const int number;            // the order in which the start function made it, from 1
  const ModelRequest request;  // the request it was started for
  int kills() const;
  // "send <text>", "answer <id>…", "turn", "setTools", "interrupt", "kill", in order.
  std::vector<std::string> calls() const;
  std::vector<WrapperToolResult> answers() const;

 private:
  void record(std::string call);

  const std::function<void()> onKill_;
  mutable std::mutex lock;
  mutable std::condition_variable_any changed_;
  std::vector<std::string> calls_;
  std::vector<WrapperToolResult> answers_;
  std::deque<Turn> turns_;
  std::optional<WrapperError> sendError_;
  bool sendsHeld_ = false;
  bool turnReleased_ = false;
  bool interruptReleased_ = false;
  Interrupts interrupts_ = Interrupts::succeed;
  bool dead_ = false;
  bool acceptsTools_ = true;
  int kills_ = 0;
};

// A start function for the pool that makes FakeWrapperAgents. Held, a start waits until release() (or its stop);
// failing, it returns the error instead of an agent.
class FakeWrapperStarts {
 public:
  WrapperSessions::Start start();

  void hold();
  void release();
  void fail(std::optional<WrapperError> error);
  // A stubborn start ignores its stop: a held one makes its agent only on release(), whatever happened meanwhile.
  void ignoreStops();
  // Runs on every agent made, before the start returns it (tests script its turns here).
  void prepare(std::function<void(FakeWrapperAgent&)> prepare);
  // Runs in every agent's kill().
  void onKill(std::function<void()> hook);

  // Waits in real time (at most `limit`) until `count` starts have begun / returned.
  bool waitForStarts(std::size_t count, Duration limit = std::chrono::seconds(10)) const;
  bool waitForReturns(std::size_t count, Duration limit = std::chrono::seconds(10)) const;
  std::size_t started() const;
  std::vector<std::shared_ptr<FakeWrapperAgent>> agents() const;  // those made so far, in order
  std::vector<ModelRequest> requests() const;                     // of every start, in order

 private:
  std::expected<std::shared_ptr<WrapperAgent>, WrapperError> run(const ModelRequest& request, std::stop_token stop);

  mutable std::mutex lock;
  mutable std::condition_variable_any changed_;
  bool held_ = false;
  bool stubborn_ = false;
  std::function<void(FakeWrapperAgent&)> prepare_;
  std::optional<WrapperError> error_;
  std::function<void()> onKill_;
  std::vector<ModelRequest> requests_;
  std::vector<std::shared_ptr<FakeWrapperAgent>> agents_;
  std::size_t returned_ = 0;
};

}  // namespace quv::test
