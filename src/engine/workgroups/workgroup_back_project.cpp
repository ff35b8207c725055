/*
 * Plans and makes the new projects of background members, and keeps member folders out of the
 * parent repository's view. newProject only checks a word and fills in a NewProject, noting in the
 * shared Place when the new group is claimed; makeProject later hands the result to the project
 * flow, and failure shortens the flow's report to one text. excludeFromParent asks git where the
 * repository and its common folder are, and addExcludes writes the missing ignore lines there.
 */
#include "engine/workgroups/workgroup_back_project.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/base/text.h"
#include "engine/proc/process_spawn.h"
#include "engine/workflow/gitlab/gitlab_git.h"
#include "engine/workgroups/back_patterns.h"
#include "engine/workgroups/back_texts.h"
#include "engine/workgroups/workgroup_folder.h"

namespace quv::workgroup_back {

namespace {

using workflow::WorkflowCheckResult;
using workflow::workflow_new_core::Choice;

// The limit of 252 in randomAgentID depends on these 36 characters. If their number changes, that
// limit must become the largest multiple of it not above 256.
constexpr std::string_view kAgentAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::size_t kFailureLines = 6;

// A folder path written so that git's ignore rules match exactly it: "\", "*", "?" and "[" escaped
// everywhere, a leading "!" or "#" and trailing blanks escaped.
std::string escapedEntry(std::string_view entry) {
  std::string out;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const char c = entry[i];
    // Blanks inside the entry stay as they are: "/a [1]/" becomes "/a \[1]/".
    if (c == '\\' || c == '*' || c == '?' || c == '[' || (i == 0 && (c == '!' || c == '#'))) out += '\\';
    out += c;
  }
  // Git drops unescaped blanks at the end of an ignore line, so they are cut off and written
  // again, each behind a backslash.
  std::size_t blanks = 0;
  while (blanks < out.size() && out[out.size() - 1 - blanks] == ' ') ++blanks;
  if (blanks > 0) {
    out.resize(out.size() - blanks);
    for (std::size_t i = 0; i < blanks; ++i) out += "\\ ";
  }
  return out;
}

}  // namespace

// Creates nothing on disk. Calls for one command must share the same Place and come in the order
// in which the projects will be made, because the first project to use a new group is marked as
// the one that creates it.
std::expected<NewProject, Problem> newProject(Place& place, std::string_view cwd, std::string_view role,
                                              std::string_view spec, const std::function<std::string()>& agentID) {
  NewProject project;
  project.role = std::string(role);
  // A "~/" in the word itself wins over the place chosen by the command's options.
  if (spec.substr(0, 2) == "~/") {
    project.name = std::string(spec.substr(2));
    project.place = {NewProject::Where::Kind::personal, ""};
    project.shown = "~/" + project.name;
  } else if (const std::size_t slash = spec.rfind('/'); slash != std::string_view::npos) {
    // Split at the last slash: "a/b/c" gives the group "a/b" and the name "c".
    const std::string group(spec.substr(0, slash));
    project.name = std::string(spec.substr(slash + 1));
    if (!back_patterns::groupPath(group)) return std::unexpected(Problem{back_texts::projectBadGroup(role, group)});
    project.place = {NewProject::Where::Kind::group, group};
    project.shown = group + "/" + project.name;
  } else {
    project.name = std::string(spec);
    // A bare name takes its place from the options: personal first, then an existing group, then a
    // new one.
    if (place.personal) {
      project.place = {NewProject::Where::Kind::personal, ""};
      project.shown = "~/" + project.name;
    } else if (!place.group.empty()) {
      project.place = {NewProject::Where::Kind::group, place.group};
      project.shown = place.group + "/" + project.name;
    } else if (!place.newGroup.empty() && !place.newGroupMade) {
      // Only the first bare name asks for the group to be created. With the new group "team" and
      // the words x and y, x gets the kind newGroup and y the kind group, as "team" should exist
      // by the time y is made.
      place.newGroupMade = true;
      project.place = {NewProject::Where::Kind::newGroup, place.newGroup};
      project.shown = place.newGroup + "/" + project.name + std::string(back_texts::newGroupMark);
    } else if (!place.newGroup.empty()) {
      project.place = {NewProject::Where::Kind::group, place.newGroup};
      project.shown = place.newGroup + "/" + project.name;
    } else {
      return std::unexpected(Problem{back_texts::projectNeedsPlace(role, spec)});
    }
  }
  // Checked for all three forms before the name becomes part of a path. For "~/a/b" the whole
  // "a/b" is tested as the name.
  if (!back_patterns::projectName(project.name)) {
    return std::unexpected(Problem{back_texts::projectBadName(role, project.name)});
  }
  project.dir = (std::filesystem::path(cwd) / project.name).string();
  struct stat st {};
  // lstat does not follow links, so even a symbolic link that points nowhere counts as an existing
  // folder.
  if (::lstat(project.dir.c_str(), &st) == 0) {
    return std::unexpected(Problem{back_texts::projectExists(role, project.dir, project.name)});
  }
  project.host = place.host;
  // An agent given in the options is shared by all projects of the command; otherwise agentID is
  // called once for each.
  project.agent = place.agent.empty() ? agentID() : place.agent;
  return project;
}

std::string randomAgentID() {
  // 252 = 7 × 36: bytes from 252 up would favour the first letters, so they are drawn again.
  std::string out;
  while (out.size() < 4) {
    std::array<std::uint8_t, 8> bytes{};
    ids::randomBytes(bytes);
    for (std::uint8_t byte : bytes) {
      // The size test skips the bytes left over once four characters are drawn. A byte of 37 gives
      // 37 % 36 = 1, the letter B.
      if (byte >= 252 || out.size() == 4) continue;
      out += kAgentAlphabet[byte % kAgentAlphabet.size()];
    }
  }
  return out;
}

