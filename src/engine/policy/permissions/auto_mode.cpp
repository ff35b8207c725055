/*
 * Keeps a bounded record of recent user messages and tool calls, and hands a copy of it to a
 * classifier function to judge each pending call. Allowances are stored under the text from
 * `rememberKey` and hold only while the text from `scope` stays the same and no new user message
 * arrives. One mutex guards the shared state, but it is released while the classifier and the trip
 * callback run, so `decide` has to recheck what may have changed in between.
 */
#include "engine/policy/permissions/auto_mode.h"

#include "engine/policy/permissions/permission_mode.h"
#include "engine/policy/permissions/permission_paths.h"

namespace quv {

void AutoMode::noteUser(std::string text) {
  std::lock_guard g(lock);
  users_.push_back(std::move(text));
  allowed_.clear();
  // Tells a `decide` still waiting for its classifier that its snapshot predates this message, so
  // its allowance is not stored after the clear above.
  ++generation_;
  while (users_.size() > maxUsers) users_.erase(users_.begin());
}

void AutoMode::noteCall(std::string tool, JSONValue input) {
  std::lock_guard g(lock);
  calls_.push_back(auto_classifier::Call{std::move(tool), std::move(input)});
  while (calls_.size() > maxCalls) calls_.erase(calls_.begin());
}

bool AutoMode::tripped() const {
  std::lock_guard g(lock);
  return isOff_;
}

void AutoMode::reset() {
  std::lock_guard g(lock);
  isOff_ = false;
  consecutive_ = 0;
  total_ = 0;
  allowed_.clear();
}

void AutoMode::setOnTrip(std::function<void(const Trip&)> onTrip) {
  std::lock_guard g(lock);
  onTrip_ = std::move(onTrip);
}

std::size_t AutoMode::rememberedCount() const {
  std::lock_guard g(lock);
  return allowed_.size();
}

AutoMode::Verdict AutoMode::decide(const auto_classifier::Call& call, const std::optional<std::string>& rememberKey,
                                   const std::string& scope, const Classify& classify) {
  auto_classifier::Input snapshot;
  std::int64_t generation = 0;
  {
    std::lock_guard g(lock);
    if (isOff_) return Verdict::ask(std::string(offReason));
    if (scope_ != scope) {
      scope_ = scope;
      allowed_.clear();
    }
    snapshot.userMessages = users_;
    snapshot.history = calls_;
    snapshot.action = call;
    generation = generation_;
    if (rememberKey) {
      auto it = allowed_.find(*rememberKey);
      if (it != allowed_.end()) {
        // A remembered allowance also ends a run of blocks; the session total stays.
        consecutive_ = 0;
        return Verdict::allowed(it->second + std::string(earlierSuffix));
      }
    }
  }

  auto decision = classify(snapshot);
  if (!decision) {
    // A failed classification touches neither block counter, so errors cannot trip auto mode.
    return Verdict::ask(std::string(couldNotDecide) + auto_classifier::redact(auto_classifier::describe(decision.error())));
  }

  if (decision->allow) {
    std::lock_guard g(lock);
    consecutive_ = 0;
    // If the scope or the user messages changed during classification, the allowance still answers
    // this call but is not kept for later ones.
    if (rememberKey && scope_ == scope && generation_ == generation) {
      if (allowed_.size() >= maxAllowed) allowed_.clear();
      allowed_[*rememberKey] = decision->reason;
    }
    return Verdict::allowed(decision->reason);
  }

  std::optional<Trip> trip;
  std::function<void(const Trip&)> onTrip;
  {
    std::lock_guard g(lock);
    ++consecutive_;
    ++total_;
    // Calls judged concurrently may still be blocked after the trip; they raise the counters but
    // do not trip again.
    if (!isOff_) {
      if (consecutive_ >= maxConsecutiveBlocks) {
        isOff_ = true;
        trip = Trip{Trip::Kind::inARow, std::to_string(maxConsecutiveBlocks) + " blocks in a row"};
      } else if (total_ >= maxTotalBlocks) {
        isOff_ = true;
        trip = Trip{Trip::Kind::inSession, std::to_string(maxTotalBlocks) + " blocks in this session"};
      }
    }
    // Copied under the lock and called after it, so the callback may use this object without
    // deadlocking on the non-recursive mutex.
    if (trip) onTrip = onTrip_;
  }
  if (trip && onTrip) onTrip(*trip);
  return Verdict::blocked(decision->reason);
}

std::optional<std::string> AutoMode::rememberKey(std::string_view tool, const JSONValue& input,
                                                 const PermissionGate& gate) {
  // Input that is not an object, or is empty, has no path to check and still gets a key.
  if (const JSONObject* object = input.asObject(); object != nullptr && !object->empty()) {
    const std::string workingDir = permission_paths::clean(gate.workingDir);
    for (std::string_view field : {"file_path", "path", "notebook_path", "directory", "cwd"}) {
      const JSONValue* value = input.find(field);
      if (value == nullptr) continue;
      const std::string* path = value->asString();
      if (path == nullptr) return std::nullopt;
      if (path->empty()) continue;
      std::string full;
      if (*path == "~" || path->starts_with("~/")) {
        full = gate.homeDir + path->substr(1);
      } else if (!path->starts_with("/")) {
        full = gate.workingDir + "/" + *path;
      } else {
        full = *path;
      }
      full = permission_paths::clean(full);
      // The added slash keeps "/work2/a" from counting as inside "/work"; for "/" it would give
      // "//", hence the separate case.
      bool inside = workingDir == "/" ? full.starts_with("/")
                                      : (full == workingDir || full.starts_with(workingDir + "/"));
      if (!inside) return std::nullopt;
    }
  }
  std::string key(tool);
  key.push_back('\0');
  key += input.jsonString();
  return key;
}

std::string AutoMode::scope(std::string_view sessionID, const PermissionGate& gate) {
  auto list = [](const std::vector<PermissionRule>& rules) {
    std::string out;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      if (i > 0) out.push_back('\x01');
      out += rules[i].description();
    }
    return out;
  };
  std::string out(sessionID);
  // Changing the mode or any rule changes this text, which makes `decide` drop its remembered
  // allowances.
  for (const std::string& part : {std::string(permission_mode::rawValue(gate.mode)), list(gate.allow),
                                  list(gate.ask), list(gate.deny), list(gate.session)}) {
    out.push_back('\0');
    out += part;
  }
  return out;
}

}  // namespace quv
