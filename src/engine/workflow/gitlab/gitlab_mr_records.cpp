/*
 * Turns GitLab's JSON for pipelines, merge requests and jobs into plain records. Each decode hands
 * a lambda to reading::record, which checks that the value is an object, lets the lambda copy the
 * members, and drops the finished record if JVFields noted a failure on the way. The lambdas
 * therefore read straight through without checking each member. A merge request decodes its head
 * pipeline with the pipeline's own decode.
 */
#include "engine/workflow/gitlab/gitlab_mr_records.h"

#include "engine/workflow/gitlab/gitlab_record_reading.h"

namespace quv::workflow::gitlab {

using reading::flag;
using reading::text;

std::optional<GitLabPipeline> GitLabPipeline::decode(const JV& value) {
  return reading::record<GitLabPipeline>(value, [](JVFields& fields) {
    GitLabPipeline pipeline;
    pipeline.id = fields.integer("id");
    pipeline.status = text(fields, "status");
    pipeline.ref = text(fields, "ref");
    pipeline.sha = text(fields, "sha");
    return pipeline;
  });
}

std::optional<GitLabMRDetail> GitLabMRDetail::decode(const JV& value) {
  return reading::record<GitLabMRDetail>(value, [&value](JVFields& fields) {
    GitLabMRDetail detail;
    detail.iid = fields.integer("iid");
    detail.title = text(fields, "title");
    detail.description = text(fields, "description");
    detail.state = text(fields, "state");
    detail.sourceBranch = text(fields, "source_branch");
    detail.targetBranch = text(fields, "target_branch");
    detail.sha = text(fields, "sha");
    detail.mergeStatus = text(fields, "merge_status");
    detail.detailedMergeStatus = text(fields, "detailed_merge_status");
    detail.hasConflicts = flag(fields, "has_conflicts");
    detail.draft = flag(fields, "draft");
    detail.mergedAt = fields.optionalString("merged_at");
    if (fields.optionalObject("head_pipeline") != nullptr) {
      // The member is taken from the raw value again because decode wants a JV; value.object()
      // cannot be null here, as record has already checked it.
      detail.headPipeline = GitLabPipeline::decode(*(*value.object())["head_pipeline"]);
      // Without this, a head pipeline that does not decode would look the same as a merge request
      // that has none; failing the fields drops the whole merge request.
      if (!detail.headPipeline) fields.failNested("head_pipeline", "not a pipeline");
    }
    detail.mergeWhenPipelineSucceeds = flag(fields, "merge_when_pipeline_succeeds");
    return detail;
  });
}

std::optional<GitLabJob> GitLabJob::decode(const JV& value) {
  return reading::record<GitLabJob>(value, [](JVFields& fields) {
    GitLabJob job;
    // Unlike a pipeline's id, a missing one gives 0 and the job is still kept.
    job.id = fields.optionalInteger("id").value_or(0);
    job.name = text(fields, "name");
    job.stage = text(fields, "stage");
    job.status = text(fields, "status");
    job.duration = fields.optionalNumber("duration").value_or(0);
    job.allowFailure = flag(fields, "allow_failure");
    job.failureReason = text(fields, "failure_reason");
    return job;
  });
}

}  // namespace quv::workflow::gitlab
