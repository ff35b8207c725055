// An in-memory GitLab behind FakeGitLab's routes, answering glab's REST requests in GitLab's wire format:
// hosts with the user glab is logged in as (401 when none), projects with their full path, default branch and
// access levels per user (404 "Project Not Found" for a user without access, 403 below what a write needs), a
// bare git repository per project whose branches are its refs, issues whose numbers are never reused and whose
// titles are stripped of white space at both ends and refused beyond 255 characters, as GitLab does, notes
// with GitLab's own system notes, merge requests whose head is their source branch's head in the repository
// (merging: 405 for a closed or draft one or one whose required pipeline has not succeeded, 406 for conflicts,
// 409 for a "sha" that is not the head; "auto_merge" sets the flag while the head pipeline runs and merges
// when it succeeds), scripted pipelines per ref and their jobs, and the paging and filters of the list requests.
//
//   FakeGitLab glab;
//   InMemoryGitLab gitlab(glab);
//   glab.login("gitlab.example.com", "alice");
//   const auto id = gitlab.addProject("gitlab.example.com", "group/app", {{"alice", {30, 0}}});
//   // git push gitlab.repository(id) feature/login, then ask through glab
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_gitlab.h"
#include "support/temp_dir.h"

namespace quv::test {

// A user's levels in a project: of the project itself and through its group, 0 for none.
struct MemberAccess {
  std::int64_t project = 0;
  std::int64_t group = 0;
};

struct MemoryNote {
  std::int64_t id = 0;
  std::string body;
  bool system = false;
  std::optional<std::string> author;  // nothing: the note's "author" is null
  std::string createdAt;
  std::string updatedAt;
};

struct MemoryIssue {
  std::int64_t id = 0;
  std::int64_t iid = 0;
  std::string title;
  std::optional<std::string> description;
  std::string state = "opened";
  std::vector<std::string> labels;
  std::string author;
  std::string createdAt;
  std::string updatedAt;
  std::vector<MemoryNote> notes;
};

struct MemoryMergeRequest {
  std::int64_t id = 0;
  std::int64_t iid = 0;
  std::string title;
  std::string description;
  std::string state = "opened";
  std::string source;
  std::string target;
  std::string author;
  bool draft = false;
  bool hasConflicts = false;
  bool mergeWhenPipelineSucceeds = false;
  std::optional<std::string> mergedAt;
  std::optional<std::string> mergeCommitSHA;
  std::optional<std::string> squashCommitSHA;
  std::string createdAt;
  std::string updatedAt;
};

struct MemoryJob {
  std::int64_t id = 0;
  std::string name;
  std::string stage = "test";
  std::string status = "success";
  std::optional<double> duration;  // nothing: null, not yet run
  bool allowFailure = false;
  std::optional<std::string> failureReason;
};

struct MemoryPipeline {
  std::int64_t id = 0;
  std::string ref;
  std::string sha;
  std::string status = "running";
  std::vector<MemoryJob> jobs;
};

// A label of the project, or (not a project label) of one of its ancestor groups.
struct MemoryLabel {
  std::string name;
  std::string color = "#6699cc";
  std::string description;
  bool projectLabel = true;
};

// A protected-branch rule; access levels 40 for Maintainers, 30 for Developers.
struct MemoryRule {
  std::string name;
  bool forcePush = false;
  std::int64_t push = 40;
  std::int64_t merge = 40;
};

// A scripted answer for the next `times` requests of the method whose path ends with `pathEnd` and whose body
// holds `bodyHas`, after `delay`; a response status of 0 answers as usual after the delay.
struct RestFault {
  std::string method;
  std::string pathEnd;
  RestResponse response;
  int times = 1;
  std::chrono::milliseconds delay{0};
  std::string bodyHas;
};

// A group and its members' levels; the two creation levels as GitLab names them.
struct MemoryGroup {
  std::int64_t id = 0;
  std::string host;
  std::string fullPath;
  std::map<std::string, std::int64_t> members;
  std::string projectCreationLevel = "maintainer";
  std::string subgroupCreationLevel = "maintainer";
};

// What GET user tells about a user's rights; a namespace id of 0 leaves "namespace_id" out.
struct MemoryUserRights {
  std::int64_t namespaceID = 0;
  bool canCreateGroup = true;
  bool canCreateProject = true;
};

class InMemoryGitLab {
 public:
  // Installs its routes into `glab`, which must outlive it.
  explicit InMemoryGitLab(FakeGitLab& glab);
  // Drops everything under the lock the server's threads wrote it with.
  ~InMemoryGitLab();
  InMemoryGitLab(const InMemoryGitLab&) = delete;
  InMemoryGitLab& operator=(const InMemoryGitLab&) = delete;

