/*
 * Turns the text typed for a group's background members into a checked plan. splitFlags takes out
 * the options and leaves the member words in rest; parseMembers knows no options, so it needs text
 * without them. dropMissing may filter the words beforehand, leaving out members whose folder
 * can't be used and keeping malformed words for parseMembers to report. planText then shows
 * members, new projects and left-out entries for confirmation. Folders are compared in the form
 * workgroup_folder::clean gives them, so each path has to go through it before a comparison.
 */
#include "engine/workgroups/workgroup_back.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "engine/base/ids.h"
#include "engine/base/joined.h"
#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/policy/prompts/persona.h"
#include "engine/workgroups/back_patterns.h"
#include "engine/workgroups/back_texts.h"
#include "engine/workgroups/workgroup_back_project.h"
#include "engine/workgroups/workgroup_folder.h"

namespace quv::workgroup_back {

namespace {

// substr stops at the end of the text, so a text shorter than the head simply compares unequal.
bool startsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

std::string stripSlashes(std::string_view value) {
  while (!value.empty() && value.front() == '/') value.remove_prefix(1);
  while (!value.empty() && value.back() == '/') value.remove_suffix(1);
  return std::string(value);
}

bool isFolder(const std::string& path) {
  // With an error code the call doesn't throw: a path that can't be examined counts as no folder.
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool isProject(const std::string& path) {
  std::error_code error;
  const auto record = std::filesystem::path(path) / recordPath;
  // The record must exist and be something other than a directory; a folder of that name doesn't
  // make a project.
  return std::filesystem::exists(record, error) && !std::filesystem::is_directory(record, error);
}

// The folder text of a member spec: all before the last "@", or the whole spec.
std::string_view folderText(std::string_view spec) {
  // parseMembers splits at the last "@" too, and the two must agree, or dropMissing would judge
  // another folder than the one used later.
  const std::size_t at = spec.rfind('@');
  return at == std::string_view::npos ? spec : spec.substr(0, at);
}

// Collects the projects below a folder as relative paths. candidates starts at depth 1, so "a" and
// "a/b" can be found but "a/b/c" can't.
void visit(const std::string& folder, int depth, const std::string& prefix, std::vector<std::string>& found) {
  if (depth > 2) return;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  // A folder that can't be opened adds nothing and doesn't end the search elsewhere.
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.' || name == "node_modules") continue;
    const std::string path = entry.path().string();
    if (!isFolder(path)) continue;
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    if (isProject(path)) {
      // A project is not searched further, so projects nested inside it aren't listed.
      found.push_back(relative);
    } else {
      visit(path, depth + 1, relative, found);
    }
  }
}

}  // namespace

std::string joined(const std::vector<std::string>& pieces, std::string_view between) {
  return text::joined(pieces, between);
}

// Splits at white space only. Quotes have no meaning here, so a folder name with a space becomes
// two words.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  for (std::size_t at = 0; at < text.size();) {
    const auto scalar = text::scalarAt(text, at);
    if (text::isWhiteSpace(scalar.scalar)) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // gathered.
      current.clear();
    } else {
      current.append(text.substr(at, scalar.length));
    }
    at += scalar.length;
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::string resolve(std::string_view cwd, std::string_view folder) {
  const std::string base = workgroup_folder::clean(cwd);
  // An absolute folder ignores cwd: under "/work", "app" is resolved from "/work/app", while
  // "/srv/app" is taken by itself.
  if (startsWith(folder, "/")) return workgroup_folder::clean(folder);
  return workgroup_folder::clean(base + "/" + std::string(folder));
}

