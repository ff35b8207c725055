// The merge-request, pipeline and job records of the merge-request tools, and the merge request they ask
// GitLab to create. Read as the issue records are: only the numbers that name a record are required (a job
// needs none), a member of the wrong JSON type fails the record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::gitlab {

struct GitLabPipeline {
  std::int64_t id = 0;
  std::string status;
  std::string ref;
  std::string sha;

  static std::optional<GitLabPipeline> decode(const JV& value);
  friend bool operator==(const GitLabPipeline&, const GitLabPipeline&) = default;
};

// One merge request as GitLab describes it; the texts are GitLab's own values.
struct GitLabMRDetail {
  std::int64_t iid = 0;
  std::string title;
  std::string description;
  std::string state;
  std::string sourceBranch;
  std::string targetBranch;
  std::string sha;  // the head commit of the source branch
  std::string mergeStatus;
  std::string detailedMergeStatus;
  bool hasConflicts = false;
  bool draft = false;
  std::optional<std::string> mergedAt;
  std::optional<GitLabPipeline> headPipeline;
  bool mergeWhenPipelineSucceeds = false;

  static std::optional<GitLabMRDetail> decode(const JV& value);
  friend bool operator==(const GitLabMRDetail&, const GitLabMRDetail&) = default;
};

// A merge request to create.
struct GitLabNewMR {
  std::string source;
  std::string target;
  std::string title;
  std::string description;
};

// One CI job of a pipeline.
struct GitLabJob {
  std::int64_t id = 0;
  std::string name;
  std::string stage;
  std::string status;
  double duration = 0;  // seconds; 0 before it ran
  bool allowFailure = false;
  std::string failureReason;

  static std::optional<GitLabJob> decode(const JV& value);
  friend bool operator==(const GitLabJob&, const GitLabJob&) = default;
};

// The open merge request of a branch and the ref its pipelines run on ("refs/merge-requests/12/head").
struct MRHeadRef {
  std::int64_t iid = 0;
  std::string ref;
  friend bool operator==(const MRHeadRef&, const MRHeadRef&) = default;
};

}  // namespace quv::workflow::gitlab
