/*
 * Turns parsed JSON values into issue, note and merge request records. Each decode hands
 * reading::record a function that fills one record member by member from a JVFields, which also
 * carries any failure, so the functions return their record without checking it themselves.
 */
#include "engine/workflow/gitlab/gitlab_issue_records.h"

#include "engine/workflow/gitlab/gitlab_record_reading.h"

namespace quv::workflow::gitlab {

using reading::text;

// Inside the initializers the bare names are the parameters, which hide the members of the same
// name; the constructor body could not tell them apart without this.
Issue::Issue(std::int64_t iid, std::string title, std::string body, std::string state,
             std::vector<std::string> labels, std::optional<std::string> updatedAt)
    : iid(iid),
      title(std::move(title)),
      description(std::move(body)),
      state(std::move(state)),
      labels(std::move(labels)),
      updatedAt(std::move(updatedAt)) {}

std::optional<Issue> Issue::decode(const JV& value) {
  return reading::record<Issue>(value, [](JVFields& fields) {
    Issue issue;
    issue.iid = fields.integer("iid");
    issue.title = text(fields, "title");
    // Read as an optional, unlike the other texts, so that a null description does not become an
    // empty one.
    issue.description = fields.optionalString("description");
    issue.state = text(fields, "state");
    issue.labels = fields.optionalStrings("labels").value_or(std::vector<std::string>());
    issue.updatedAt = fields.optionalString("updated_at");
    return issue;
  });
}

std::optional<Note> Note::decode(const JV& value) {
  return reading::record<Note>(value, [](JVFields& fields) {
    Note note;
    note.id = fields.integer("id");
    note.body = text(fields, "body");
    note.system = reading::flag(fields, "system");
    // Without an author object the name stays empty and the note is still read.
    if (const JObject* author = fields.optionalObject("author")) {
      JVFields authorFields(*author);
      note.author = text(authorFields, "username");
      // The author has its own JVFields, so its failure must be handed to the outer one: a
      // username of 5 would otherwise go unnoticed and leave a note with an empty author.
      if (authorFields.failure()) fields.failNested("author", *authorFields.failure());
    }
    note.createdAt = text(fields, "created_at");
    note.updatedAt = text(fields, "updated_at");
    return note;
  });
}

std::optional<MergeRequest> MergeRequest::decode(const JV& value) {
  return reading::record<MergeRequest>(value, [](JVFields& fields) {
    MergeRequest request;
    request.iid = fields.integer("iid");
    request.title = text(fields, "title");
    request.description = text(fields, "description");
    request.state = text(fields, "state");
    request.mergeCommitSHA = text(fields, "merge_commit_sha");
    request.squashCommitSHA = text(fields, "squash_commit_sha");
    return request;
  });
}

}  // namespace quv::workflow::gitlab