std::expected<Flags, Problem> splitFlags(std::string_view text) {
  Flags flags;
  std::vector<std::string> members;
  const std::vector<std::string> all = words(text);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& word = all[i];
    if (!startsWith(word, "--")) {
      members.push_back(word);
      continue;
    }
    const std::size_t equals = word.find('=');
    // Without "=" the position is npos and substr gives the whole word, so "--group=x" and
    // "--group x" yield the same name.
    const std::string name = word.substr(0, equals);
    if (name == "--sh") return std::unexpected(Problem{std::string(back_texts::noSh)});
    if (name == "--yes") {
      flags.yes = true;
      continue;
    }
    if (name == "--personal") {
      flags.place.personal = true;
      continue;
    }
    if (name == "--host" || name == "--group" || name == "--new-group" || name == "--session-agent") {
      std::string value;
      if (equals != std::string::npos) {
        // Only the first "=" separates, so a value may contain more of them.
        value = word.substr(equals + 1);
      } else if (i + 1 < all.size()) {
        // Moving the index on also keeps the loop from reading the value as a member word.
        value = all[++i];
      } else {
        return std::unexpected(Problem{name + std::string(back_texts::needsValue)});
      }
      // A repeated option overwrites the earlier value, so the last one counts.
      if (name == "--host") flags.place.host = value;
      if (name == "--group") flags.place.group = stripSlashes(value);
      if (name == "--new-group") flags.place.newGroup = stripSlashes(value);
      if (name == "--session-agent") flags.place.agent = value;
      continue;
    }
    return std::unexpected(Problem{back_texts::unknownOption(word)});
  }
  // Counted after the loop, so the order of the options doesn't matter. Having none of the three
  // is accepted here.
  const int placements = (flags.place.personal ? 1 : 0) + (flags.place.group.empty() ? 0 : 1) +
                         (flags.place.newGroup.empty() ? 0 : 1);
  if (placements >= 2) return std::unexpected(Problem{std::string(back_texts::onePlacement)});
  for (const std::string* path : {&flags.place.group, &flags.place.newGroup}) {
    if (!path->empty() && !back_patterns::groupPath(*path)) {
      return std::unexpected(Problem{back_texts::notGroupPath(*path)});
    }
  }
  if (!flags.place.agent.empty() && !back_patterns::agentID(flags.place.agent)) {
    return std::unexpected(Problem{back_texts::badAgent(flags.place.agent)});
  }
  // Rejoined with single spaces, whatever spacing was typed; words splits it again in the same
  // way.
  flags.rest = joined(members, " ");
  return flags;
}

// Returns nothing when the folder is usable, otherwise the text of the problem. Callers put the
// role in front of it.
std::optional<std::string> checkDir(std::string_view path) {
  const std::string folder(path);
  if (isFolder(folder)) {
    if (isProject(folder)) return std::nullopt;
    return back_texts::notProject(folder);
  }
  return back_texts::notFolder(folder);
}

std::pair<std::string, std::vector<std::string>> dropMissing(std::string_view cwd, std::string_view text) {
  const std::string base = workgroup_folder::clean(cwd);
  std::vector<std::string> kept;
  std::vector<std::string> skipped;
  for (std::string& word : words(text)) {
    const std::size_t equals = word.find('=');
    // These words are kept unjudged: malformed ones get their error from parseMembers, a "new:"
    // folder isn't expected to exist yet, and options aren't members. The shape tests come first,
    // because substr(equals + 1) needs a real position.
    const bool judgeLater = equals == std::string::npos || equals == 0 || equals + 1 == word.size() ||
                            startsWith(std::string_view(word).substr(equals + 1), "new:") || startsWith(word, "--");
    if (!judgeLater) {
      const std::string_view folder = folderText(std::string_view(word).substr(equals + 1));
      // A spec such as "@fast" has no folder; it stays so that parseMembers can refuse it.
      if (!folder.empty()) {
        const std::string dir = resolve(base, folder);
        // The orchestrator's own folder isn't skipped quietly: it stays, and parseMembers refuses
        // it with its own error.
        if (dir != base) {
          if (auto problem = checkDir(dir)) {
            skipped.push_back(word.substr(0, equals) + ": " + *problem);
            continue;
          }
        }
      }
    }
    kept.push_back(std::move(word));
  }
  return {joined(kept, " "), std::move(skipped)};
}

// Reads words of the form role=folder or role=folder@model: "tester=app@fast" gives role tester,
// folder app and model fast. The first bad word ends the reading with its problem, and no partial
// list is returned.
std::expected<Parsed, Problem> parseMembers(std::string_view cwd, std::string_view text, std::string_view suffix,
                                            const std::vector<std::string>& models, std::optional<Place> place) {
  const std::string base = workgroup_folder::clean(cwd);
  const std::vector<std::string> all = words(text);
  if (all.empty()) return std::unexpected(Problem{std::string(back_texts::usage)});
  Parsed parsed;
  std::vector<std::string> used;
  // Covers new and existing folders alike, so two members can't share one folder whichever way
  // each was given.
  auto isUsed = [&](const std::string& dir) { return std::find(used.begin(), used.end(), dir) != used.end(); };
  for (const std::string& word : all) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == word.size()) {
      return std::unexpected(Problem{back_texts::notRoleSpec(word)});
    }
    const std::string role = word.substr(0, equals);
    const std::string spec = word.substr(equals + 1);
    std::string model;
    std::string folder = spec;
    if (const std::size_t at = spec.rfind('@'); at != std::string::npos) {
      folder = spec.substr(0, at);
      model = spec.substr(at + 1);
      // An "@" needs text on both sides. Without any "@" the model stays empty, which planText
      // shows as the default model.
      if (folder.empty() || model.empty()) return std::unexpected(Problem{back_texts::notRoleSpecModel(word)});
      if (std::find(models.begin(), models.end(), model) == models.end()) {
        return std::unexpected(Problem{back_texts::unknownModel(role, model)});
      }
    }
    if (!persona::get(role)) return std::unexpected(Problem{back_texts::unknownPersona(role, persona::names())});
    std::string dir;
    if (startsWith(folder, "new:")) {
      // New projects can be made only when the caller passes a place.
      if (!place) return std::unexpected(Problem{back_texts::newNeedsPack(role)});
      // Skips the four characters of "new:". The folder is known only from the result, which is
      // why the test for a repeated folder comes after this call.
      auto project = newProject(*place, base, role, std::string_view(folder).substr(4), randomAgentID);
      if (!project) return std::unexpected(project.error());
      dir = project->dir;
      if (isUsed(dir)) return std::unexpected(Problem{back_texts::folderTwice(role, dir)});
      parsed.news.push_back(std::move(*project));
    } else {
      dir = resolve(base, folder);
      // A member can't work in the folder of the orchestrator itself; this is tested before the
      // folder's contents.
      if (dir == base) return std::unexpected(Problem{back_texts::orchestratorFolder(role)});
      if (isUsed(dir)) return std::unexpected(Problem{back_texts::folderTwice(role, dir)});
      if (auto problem = checkDir(dir)) return std::unexpected(Problem{role + ": " + *problem});
    }
    used.push_back(dir);
    parsed.members.push_back({role, dir, newName(role, suffix).value_or(""), model});
  }
  return parsed;
}

