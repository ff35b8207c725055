// IssuePlatform: everything the guarded issue transactions need of the issue tracker, eight operations, and
// GitLabIssuePlatform, which forwards each to the GitLabClient operation of the same name. Every operation
// blocks the calling thread until the tracker answered and is never retried; an implementation may be
// shared by transactions on different issues running at once.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/gitlab/gitlab_client.h"
#include "engine/workflow/gitlab/gitlab_failure.h"
#include "engine/workflow/gitlab/gitlab_issue_records.h"

namespace quv::workflow {

// What a platform operation fails with: GitLab's own failure, or any other error with its text.
struct PlatformError {
  std::optional<gitlab::Failure> failure;  // nothing for another error
  std::string text;                        // another error's description

  // Implicit: every GitLab failure is a platform error.
  PlatformError(gitlab::Failure gitlabFailure) : failure(std::move(gitlabFailure)) {}  // NOLINT(google-explicit-constructor)
  static PlatformError other(std::string description) {
    PlatformError error;
    error.text = std::move(description);
    return error;
  }
  // The failure's description, or the other error's text.
  std::string describe() const { return failure ? failure->description() : text; }
  friend bool operator==(const PlatformError&, const PlatformError&) = default;

 private:
  PlatformError() = default;
};

class IssuePlatform {
 public:
  template <typename T>
  using Result = std::expected<T, PlatformError>;

  virtual ~IssuePlatform() = default;

  // The issue as it stands now.
  virtual Result<gitlab::Issue> read(std::int64_t iid) = 0;
  // The number of the most recently created issue, 0 when the project has none.
  virtual Result<std::int64_t> latestIID() = 0;
  // A new issue with exactly this title, description and labels, carrying the number it got.
  virtual Result<gitlab::Issue> create(const std::string& title, const std::string& body,
                                       const std::vector<std::string>& labels) = 0;
  // Changes only what the update sets.
  virtual Result<gitlab::Issue> update(std::int64_t iid, const gitlab::Update& update) = 0;
  // The user name of the account the platform acts for.
  virtual Result<std::string> currentUser() = 0;
  // Adds the comment as given; its id (1 or more).
  virtual Result<std::int64_t> note(std::int64_t iid, const std::string& body) = 0;
  // Every comment of the issue, oldest first.
  virtual Result<std::vector<gitlab::Note>> notes(std::int64_t iid) = 0;
  virtual Result<gitlab::MergeRequest> mergeRequest(std::int64_t iid) = 0;

 protected:
  IssuePlatform() = default;
  IssuePlatform(const IssuePlatform&) = default;
  IssuePlatform& operator=(const IssuePlatform&) = default;
};

// The GitLab client as an issue platform; its failures come through unchanged.
class GitLabIssuePlatform final : public IssuePlatform {
 public:
  explicit GitLabIssuePlatform(gitlab::GitLabClient gitlabClient) : client(std::move(gitlabClient)) {}

  Result<gitlab::Issue> read(std::int64_t iid) override;
  Result<std::int64_t> latestIID() override;
  Result<gitlab::Issue> create(const std::string& title, const std::string& body,
                               const std::vector<std::string>& labels) override;
  Result<gitlab::Issue> update(std::int64_t iid, const gitlab::Update& update) override;
  Result<std::string> currentUser() override;
  Result<std::int64_t> note(std::int64_t iid, const std::string& body) override;
  Result<std::vector<gitlab::Note>> notes(std::int64_t iid) override;
  Result<gitlab::MergeRequest> mergeRequest(std::int64_t iid) override;

  gitlab::GitLabClient client;
};

}  // namespace quv::workflow
