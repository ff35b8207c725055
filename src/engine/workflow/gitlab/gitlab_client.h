// GitLabClient: the typed GitLab REST client of the workflow family. It opens no connection itself: every
// request is one run of "glab api" through its runner, the answer decoded into a record. A value: copies share
// one RemoteHostCache, so a folder's remote host is looked up once for all of them. Callable from any thread.
//
//   GitLabClient client(execRunner(currentEnvironment()), std::nullopt, std::nullopt, repository);
//   auto issue = client.read(5);  // "api" [--hostname H] "projects/:id/issues/5"
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_api.h"
#include "engine/workflow/gitlab/gitlab_issue_records.h"
#include "engine/workflow/gitlab/gitlab_output.h"
#include "engine/workflow/gitlab/mr_platform.h"

namespace quv::workflow::gitlab {

// Finds the GitLab host of a folder's git remote; the empty text when there is none.
using RemoteHostLookup = std::function<std::string(const std::optional<std::filesystem::path>&, std::stop_token)>;

// The remembered remote host of a client and its copies; nothing until the first lookup stored one (an empty
// text is remembered like any other).
class RemoteHostCache {
 public:
  std::optional<std::string> get() const;
  void store(std::string host);

 private:
  mutable std::mutex lock;
  std::optional<std::string> value;
};

class GitLabClient : public MRPlatform {
 public:
  using Issue = gitlab::Issue;
  using Note = gitlab::Note;
  using MergeRequest = gitlab::MergeRequest;
  using Project = gitlab::Project;
  using Update = gitlab::Update;

  // GitLab's access levels.
  static constexpr std::int64_t accessReporter = 20;
  static constexpr std::int64_t accessDeveloper = 30;
  static constexpr std::int64_t accessMaintainer = 40;
  static constexpr std::int64_t accessOwner = 50;

  // `environment` gives GITLAB_HOST, read now and never again; the remote lookup is remoteHost over git.
  explicit GitLabClient(Runner run, std::optional<std::string> host = std::nullopt,
                        std::optional<std::string> projectID = std::nullopt,
                        std::optional<std::filesystem::path> directory = std::nullopt,
                        const Environment& environment = currentEnvironment());

  Runner run;
  std::optional<std::string> host;       // the GitLab host of every call; empty counts as none
  std::optional<std::string> projectID;  // put into project paths as it is, without encoding
  std::optional<std::filesystem::path> directory;  // glab's folder, whose remote names the host
  RemoteHostLookup remoteHost;
  std::stop_token stop;  // a stop ends the glab run under way

  // GITLAB_HOST of the environment the client was made with; nothing when it was not set.
  const std::optional<std::string>& userHost() const { return userHost_; }

  // The host to pass to glab: the explicit one; none with a project ID or a non-empty GITLAB_HOST (glab then
  // chooses); else the folder's remote host, looked up once (outside the cache's lock) and remembered.
  std::optional<std::string> callHost() const;
  // "projects/" and the project ID, else glab's placeholder "projects/:id".
  std::string prefix() const;

  // One "glab api" run with the host of callHost(), the client's folder and `body` on standard input.
  template <typename T>
  std::expected<T, Failure> api(const std::vector<std::string>& args,
                                const std::optional<std::string>& body = std::nullopt) const {
    return gitlab::api<T>(run, args, callHost(), body, directory, stop);
  }

  // The freshness token of an issue: "sha256:" and the digest of its description, sorted labels and state.
  static std::string token(const Issue& issue);
  // A flat JSON object of text members, in the given order, duplicates kept, no white space.
  static std::string json(const std::vector<std::pair<std::string, std::string>>& pairs);
  // The body of an update: only the members set, in the order add_labels, description, remove_labels,
  // state_event, title; "{}" when nothing is set.
  static std::string updateBody(const Update& update);

  // Issues and comments.
  std::expected<Issue, Failure> read(std::int64_t iid) const;
  // The number of the newest issue in any state, 0 when there is none.
  std::expected<std::int64_t, Failure> latestIID() const;
  std::expected<Issue, Failure> create(const std::string& title, const std::string& body,
                                       const std::vector<std::string>& labels) const;
  std::expected<Issue, Failure> update(std::int64_t iid, const Update& update) const;
  // Adds a comment and gives its id.
  std::expected<std::int64_t, Failure> note(std::int64_t iid, const std::string& body) const;
  // Every comment of the issue, GitLab's own included, oldest first.
  std::expected<std::vector<Note>, Failure> notes(std::int64_t iid) const;
  std::expected<MergeRequest, Failure> mergeRequest(std::int64_t iid) const;

  // The project and the signed-in user.
  std::expected<Project, Failure> readProject() const;
  std::expected<std::string, Failure> currentUser() const;

  // Merge requests, pipelines, jobs and branches.
  std::expected<std::vector<GitLabMRDetail>, Failure> mergeRequests(const std::string& state) const override;
  std::expected<GitLabMRDetail, Failure> mergeRequestDetail(std::int64_t iid) const override;
  std::expected<GitLabMRDetail, Failure> createMergeRequest(const GitLabNewMR& request) const override;
  std::expected<GitLabMRDetail, Failure> mergeMergeRequest(std::int64_t iid, const std::string& sha) const override;
  std::expected<GitLabMRDetail, Failure> autoMergeMergeRequest(std::int64_t iid,
                                                               const std::string& sha) const override;
  std::expected<std::string, Failure> defaultBranch() const override;
  std::expected<bool, Failure> branchExists(const std::string& name) const override;
  std::expected<std::optional<GitLabPipeline>, Failure> latestPipeline(const std::string& ref) const override;
  std::expected<std::optional<MRHeadRef>, Failure> mergeRequestHeadRef(const std::string& branch) const override;
  std::expected<std::vector<GitLabJob>, Failure> pipelineJobs(std::int64_t pipeline) const override;

 private:
  // Sends a merge body to the merge request and checks that the answer is about it.
  std::expected<GitLabMRDetail, Failure> put(std::int64_t iid, const std::string& body) const;

  std::optional<std::string> userHost_;
  std::shared_ptr<RemoteHostCache> remoteCache_;
};

// A text for a path or a query: only ASCII letters, digits and "-_.~" stay, every other byte is % and two
// upper-case hex digits; text that is no UTF-8 stays as it is.
std::string queryEncoded(std::string_view text);

}  // namespace quv::workflow::gitlab