// "tester" with suffix "3fa1" becomes "tester-3fa1"; a role of only spaces and tabs gives nothing.
std::optional<std::string> newName(std::string_view role, std::string_view suffix) {
  const std::string_view trimmed = text::trim(role, text::TrimSet::spacesAndTabs);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed) + "-" + std::string(suffix);
}

std::string suffix() {
  // Two random bytes make four hex digits, so there are 65536 possible suffixes.
  std::array<std::uint8_t, 2> bytes{};
  ids::randomBytes(bytes);
  return ids::hexLower(bytes);
}

std::vector<std::string> candidates(std::string_view cwd) {
  std::vector<std::string> found;
  visit(workgroup_folder::clean(cwd), 1, "", found);
  // The order in which a directory is listed is unspecified; sorting keeps the shown list stable.
  std::sort(found.begin(), found.end());
  return found;
}

std::string candidatesText(std::string_view cwd) {
  const auto found = candidates(cwd);
  if (found.empty()) return back_texts::candidatesNone();
  return back_texts::candidatesFound(joined(found, " · "));
}

std::string leftOutText(const std::vector<std::string>& skipped) {
  return std::string(back_texts::leftOut) + joined(skipped, "; ");
}

std::string planText(std::string_view orchestrator, std::string_view cwd, const std::vector<Member>& members,
                     const std::vector<NewProject>& news, const std::vector<std::string>& skipped) {
  std::size_t width = 0;
  // Counted in graphemes, so a Korean syllable counts as one and not as its three bytes. The extra
  // one leaves a space after the longest role.
  for (const Member& member : members) width = std::max(width, text::graphemeCount(member.role) + 1);
  // The column is at least 12 wide: a longest role of 6 gives 7 and is raised to 12, while one of
  // 14 gives 15 and stays.
  if (width < 13) width = 12;
  auto padded = [width](std::string_view role) {
    std::string out(role);
    for (std::size_t n = text::graphemeCount(role); n < width; ++n) out += ' ';
    return out;
  };
  std::string base = workgroup_folder::clean(cwd);
  // The closing slash makes the prefix test below stop at a folder boundary: with "/work/",
  // "/workshop/app" isn't taken for a folder inside "/work". The root already ends in one.
  if (base.empty() || base.back() != '/') base += '/';

  std::string out(back_texts::planHead);
  out += orchestrator;
  out += back_texts::planHeadEnd;
  for (const Member& member : members) {
    // Folders below cwd are shown relative to it, so "/work/app" appears as "app"; others keep
    // their full path.
    const std::string_view shown =
        startsWith(member.dir, base) ? std::string_view(member.dir).substr(base.size()) : std::string_view(member.dir);
    out += "  " + padded(member.role) + " ";
    out += shown;
    out += "  (모델 ";
    out += member.model.empty() ? back_texts::defaultModel : std::string_view(member.model);
    out += ")\n";
  }
  // The sections for new projects and left-out members appear only when they have entries, so a
  // plain plan shows no empty headings.
  if (!news.empty()) {
    out += back_texts::planNews;
    for (const NewProject& project : news) out += "    " + padded(project.role) + " " + project.shown + " → ./" + project.name + "\n";
  }
  if (!skipped.empty()) out += "  " + leftOutText(skipped) + "\n";
  out += back_texts::planYolo;
  out += back_texts::planEnds;
  out += back_texts::planConfirm;
  return out;
}

}  // namespace quv::workgroup_back
