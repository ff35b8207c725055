// An IssuePlatform for the issue transactions' tests: the real GitLab client, through the fake glab, over
// the in-memory GitLab (one project "group/app" on gitlab.example.com, glab logged in there as "quv-bot", a
// maintainer), with a script on top: failures of a chosen call of an operation, raised before the call
// reaches GitLab or after GitLab applied it (so that a write may have happened), hooks that change the
// tracker just before a chosen call, a create that answers with another number, and notes left out of or
// altered in the answer of notes. Every call is logged with its arguments, scripted or not.
//
//   FakeIssuePlatform platform;
//   const auto iid = platform.addIssue("Login", body, {"agent::AB12"});
//   platform.fail(FakeIssuePlatform::Op::update, 1, workflow::gitlab::Failure{workflow::gitlab::Code::unreachable},
//                 FakeIssuePlatform::When::after);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "engine/workflow/lifecycle/issue_platform.h"
#include "support/fake_gitlab.h"
#include "support/in_memory_gitlab.h"

namespace quv::test {

class FakeIssuePlatform final : public workflow::IssuePlatform {
 public:
  // The eight operations, in the interface's order.
  enum class Op { read, latestIID, create, update, currentUser, note, notes, mergeRequest };
  // A scripted failure comes before the call reaches GitLab, or after GitLab carried it out.
  enum class When { before, after };

  struct Call {
    Op op;
    std::string args;  // "7", "title|body|a,b", "7|{\"add_labels\":\"x\"}", "7|text", "" for none
    friend bool operator==(const Call&, const Call&) = default;
  };

  static constexpr char kHost[] = "gitlab.example.com";
  static constexpr char kUser[] = "quv-bot";

  FakeIssuePlatform();

  // "read", "latestIID", …
  static std::string_view name(Op op);

  // The `call`-th call (counting from 1) of `op` fails with `error`.
  void fail(Op op, std::size_t call, workflow::PlatformError error, When when = When::before);
  // Runs `hook` just before the `call`-th call of `op` reaches GitLab (and before its scripted failure).
  void before(Op op, std::size_t call, std::function<void(FakeIssuePlatform&)> hook);
  // Every later create answers with this number in place of the one GitLab gave.
  void answerCreateAs(std::int64_t iid);
  // The answers of notes leave this note out, or show it with another body.
  void hideNote(std::int64_t noteID);
  void alterNote(std::int64_t noteID, std::string body);

  // Stops the glab run under way, and every later one, as a stop of the client's caller does.
  void requestStop() { stop_.request_stop(); }
  // Forgets the calls made so far: the calls of a script set from now on are counted from here.
  void clearCalls();
  std::vector<Call> calls() const;
  // How many calls of `op` were made.
  std::size_t count(Op op) const;

  // The tracker itself.
  std::int64_t addIssue(const std::string& title, std::optional<std::string> description,
                        std::vector<std::string> labels = {}, const std::string& author = kUser);
  // A note as given: by another author, edited (updatedAt after createdAt) or a system note; its id.
  std::int64_t addNote(std::int64_t iid, MemoryNote note);
  // A merge request from `source` into main, changed by `change` (state, description, commits); its iid.
  std::int64_t addMergeRequest(const std::function<void(MemoryMergeRequest&)>& change);
  void changeIssue(std::int64_t iid, const std::function<void(MemoryIssue&)>& change);
  void deleteIssue(std::int64_t iid);
  std::optional<MemoryIssue> issue(std::int64_t iid) const;

  Result<workflow::gitlab::Issue> read(std::int64_t iid) override;
  Result<std::int64_t> latestIID() override;
  Result<workflow::gitlab::Issue> create(const std::string& title, const std::string& body,
                               const std::vector<std::string>& labels) override;
  Result<workflow::gitlab::Issue> update(std::int64_t iid, const workflow::gitlab::Update& update) override;
  Result<std::string> currentUser() override;
  Result<std::int64_t> note(std::int64_t iid, const std::string& body) override;
  Result<std::vector<workflow::gitlab::Note>> notes(std::int64_t iid) override;
  Result<workflow::gitlab::MergeRequest> mergeRequest(std::int64_t iid) override;

  FakeGitLab glab;
  InMemoryGitLab gitlab{glab};
  std::int64_t project = 0;

 private:
  struct Fault {
    workflow::PlatformError error;
    When when;
  };
  // Logs the call, runs its hook and its failure before; nothing when the call may go on.
  std::optional<workflow::PlatformError> enter(Op op, std::string args, std::optional<Fault>& after);
  template <typename T>
  Result<T> leave(std::optional<Fault> after, Result<T> answer);

  std::stop_source stop_;
  workflow::GitLabIssuePlatform inner_;
  mutable std::mutex lock;
  std::vector<Call> calls_;
  std::map<std::pair<Op, std::size_t>, Fault> faults_;
  std::map<std::pair<Op, std::size_t>, std::function<void(FakeIssuePlatform&)>> hooks_;
  std::optional<std::int64_t> createAs_;
  std::vector<std::int64_t> hidden_;
  std::map<std::int64_t, std::string> altered_;
};

}  // namespace quv::test