  // A private project on the host with an empty bare repository; its id.
  std::int64_t addProject(const std::string& host, const std::string& path,
                          std::map<std::string, MemberAccess> members, std::string defaultBranch = "main");
  // The project's bare repository: push branches there with real git. Repositories lie at their project's
  // path below the host's root ("<root>/group/app.git"), so that a git URL rewrite from "https://HOST/" to
  // "file://<root>/" reaches them; a path that cannot be a folder there gets one of its own.
  std::filesystem::path repository(std::int64_t project) const;
  std::filesystem::path repositoryRoot(const std::string& host) const;
  // The id of the project with that full path on the host.
  std::optional<std::int64_t> projectID(const std::string& host, const std::string& path) const;
  // "private" unless setCreatedVisibility made it another.
  std::string visibility(std::int64_t project) const;
  void setAccess(std::int64_t project, const std::string& user, MemberAccess access);

  // An issue as its author opened it; its iid.
  std::int64_t addIssue(std::int64_t project, const std::string& title, std::optional<std::string> description,
                        std::vector<std::string> labels = {}, const std::string& author = "alice");
  void deleteIssue(std::int64_t project, std::int64_t iid);
  // An out-of-band change of the issue, which marks it updated now.
  void changeIssue(std::int64_t project, std::int64_t iid, const std::function<void(MemoryIssue&)>& change);
  std::optional<MemoryIssue> issue(std::int64_t project, std::int64_t iid) const;
  // `count` user notes "note 1", "note 2"… on the issue.
  void addNotes(std::int64_t project, std::int64_t iid, int count, const std::string& author = "alice");
  void addNote(std::int64_t project, std::int64_t iid, MemoryNote note);

  // A merge request opened directly; its iid.
  std::int64_t addMergeRequest(std::int64_t project, const std::string& source, const std::string& target,
                               const std::string& title, const std::string& author = "alice");
  // Marks the merge request updated now.
  void touchMergeRequest(std::int64_t project, std::int64_t iid);
  // An out-of-band change of the merge request (its state, description, commits), which marks it updated now.
  void changeMergeRequest(std::int64_t project, std::int64_t iid,
                          const std::function<void(MemoryMergeRequest&)>& change);
  std::optional<MemoryMergeRequest> mergeRequest(std::int64_t project, std::int64_t iid) const;
  void setDraft(std::int64_t project, std::int64_t iid, bool draft);
  void setConflicts(std::int64_t project, std::int64_t iid, bool conflicts);
  // The project setting "Pipelines must succeed": a merge now needs a successful head pipeline.
  void setPipelinesMustSucceed(std::int64_t project, bool must);

  // Labels (GET and POST projects/:id/labels) and protected branches (GET, POST, DELETE
  // projects/:id/protected_branches); PUT projects/:id sets the two merge checks.
  void addLabel(std::int64_t project, MemoryLabel label);
  std::vector<MemoryLabel> labels(std::int64_t project) const;
  void addRule(std::int64_t project, MemoryRule rule);
  std::vector<MemoryRule> rules(std::int64_t project) const;
  void setDiscussionsMustResolve(std::int64_t project, bool must);
  bool pipelinesMustSucceed(std::int64_t project) const;
  bool discussionsMustResolve(std::int64_t project) const;
  // Groups (GET groups with min_access_level and paging by path, GET groups/:path, POST groups), the rights
  // of GET user, and what POST projects (in a group's namespace or a user's) makes: a project with a new
  // bare repository and no default branch until the first push, answered with the visibility set here.
  std::int64_t addGroup(MemoryGroup group);
  std::vector<MemoryGroup> groups() const;
  void setUserRights(const std::string& user, MemoryUserRights rights);
  void setCreatedVisibility(std::string visibility);
  // CI/CD variables (GET projects/:id/variables/:key, POST projects/:id/variables, Maintainer and above).
  std::map<std::string, std::string> variables(std::int64_t project) const;
  // Scripted failures, non-JSON answers and delays of single requests, tried in the order added.
  void fault(RestFault fault);
  // The most project requests being answered at once so far.
  int mostInFlight() const;

  // A pipeline of the ref at the sha; its id.
  std::int64_t addPipeline(std::int64_t project, const std::string& ref, const std::string& sha,
                           const std::string& status = "running");
  void addJob(std::int64_t project, std::int64_t pipeline, MemoryJob job);
  // A pipeline moves on; once it succeeds, the open merge requests set to merge on its success whose head it ran
  // on are merged, and when it fails or is canceled they lose that setting, as GitLab does.
  void setPipelineStatus(std::int64_t project, std::int64_t pipeline, const std::string& status);
  void deletePipeline(std::int64_t project, std::int64_t pipeline);
  // Called with every REST request before it is answered, outside the fake's lock (a test pushes a commit or
  // starts a pipeline there).
  void setBeforeAnswer(std::function<void(const RestRequest&)> hook);

