// The background members of a workgroup: the processes an orchestrator session starts for its group, each in a
// session and folder of its own. Here: what a member is, where its new project goes, and the reading of the
// /workgroup create --back and /workgroup add member words into members and the plan the user confirms.
// Everything only reads the file system.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/protected_files.h"

namespace quv::workgroup_back {

// One background member to start.
struct Member {
  std::string role;   // its persona, also the first part of its alias
  std::string dir;    // its project folder: absolute and normalised
  std::string name;   // its alias in the group: role, "-" and the plan's suffix
  std::string model;  // empty for the default model
  friend bool operator==(const Member&, const Member&) = default;
};

// Where the new projects of one command go, from its options.
struct Place {
  std::string host;
  std::string group;
  std::string newGroup;
  std::string agent;
  bool personal = false;
  bool newGroupMade = false;  // the command's first new project has claimed `newGroup`
  friend bool operator==(const Place&, const Place&) = default;
};

// Why a command or a member start failed; `folderRunning` only when a member session already runs in the folder.
struct Problem {
  std::string text;
  bool folderRunning = false;
  const std::string& describe() const { return text; }
  friend bool operator==(const Problem&, const Problem&) = default;
};

// One project to make before its member starts.
struct NewProject {
  struct Where {
    enum class Kind { group, newGroup, personal };
    Kind kind = Kind::personal;
    std::string path;  // empty for personal
    friend bool operator==(const Where&, const Where&) = default;
  };
  std::string role;
  std::string name;   // the GitLab project name and the name of its folder
  std::string dir;    // the orchestrator folder with `name` appended
  std::string shown;  // how the plan and the notices name it
  Where place;
  std::string host;   // empty for the default host
  std::string agent;  // four upper-case letters or digits
  friend bool operator==(const NewProject&, const NewProject&) = default;
};

inline constexpr std::string_view recordPath = protected_files::workflow::record;

struct Flags {
  Place place;
  bool yes = false;
  std::string rest;  // the member words, joined by single spaces
};
struct Parsed {
  std::vector<Member> members;
  std::vector<NewProject> news;
};
// The pieces with `between` between each two.
std::string joined(const std::vector<std::string>& pieces, std::string_view between);
// The words of a text: the runs between Unicode white space.
std::vector<std::string> words(std::string_view text);
// A folder path made absolute against `cwd` (unless it starts with "/") and normalised lexically.
std::string resolve(std::string_view cwd, std::string_view folder);

std::expected<Flags, Problem> splitFlags(std::string_view text);
// The member words whose folder is no workflow project go to `skipped` ("<role>: <problem>"); the rest stays.
std::pair<std::string, std::vector<std::string>> dropMissing(std::string_view cwd, std::string_view text);
// Members in word order sharing one suffix, and one new project per "new:" word (none without a place).
std::expected<Parsed, Problem> parseMembers(std::string_view cwd, std::string_view text, std::string_view suffix,
                                            const std::vector<std::string>& models, std::optional<Place> place);
std::optional<std::string> checkDir(std::string_view path);
std::optional<std::string> newName(std::string_view role, std::string_view suffix);
// Four lower-case hexadecimal digits of a uniformly random number from 0 to 65535.
std::string suffix();
// The workflow projects at most two levels below `cwd`, relative to it, sorted.
std::vector<std::string> candidates(std::string_view cwd);
std::string candidatesText(std::string_view cwd);
std::string leftOutText(const std::vector<std::string>& skipped);
std::string planText(std::string_view orchestrator, std::string_view cwd, const std::vector<Member>& members,
                     const std::vector<NewProject>& news, const std::vector<std::string>& skipped);

}  // namespace quv::workgroup_back
