// WorkgroupBackRun: the one holder of background-member state in the app: the waiting plan of each
// orchestrator session and the members started for it. It reaches the world only through its injected
// operations (`Deps`); its own state sits behind one mutex that is never held across a call out, so after
// each call the state is looked up again. Every notice goes to the orchestrator session through `say`.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/workgroups/model/workgroup.h"
#include "engine/workgroups/workgroup_back.h"
#include "engine/workgroups/workgroup_back_records.h"

namespace quv {

class WorkgroupBackRun {
 public:
  struct Plan {
    std::string cwd;
    std::vector<workgroup_back::Member> members;
    std::vector<workgroup_back::NewProject> news;
    std::optional<std::string> addTo;  // none: bind makes a new group
    std::vector<std::string> skipped;
    friend bool operator==(const Plan&, const Plan&) = default;
  };
  struct Started {
    workgroup_back::Member member;
    std::string sessionID;
    friend bool operator==(const Started&, const Started&) = default;
  };
  // A session the dispatch service lists as active.
  struct Active {
    std::string clientKind;
    std::string sessionID;
    std::string agent;
    friend bool operator==(const Active&, const Active&) = default;
  };
  // What a failing operation of `Deps` says.
  struct Failure {
    std::string message;
    const std::string& describe() const { return message; }
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  template <class T>
  using Result = std::expected<T, Failure>;
  using Session = std::string;

  struct Deps {
    std::function<void(const Session&, const std::string& text)> say;
    std::function<std::string(const Session&)> persona;
    std::function<std::optional<std::string>(const Session&)> cwd;
    std::function<bool()> dispatchReady;
    std::function<bool(const std::string& folder)> trust;
    std::function<std::vector<std::string>(const std::string& folder)> models;
    std::function<std::vector<std::string>(const std::string& folder)> runs;
    std::function<std::expected<std::string, workgroup_back::Problem>(const workgroup_back::Member&)> makeMember;
    std::function<Result<std::vector<Active>>(const Session&)> active;
    std::function<Result<std::string>(const Session&, const std::vector<Active>&)> makeGroup;
    std::function<Result<std::vector<Workgroup>>(const Session&)> groups;
    std::function<Result<std::string>(const Session&, const std::string& group, const std::vector<Active>&)> addGroup;
    std::function<Result<void>(const Session&, const std::string& group, const std::string& alias)> removeMember;
    // Empty in a build without the workflow pack: plans then hold no new projects. Absent result: made.
    std::function<std::optional<std::string>(const std::string& folder, const workgroup_back::NewProject&,
                                             std::stop_token)>
        makeProject;
    std::function<void(const Session& member)> endMember;
    std::function<bool()> alive;
    std::optional<std::filesystem::path> membersDir;
    double projectTimeout = 600;
    double registerWait = 90;
    double poll = 1;
    // Empty: a sleep on `clock`.
    std::function<void(double seconds, std::stop_token)> sleep;
    // Empty: workgroup_back::suffix.
    std::function<std::string()> suffix;
    // Empty: workgroup_back::excludeFromParent.
    std::function<std::vector<std::string>(const std::string& root, const std::vector<std::string>& dirs,
                                           std::stop_token)>
        exclude;
    std::shared_ptr<Clock> clock = Clock::systemShared();
  };

  explicit WorkgroupBackRun(Deps deps) : deps_(std::move(deps)) {}

  std::vector<std::string> running(const Session& session) const;
  std::vector<workgroup_back::Kept> kept(const Session& session) const;
  std::vector<Session> orchestrators() const;
  bool hasPlan(const Session& session) const;
  std::optional<Plan> plan(const Session& session) const;
  std::vector<Started> started(const Session& session) const;

  struct Planned {
    bool ok = false;
    bool yes = false;
  };
  Planned plan(const Session& session, std::string_view text);
  void create(const Session& session, std::string_view text, std::stop_token stop = {});
  void add(const Session& session, std::string_view text, std::stop_token stop = {});
  void remove(const Session& session, std::string_view text);
  void cancel(const Session& session);
  void confirm(const Session& session, std::stop_token stop = {});

  void adopt(const Session& session, const std::vector<workgroup_back::Kept>& kept);
  std::vector<Session> rotated(const Session& from, const Session& to);
  std::vector<std::string> rejoin(const Session& session);
  void keep(const Session& session);
  void bind(const Session& session, const std::vector<Started>& added, const std::vector<std::string>& notes,
            const std::optional<std::string>& addTo, std::stop_token stop = {});
  void end(const Session& session);
  int stop(const Session& session);
  void stopAll();

  static std::expected<Workgroup, workgroup_back::Problem> pickGroup(const std::vector<Workgroup>& groups,
                                                                    std::string_view number);
  static std::string text(const Failure& failure) { return failure.describe(); }
  static std::string rejoined(const std::vector<std::string>& roles);
  // The body's answer, or the time-out text when it has not answered within `seconds`, or the stop text when
  // `stop` came first; returns once the body has returned.
  static std::optional<std::string> within(double seconds,
                                           const std::function<std::optional<std::string>(std::stop_token)>& body,
                                           std::stop_token stop = {}, Clock& clock = Clock::system());
  static std::string duration(double seconds);

 private:
  void say(const Session& session, std::string_view text) const;
  void pause(double seconds, std::stop_token stop) const;
  void saveKept(const Session& session);

  const Deps deps_;
  mutable std::mutex lock;
  std::map<Session, Plan> plans_;
  std::map<Session, std::vector<Started>> started_;
};

}  // namespace quv