  // A server (or proxy) that answers every page request with the first page.
  void setIgnoresPage(bool ignores);

  // How a new issue's description is kept: as sent, with CR LF line ends, or without its last line feed.
  enum class Stored { asSent, crlf, noLastLineFeed };
  void setStoredDescription(Stored stored);
  // A change made to every new issue's title as it is stored.
  void setStoredTitle(std::function<std::string(const std::string&)> change);
  // Issue creations wait, before GitLab sees them, until released; waitForStalled gives whether `count`
  // of them are waiting within the time.
  void stallIssueCreate();
  bool waitForStalled(std::size_t count, std::chrono::milliseconds wait = std::chrono::seconds(10));
  void releaseStalled();

 private:
  struct Project {
    std::int64_t id = 0;
    std::string host;
    std::string path;
    std::string defaultBranch;
    std::map<std::string, MemberAccess> members;
    std::filesystem::path repository;
    std::int64_t lastIssue = 0;
    std::int64_t lastMergeRequest = 0;
    bool pipelinesMustSucceed = false;
    bool discussionsMustResolve = false;
    std::vector<MemoryLabel> labels;
    std::vector<MemoryRule> rules;
    std::vector<MemoryIssue> issues;
    std::vector<MemoryMergeRequest> mergeRequests;
    std::vector<MemoryPipeline> pipelines;
    std::map<std::string, std::string> variables;
    std::string visibility = "private";
    bool madeByPost = false;  // no default branch until something was pushed
  };
  struct Access;
  template <typename F>
  RestResponse withProject(const RestRequest& request, std::int64_t needed, F answer);
  void install(FakeGitLab& glab);
  void installSetup(FakeGitLab& glab);
  void installNewProject(FakeGitLab& glab);
  std::filesystem::path repositoryFolder(const std::string& host, const std::string& path, std::int64_t id) const;
  std::int64_t addProjectLocked(const std::string& host, const std::string& path,
                                std::map<std::string, MemberAccess> members, std::string defaultBranch);
  // The scripted answer of the request, if any; waits out its delay.
  std::optional<RestResponse> scripted(const RestRequest& request);

  std::string now();  // lock held
  Project* project(std::int64_t id);
  const Project* project(std::int64_t id) const;
  MemoryIssue* issueOf(Project& project, std::int64_t iid);
  MemoryMergeRequest* mergeRequestOf(Project& project, std::int64_t iid);
  std::optional<std::string> branchHead(const Project& project, const std::string& branch) const;
  // The newest pipeline on the head of the merge request's source branch, of that branch or of its head ref.
  const MemoryPipeline* headPipeline(const Project& project, const MemoryMergeRequest& request,
                                     const std::optional<std::string>& head) const;
  RestResponse merge(Project& project, MemoryMergeRequest& request, const RestRequest& rest);
  std::string issueJSON(const Project& project, const MemoryIssue& issue) const;
  std::string noteJSON(const Project& project, const MemoryIssue& issue, const MemoryNote& note) const;
  std::string mergeRequestJSON(const Project& project, const MemoryMergeRequest& request, bool detail) const;
  std::string pipelineJSON(const Project& project, const MemoryPipeline& pipeline) const;
  std::string jobJSON(const Project& project, const MemoryPipeline& pipeline, const MemoryJob& job) const;
  std::string projectJSON(const Project& project, const std::string& user) const;

  FakeGitLab& glab_;
  TempDir dir_;
  mutable std::mutex lock;
  std::vector<Project> projects_;
  std::vector<MemoryGroup> groups_;
  std::map<std::string, MemoryUserRights> rights_;
  std::string createdVisibility_ = "private";
  std::int64_t lastID_ = 0;  // ids of issues, notes, merge requests, pipelines and jobs: one counter
  std::int64_t clock_ = 0;   // seconds since the fake's epoch
  bool ignoresPage_ = false;
  std::function<void(const RestRequest&)> beforeAnswer_;
  std::vector<RestFault> faults_;
  int inFlight_ = 0;
  int mostInFlight_ = 0;
  Stored stored_ = Stored::asSent;
  std::function<std::string(const std::string&)> storedTitle_;
  bool stalling_ = false;
  bool closing_ = false;
  std::size_t stalled_ = 0;
  std::condition_variable stallChanged_;
  // Waits while creations stall; false when the fake is going away. Lock held.
  bool passStall(std::unique_lock<std::mutex>& guard);
};

}  // namespace quv::test
