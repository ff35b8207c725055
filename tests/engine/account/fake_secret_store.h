// A counting in-memory SecretStore for the wrapper tests: values in a map, every call counted per name,
// names set to fail, and gates that hold a call of one name until the test opens them.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "engine/account/keychain_status.h"
#include "engine/account/secret_store.h"

namespace quv::test {

// A one-way door: calls wait at it until it is opened. `arrived` tells when someone is waiting.
class Gate {
 public:
  void pass() {
    std::unique_lock guard(lock_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(guard, [&] { return open_; });
  }
  void open() {
    std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
  }
  void waitForArrival(int count = 1) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return arrived_ >= count; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

class FakeSecretStore final : public SecretStore {
 public:
  enum Op { readOp, writeOp, removeOp };
  struct Hooks {
    Gate* before = nullptr;  // held before the call does anything
    Gate* after = nullptr;   // held after a read has taken its value, before it returns
  };

  SecretResult<std::optional<std::string>> read(std::string_view name) override {
    const Hooks hooks = enter(readOp, name);
    std::optional<std::string> value;
    bool fails = false;
    {
      std::lock_guard guard(lock);
      fails = failing_.contains({readOp, std::string(name)});
      if (auto it = values_.find(std::string(name)); it != values_.end()) value = it->second;
    }
    if (hooks.after) hooks.after->pass();
    if (fails) return std::unexpected(SecretStoreError::keychain(keychain_status::locked));
    return value;
  }

  SecretResult<void> write(std::string_view name, std::string_view bytes) override {
    enter(writeOp, name);
    std::lock_guard guard(lock);
    if (failing_.contains({writeOp, std::string(name)})) {
      return std::unexpected(SecretStoreError::keychain(keychain_status::locked));
    }
    values_[std::string(name)] = std::string(bytes);
    return {};
  }

  SecretResult<void> remove(std::string_view name) override {
    enter(removeOp, name);
    std::lock_guard guard(lock);
    if (failing_.contains({removeOp, std::string(name)})) {
      return std::unexpected(SecretStoreError::keychain(keychain_status::locked));
    }
    values_.erase(std::string(name));
    return {};
  }

  void put(const std::string& name, const std::string& value) {
    std::lock_guard guard(lock);
    values_[name] = value;
  }
  std::optional<std::string> peek(const std::string& name) const {
    std::lock_guard guard(lock);
    auto it = values_.find(name);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }
  int calls(Op op, const std::string& name) const {
    std::lock_guard guard(lock);
    auto it = calls_.find({op, name});
    return it == calls_.end() ? 0 : it->second;
  }
  void fail(Op op, const std::string& name, bool fails = true) {
    std::lock_guard guard(lock);
    if (fails) {
      failing_.insert({op, name});
    } else {
      failing_.erase({op, name});
    }
  }
  void hook(Op op, const std::string& name, Hooks hooks) {
    std::lock_guard guard(lock);
    hooks_[{op, name}] = hooks;
  }

 private:
  Hooks enter(Op op, std::string_view name) {
    Hooks hooks;
    {
      std::lock_guard guard(lock);
      ++calls_[{op, std::string(name)}];
      if (auto it = hooks_.find({op, std::string(name)}); it != hooks_.end()) hooks = it->second;
    }
    if (hooks.before) hooks.before->pass();
    return hooks;
  }

  mutable std::mutex lock;
  std::map<std::string, std::string> values_;
  std::map<std::pair<Op, std::string>, int> calls_;
  std::set<std::pair<Op, std::string>> failing_;
  std::map<std::pair<Op, std::string>, Hooks> hooks_;
};

}  // namespace quv::test
