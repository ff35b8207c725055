/*
 * Puts a script between the code under test and a real client over an in-memory tracker. Each
 * operation passes enter, which logs the call, runs its hook and may fail it early, then the inner
 * client, then leave, which may put a failure in place of the answer. Script and log share one
 * lock, held neither while a hook runs nor while the inner client is called. Call numbers come
 * from the log, so clearing it restarts the counting.
 */
#include "support/workflow/fake_issue_platform.h"

#include <algorithm>
#include <array>

#include "engine/workflow/gitlab/gitlab_runner.h"

namespace quv::test {
namespace {

// Indexed by the value of Op, so the order here must follow the enum's.
constexpr std::array<std::string_view, 8> kNames = {"read", "latestIID", "create", "update",
                                                    "currentUser", "note", "notes", "mergeRequest"};

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

}  // namespace

std::string_view FakeIssuePlatform::name(Op op) { return kNames[static_cast<std::size_t>(op)]; }

// Members are built in the order the header declares them: glab, gitlab, project, then stop_ and
// inner_. The login and the project are therefore in place before the client is made with the
// project's number; moving the declarations would break this.
FakeIssuePlatform::FakeIssuePlatform()
    : project([this] {
        glab.login(kHost, kUser);
        return gitlab.addProject(kHost, "group/app", {{kUser, {40, 0}}});
      }()),
      inner_(workflow::gitlab::GitLabClient(
          workflow::gitlab::execRunner(glab.environment(), [] { return std::string(); }), std::string(kHost),
          std::to_string(project), std::nullopt, Environment{})) {
  inner_.client.stop = stop_.get_token();
}

void FakeIssuePlatform::fail(Op op, std::size_t call, workflow::PlatformError error, When when) {
  std::lock_guard guard(lock);
  // A second failure for the same operation and call number replaces the first. Raising a failure
  // does not remove it from the script.
  faults_.insert_or_assign({op, call}, Fault{std::move(error), when});
}

void FakeIssuePlatform::before(Op op, std::size_t call, std::function<void(FakeIssuePlatform&)> hook) {
  std::lock_guard guard(lock);
  hooks_.insert_or_assign({op, call}, std::move(hook));
}

void FakeIssuePlatform::answerCreateAs(std::int64_t iid) {
  std::lock_guard guard(lock);
  createAs_ = iid;
}

void FakeIssuePlatform::hideNote(std::int64_t noteID) {
  std::lock_guard guard(lock);
  hidden_.push_back(noteID);
}

void FakeIssuePlatform::alterNote(std::int64_t noteID, std::string body) {
  std::lock_guard guard(lock);
  altered_.insert_or_assign(noteID, std::move(body));
}

void FakeIssuePlatform::clearCalls() {
  std::lock_guard guard(lock);
  // Only the log goes; hooks and failures stay. A failure set for update 1 that was already raised
  // is raised again at the first update after this.
  calls_.clear();
}

std::vector<FakeIssuePlatform::Call> FakeIssuePlatform::calls() const {
  std::lock_guard guard(lock);
  return calls_;
}

std::size_t FakeIssuePlatform::count(Op op) const {
  std::lock_guard guard(lock);
  return static_cast<std::size_t>(std::ranges::count(calls_, op, &Call::op));
}

std::int64_t FakeIssuePlatform::addIssue(const std::string& title, std::optional<std::string> description,
                                         std::vector<std::string> labels, const std::string& author) {
  return gitlab.addIssue(project, title, std::move(description), std::move(labels), author);
}

std::int64_t FakeIssuePlatform::addNote(std::int64_t iid, MemoryNote note) {
  gitlab.addNote(project, iid, std::move(note));
  // Reads the id back from the last of the issue's notes, so the issue must exist and no other
  // note may be added to it in between.
  return gitlab.issue(project, iid)->notes.back().id;
}

std::int64_t FakeIssuePlatform::addMergeRequest(const std::function<void(MemoryMergeRequest&)>& change) {
  const std::int64_t iid = gitlab.addMergeRequest(project, "feature", "main", "Feature", kUser);
  gitlab.changeMergeRequest(project, iid, change);
  return iid;
}

void FakeIssuePlatform::changeIssue(std::int64_t iid, const std::function<void(MemoryIssue&)>& change) {
  gitlab.changeIssue(project, iid, change);
}

void FakeIssuePlatform::deleteIssue(std::int64_t iid) { gitlab.deleteIssue(project, iid); }

std::optional<MemoryIssue> FakeIssuePlatform::issue(std::int64_t iid) const { return gitlab.issue(project, iid); }

std::optional<workflow::PlatformError> FakeIssuePlatform::enter(Op op, std::string args, std::optional<Fault>& after) {
  std::function<void(FakeIssuePlatform&)> hook;
  std::optional<Fault> fault;
  {
    std::lock_guard guard(lock);
    calls_.push_back({op, std::move(args)});
    // The call is logged first and so counts itself: with one earlier update in the log, this one
    // gets the key {update, 2}.
    const std::pair key{op, static_cast<std::size_t>(std::ranges::count(calls_, op, &Call::op))};
    if (auto found = hooks_.find(key); found != hooks_.end()) hook = found->second;
    if (auto found = faults_.find(key); found != faults_.end()) fault = found->second;
  }
  // Runs without the lock, because a hook gets this object and may call methods that take it. The
  // failure was looked up already, so one that the hook scripts for this same call comes too late.
  if (hook) hook(*this);
  if (!fault) return std::nullopt;
  if (fault->when == When::before) return std::move(fault->error);
  // A late failure goes to the caller through `after`, and the empty return lets the call reach
  // GitLab.
  after = std::move(fault);
  return std::nullopt;
}

// The inner call has been made by the time this runs, so a failure here hides the answer but
// undoes nothing: an update that GitLab applied stays applied although the caller gets an error.
template <typename T>
FakeIssuePlatform::Result<T> FakeIssuePlatform::leave(std::optional<Fault> after, Result<T> answer) {
  if (after) return std::unexpected(std::move(after->error));
  return answer;
}

FakeIssuePlatform::Result<workflow::gitlab::Issue> FakeIssuePlatform::read(std::int64_t iid) {
  std::optional<Fault> after;
  if (auto error = enter(Op::read, std::to_string(iid), after)) return std::unexpected(std::move(*error));
  return leave(std::move(after), inner_.read(iid));
}

FakeIssuePlatform::Result<std::int64_t> FakeIssuePlatform::latestIID() {
  std::optional<Fault> after;
  if (auto error = enter(Op::latestIID, "", after)) return std::unexpected(std::move(*error));
  return leave(std::move(after), inner_.latestIID());
}

FakeIssuePlatform::Result<workflow::gitlab::Issue> FakeIssuePlatform::create(const std::string& title,
                                                                         const std::string& body,
                                                                         const std::vector<std::string>& labels) {
  std::optional<Fault> after;
  if (auto error = enter(Op::create, title + "|" + body + "|" + joined(labels), after)) {
    return std::unexpected(std::move(*error));
  }
  auto created = inner_.create(title, body, labels);
  // Locked only after the inner call. Just the number in the answer changes: if GitLab made issue
  // 5 and answerCreateAs was given 99, the caller is told 99 while the tracker still holds 5.
  std::lock_guard guard(lock);
  if (created && createAs_) created->iid = *createAs_;
  return leave(std::move(after), std::move(created));
}

FakeIssuePlatform::Result<workflow::gitlab::Issue> FakeIssuePlatform::update(std::int64_t iid,
                                                                         const workflow::gitlab::Update& update) {
  std::optional<Fault> after;
  // Logs the update as the JSON body the client makes of it, so a test can compare it as text.
  const std::string args = std::to_string(iid) + "|" + workflow::gitlab::GitLabClient::updateBody(update);
  if (auto error = enter(Op::update, args, after)) return std::unexpected(std::move(*error));
  return leave(std::move(after), inner_.update(iid, update));
}

FakeIssuePlatform::Result<std::string> FakeIssuePlatform::currentUser() {
  std::optional<Fault> after;
  if (auto error = enter(Op::currentUser, "", after)) return std::unexpected(std::move(*error));
  return leave(std::move(after), inner_.currentUser());
}

FakeIssuePlatform::Result<std::int64_t> FakeIssuePlatform::note(std::int64_t iid, const std::string& body) {
  std::optional<Fault> after;
  if (auto error = enter(Op::note, std::to_string(iid) + "|" + body, after)) return std::unexpected(std::move(*error));
  return leave(std::move(after), inner_.note(iid, body));
}

FakeIssuePlatform::Result<std::vector<workflow::gitlab::Note>> FakeIssuePlatform::notes(std::int64_t iid) {
  std::optional<Fault> after;
  if (auto error = enter(Op::notes, std::to_string(iid), after)) return std::unexpected(std::move(*error));
  auto answer = inner_.notes(iid);
  if (answer) {
    std::lock_guard guard(lock);
    // Hidden notes go first, so a note both hidden and altered is left out. Only this answer is
    // edited; the tracker keeps its notes as they were.
    std::erase_if(*answer, [&](const workflow::gitlab::Note& n) { return std::ranges::count(hidden_, n.id) > 0; });
    for (auto& n : *answer) {
      if (auto found = altered_.find(n.id); found != altered_.end()) n.body = found->second;
    }
  }
  return leave(std::move(after), std::move(answer));
}

FakeIssuePlatform::Result<workflow::gitlab::MergeRequest> FakeIssuePlatform::mergeRequest(std::int64_t iid) {
  std::optional<Fault> after;
  if (auto error = enter(Op::mergeRequest, std::to_string(iid), after)) return std::unexpected(std::move(*error));
  return leave(std::move(after), inner_.mergeRequest(iid));
}

}  // namespace quv::test
