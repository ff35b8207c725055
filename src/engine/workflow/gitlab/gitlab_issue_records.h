// The records the issue side reads from GitLab: an issue, one of its comments, the short view of a merge
// request and the project as the signed-in user sees it; and the change set of an issue update. Answers are
// read leniently: only the numbers that name a record are required, an absent or null member takes its
// default, but a member of the wrong JSON type fails the whole record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/workflow/json/jv.h"

namespace quv::workflow::gitlab {

struct Issue {
  std::int64_t iid = 0;
  std::string title;
  std::optional<std::string> description;  // no value is kept apart from the empty text
  std::string state;
  std::vector<std::string> labels;
  std::optional<std::string> updatedAt;  // GitLab's time text, unparsed

  Issue() = default;
  // An issue built in code: `body` becomes the description, which then always has a value.
  Issue(std::int64_t iid, std::string title, std::string body, std::string state, std::vector<std::string> labels,
        std::optional<std::string> updatedAt = std::nullopt);

  // The description, or the empty text.
  std::string body() const { return description.value_or(std::string()); }
  static std::optional<Issue> decode(const JV& value);
  friend bool operator==(const Issue&, const Issue&) = default;
};

// One comment of an issue; GitLab's own notes (label and state changes) have `system` set.
struct Note {
  std::int64_t id = 0;
  std::string body;
  bool system = false;
  std::string author;  // the author's user name, empty when GitLab gave none
  std::string createdAt;
  std::string updatedAt;

  static std::optional<Note> decode(const JV& value);
  friend bool operator==(const Note&, const Note&) = default;
};

// What the issue lifecycle reads of a merge request; a missing description is the empty text here.
struct MergeRequest {
  std::int64_t iid = 0;
  std::string title;
  std::string description;
  std::string state;
  std::string mergeCommitSHA;
  std::string squashCommitSHA;

  static std::optional<MergeRequest> decode(const JV& value);
  friend bool operator==(const MergeRequest&, const MergeRequest&) = default;
};

// The project of a clone: its full path with the namespace, and the signed-in user's effective access
// level there (0 when GitLab reports none).
struct Project {
  std::string path;
  std::int64_t access = 0;
  friend bool operator==(const Project&, const Project&) = default;
};

// The change set of an issue update; each member is sent only when set (the lists when not empty, the
// state event when not empty).
struct Update {
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::vector<std::string> addLabels;
  std::vector<std::string> removeLabels;
  std::string stateEvent;  // "close" closes the issue
};

}  // namespace quv::workflow::gitlab