// Returns nullopt on success, otherwise the reason. The request goes out as already approved and
// not as a plan, so the user's consent must come before this call.
std::optional<std::string> makeProject(const ProjectFlow& flow, const NewProject& project) {
  if (!flow) return std::string(back_texts::noPack);
  workflow::workflow_new::Request request;
  request.name = project.name;
  request.subdir = true;
  switch (project.place.kind) {
    case NewProject::Where::Kind::group: request.choice = Choice::group(project.place.path); break;
    case NewProject::Where::Kind::newGroup: request.choice = Choice::newGroup(project.place.path); break;
    case NewProject::Where::Kind::personal: request.choice = Choice::personal(); break;
  }
  if (!project.host.empty()) request.host = project.host;
  request.agent = project.agent;
  request.plan = false;
  request.approved = true;
  return failure(flow(request));
}

// Uses the first result that did not pass and has findings, and of those only the first message.
// If that message is empty, or there is no such result, the general failure text is returned.
std::optional<std::string> failure(const workflow::workflow_new::Report& report) {
  if (report.status() == WorkflowCheckResult::Status::passed) return std::nullopt;
  for (const WorkflowCheckResult& result : report.results) {
    if (result.status == WorkflowCheckResult::Status::passed || result.findings.empty()) continue;
    const std::string& message = result.findings.front().message;
    if (message.empty()) break;
    const auto lines = text::splitLines(message, text::LineBreaks::everyLineFeed, text::EmptyPieces::keep);
    // Keeps the end of a long message: of 9 lines, first is 3 and the last six remain.
    const std::size_t first = lines.size() > kFailureLines ? lines.size() - kFailureLines : 0;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
      if (i > first) out += '\n';
      out += lines[i];
    }
    return out;
  }
  return std::string(back_texts::flowFailed);
}

// Returns the entries newly written. If git fails or the root is in no repository, the list is
// empty and no error is raised.
std::vector<std::string> excludeFromParent(std::string_view root, const std::vector<std::string>& dirs,
                                           std::stop_token stop) {
  // The common git folder: in a linked worktree the worktree's own git folder holds an info/exclude that git
  // never reads.
  auto ran = workflow::gitlab::git({"rev-parse", "--show-toplevel", "--git-common-dir"},
                                   std::filesystem::path(root), currentEnvironment(), std::move(stop));
  if (!ran || ran->status != 0) return {};
  const std::string output = text::repairUTF8(ran->out);
  std::vector<std::string> lines;
  for (std::string_view line : text::splitLines(text::trim(output, text::TrimSet::whitespacesAndNewlines),
                                                text::LineBreaks::everyLineFeed, text::EmptyPieces::drop)) {
    lines.emplace_back(text::trim(line, text::TrimSet::spacesAndTabs));
  }
  if (lines.size() < 2) return {};
  std::string gitDir = lines[1];
  // Git may print this folder relative to where it ran: ".git" with the root "/w" becomes
  // "/w/.git".
  if (gitDir.empty() || gitDir.front() != '/') gitDir = std::string(root) + "/" + gitDir;
  return addExcludes(lines[0], gitDir, dirs);
}

std::vector<std::string> addExcludes(std::string_view top, std::string_view gitDir,
                                     const std::vector<std::string>& dirs) {
  const std::string base = workgroup_folder::clean(top);
  // The closing slash keeps "/work" from matching "/workshop/x"; a top of "/" must not get a
  // second one.
  const std::string prefix = base == "/" ? base : base + "/";
  const std::filesystem::path file = std::filesystem::path(gitDir) / "info" / "exclude";
  const std::string old = files::readRegularFile(file).value_or("");
  std::vector<std::string> present;
  // The repaired copy serves only for comparing lines. The new text is built from the bytes as
  // read, so existing lines are kept unchanged.
  const std::string readable = text::repairUTF8(old);
  for (std::string_view line : text::splitLines(readable, text::LineBreaks::everyLineFeed, text::EmptyPieces::keep)) {
    present.emplace_back(text::trim(line, text::TrimSet::spacesAndTabs));
  }
  std::vector<std::string> added;
  for (const std::string& dir : dirs) {
    if (dir.find('\n') != std::string::npos) continue;  // no ignore line can name it
    const std::string folder = workgroup_folder::clean(dir);
    // Skips folders outside the repository and its top folder itself. With the top "/w", "/w/a"
    // gives "/a/", while "/w" and "/x/a" give nothing.
    if (folder.size() <= prefix.size() || folder.compare(0, prefix.size(), prefix) != 0) continue;
    // The leading slash ties the entry to the repository's top, and the trailing one limits it to
    // folders.
    const std::string entry = escapedEntry("/" + folder.substr(prefix.size()) + "/");
    if (std::find(present.begin(), present.end(), entry) != present.end()) continue;
    // Also noted as present, so a folder listed twice in dirs is written once.
    present.push_back(entry);
    added.push_back(entry);
  }
  if (added.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::string text = old;
  // Without this, the header would be joined to an unfinished last line and change that rule.
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += back_texts::excludeHeader;
  for (const std::string& entry : added) text += entry + "\n";
  struct stat st {};
  // An existing file's permission bits are passed on to the write; a new file gets 0644.
  const mode_t mode = ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  // A failed write reports no entries, so the caller does not announce an exclusion that never
  // happened.
  if (!files::writeAtomically(file, text, mode)) return {};
  return added;
}

}  // namespace quv::workgroup_back
