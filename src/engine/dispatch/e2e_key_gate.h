// KeyGate: one value loaded once in the background (this device's end-to-end key set), standing in front of
// an MCP server's call filter until it is there. While the value is loading, or after its load failed, a
// "dispatch_send" with content is refused, so no content leaves unsealed; every other call passes unchanged.
// Once the value is ready every call goes through the hook that `open` makes of it.
//
// The load runs on a thread of its own that shares ownership of the gate's state, so a gate may go away while
// a load is still running. Only the load started last may set the state: a start for another owner makes
// every earlier load stale, and a stale result is dropped without calling its `done`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "engine/dispatch/e2e.h"
#include "engine/dispatch/e2e_hooks.h"
#include "engine/mcp/mcp_call_filter.h"

namespace quv {

template <class Value>
class KeyGate {
 public:
  struct Ready {
    Value value;
  };
  struct Failed {
    std::string message;  // the description of the load's error
  };
  struct NotReady {};
  using State = std::variant<Ready, Failed, NotReady>;

  // Called on the load's own thread; gives the value or the description of what failed.
  using Load = std::function<std::expected<Value, std::string>()>;
  // Called on the load's thread after its result became the state.
  using Done = std::function<void()>;
  // The hook that handles the calls once the value is ready.
  using Open = std::function<MCPCallFilter::RunHook(const Value&)>;

  KeyGate() : shared_(std::make_shared<Shared>()) {}
  KeyGate(const KeyGate&) = delete;
  KeyGate& operator=(const KeyGate&) = delete;

  State state() const { return shared_->snapshot(); }
  std::optional<Value> value() const {
    State copy = state();
    if (auto* ready = std::get_if<Ready>(&copy)) return std::move(ready->value);
    return std::nullopt;
  }
  bool isSettled() const { return !std::holds_alternative<NotReady>(state()); }

  // Starts loading for `owner` unless a load for that owner was started last (running, ready or failed
  // alike); gives whether it started one.
  bool start(std::string owner, Load load, Done done = {}) {
    std::int64_t number = 0;
    {
      std::lock_guard guard(shared_->lock);
      if (shared_->started == owner) return false;
      shared_->started = std::move(owner);
      number = ++shared_->generation;
      shared_->current = NotReady{};
    }
    std::thread([shared = shared_, number, load = std::move(load), done = std::move(done)] {
      auto loaded = load();
      State result = loaded ? State(Ready{std::move(*loaded)}) : State(Failed{std::move(loaded.error())});
      bool stored = false;
      {
        std::lock_guard guard(shared->lock);
        if (shared->generation == number) {
          shared->current = std::move(result);
          stored = true;
        }
      }
      if (stored && done) done();
    }).detach();
    return true;
  }

  // A run hook for a call filter; it keeps the gate's state and `open` alive. Each call works on one
  // snapshot of the state, so a call that began before the value was ready is refused even when the value
  // arrives a moment later.
  MCPCallFilter::RunHook filter(Open open) const {
    return [shared = shared_, open = std::move(open)](const std::string& tool, const JSONValue& arguments,
                                                     const MCPCallFilter::Forward& forward,
                                                     const MCPCallScope& scope) -> MCPCallFilter::Result {
      State snapshot = shared->snapshot();
      if (auto* ready = std::get_if<Ready>(&snapshot)) return open(ready->value)(tool, arguments, forward, scope);
      if (tool == "dispatch_send" && dispatch_e2e::hasContent(arguments)) {
        const auto* failed = std::get_if<Failed>(&snapshot);
        const std::string_view detail = failed ? std::string_view(failed->message) : e2e_texts::keyNotReady;
        return std::unexpected(dispatch_e2e::failure(dispatch_e2e::notSent(e2e_texts::noKeyReason(detail))));
      }
      return forward(tool, arguments);
    };
  }

 private:
  struct Shared {
    mutable std::mutex lock;
    State current = NotReady{};
    std::optional<std::string> started;
    std::int64_t generation = 0;

    State snapshot() const {
      std::lock_guard guard(lock);
      return current;
    }
  };

  std::shared_ptr<Shared> shared_;
};

}  // namespace quv
