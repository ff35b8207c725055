/*
 * Gathers what is placed ahead of a conversation: facts about the machine and folder, and the text
 * of instruction files. load() finds the git root, lists candidate paths, filters them and reads
 * the rest; preamble() then prints the environment block followed by one block per loaded file.
 * The git root travels inside Loaded, so the branch is read for the same repository the files came
 * from. Git state is taken from .git and HEAD directly, and a file that cannot be read shortens
 * the result instead of raising an error.
 */
#include "engine/policy/prompts/project_context.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <algorithm>

#include "engine/base/files.h"
#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"

namespace quv::project_context {

namespace {

constexpr std::size_t kMaxGitFileBytes = 1u << 20;

// The root folder already ends in a slash, so "/" and ".git" give "/.git", not "//.git".
std::string join(const std::string& folder, std::string_view name) {
  return folder == "/" ? "/" + std::string(name) : folder + "/" + std::string(name);
}

// The parent of "/a" is "/", and the parent of "/" is "/" again; gitRoot() relies on that fixed
// point to stop climbing.
std::string parentOf(const std::string& folder) {
  auto slash = folder.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return folder.substr(0, slash);
}

// Looks at the entry itself without following a link, so a .git of any kind counts, be it a
// folder, a file or a link.
bool exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> readText(const std::string& path) {
  auto bytes = files::readRegularFile(path, kMaxGitFileBytes);
  if (!bytes) return std::nullopt;
  return text::repairUTF8(*bytes);
}

std::optional<std::string> resolved(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

std::string_view trimmed(std::string_view s) { return text::trim(s, text::TrimSet::whitespacesAndNewlines); }

// The branch of the repository at `root`.
std::string branchAt(const std::string& root) {
  const std::string dotGit = join(root, ".git");
  std::string gitFolder;
  if (isFolder(dotGit)) {
    gitFolder = dotGit;
  } else {
    // In linked worktrees and submodules .git is a text file whose "gitdir:" line names the real
    // folder.
    auto content = readText(dotGit);
    if (!content) return "unknown";
    std::optional<std::string> target;
    std::size_t at = 0;
    while (at <= content->size()) {
      std::size_t end = content->find('\n', at);
      if (end == std::string::npos) end = content->size();
      std::string_view line = std::string_view(*content).substr(at, end - at);
      if (line.starts_with("gitdir:")) {
        target = std::string(trimmed(line.substr(7)));
        break;
      }
      at = end + 1;
    }
    if (!target) return "unknown";
    // A relative target is taken from the folder holding .git, not from the process's working
    // directory.
    gitFolder = target->starts_with("/") ? *target : join(root, *target);
  }
  auto head = readText(join(gitFolder, "HEAD"));
  if (!head) return "unknown";
  std::string_view content = trimmed(*head);
  // The prefix is 16 characters long and only it is removed, so "ref: refs/heads/feature/x" gives
  // "feature/x" with its slash. A ref outside refs/heads/ is shown with its full path by the next
  // line.
  if (content.starts_with("ref: refs/heads/")) return std::string(content.substr(16));
  if (content.starts_with("ref: ")) return std::string(content.substr(5));
  // With no "ref: " HEAD holds a commit id itself, shown by its first seven characters.
  return "none (detached HEAD at " + std::string(text::graphemePrefix(content, 7)) + ")";
}

}  // namespace

std::string standardForm(std::string_view path) { return path_resolution::clean(path); }

// Climbs from the folder itself upwards and returns the nearest one with a .git entry, so a nested
// repository wins over the one around it.
std::optional<std::string> gitRoot(const std::string& folder) {
  std::string at = standardForm(folder);
  for (;;) {
    if (exists(join(at, ".git"))) return at;
    std::string parent = parentOf(at);
    if (parent == at) return std::nullopt;
    at = parent;
  }
}

std::optional<std::string> gitBranch(const std::string& cwd) {
  auto root = gitRoot(cwd);
  if (!root) return std::nullopt;
  return branchAt(*root);
}

std::optional<std::string> skippedNotice(const std::vector<std::string>& skipped) {
  if (skipped.empty()) return std::nullopt;
  std::string out = "instruction files not loaded (a link out of the folder, or a Read deny rule): ";
  for (std::size_t i = 0; i < skipped.size(); ++i) {
    if (i > 0) out += ", ";
    auto slash = skipped[i].rfind('/');
    // Shows the file name alone: "/work/app/AGENTS.md" is listed as "AGENTS.md".
    out += slash == std::string::npos ? skipped[i] : skipped[i].substr(slash + 1);
  }
  return out;
}

std::string platform() {
  // The running kernel does not change under the process: asked once.
  static const std::string text = [] {
    struct utsname name{};
    if (::uname(&name) != 0) return std::string("Linux");
    std::string release = name.release;
    // Major and minor only, as "6.1" of "6.1.0-18-amd64".
    std::size_t firstDot = release.find('.');
    // Finds the first character after the minor number. In "6.1.0-18-amd64" the first dot is at 1
    // and the scan from 2 stops at 3, leaving "6.1". Without a dot, or with nothing after the
    // minor number, the end is npos and the whole release is kept.
    std::size_t end =
        firstDot == std::string::npos ? std::string::npos : release.find_first_not_of("0123456789", firstDot + 1);
    std::string version = release.substr(0, end);
    return "Linux " + version + " " + name.machine;
  }();
  return text;
}

std::string environment(const std::string& cwd, WallTime now, std::string_view platformText) {
  return environment(cwd, now, platformText, gitRoot(cwd));
}

std::string environment(const std::string& cwd, WallTime now, std::string_view platformText,
                        const std::optional<std::string>& root) {
  // The date is the local one, so it follows the time zone of the process.
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  const std::optional<std::string> branch = root ? std::optional<std::string>(branchAt(*root)) : std::nullopt;
  std::string out = "<env>\nworking directory: " + standardForm(cwd) + "\nplatform: " + std::string(platformText) +
                    "\ndate: " + date + "\n";
  out += branch ? "git branch: " + *branch : std::string("git: not a git repository");
  out += "\n</env>";
  return out;
}

// Tells whether a project file may be read. An entry that is not itself a link passes at once; a
// link passes only when it resolves to a regular file below one of the folders. Missing paths and
// dangling links give false.
bool linkInside(const std::string& path, const std::vector<std::string>& folders) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISLNK(st.st_mode)) return true;
  auto target = resolved(path);
  if (!target) return false;
  struct stat targetStat{};
  if (::stat(target->c_str(), &targetStat) != 0 || !S_ISREG(targetStat.st_mode)) return false;
  for (const auto& folder : folders) {
    // The folder is resolved as well, since the target is a real path and would not match a folder
    // that is itself reached through a link.
    auto real = resolved(folder);
    if (!real) continue;
    // The closing slash keeps "/work/app" from matching "/work/app-old/x".
    std::string prefix = *real == "/" ? "/" : *real + "/";
    if (target->starts_with(prefix)) return true;
  }
  return false;
}

Loaded load(const std::optional<std::string>& userFile, const std::string& cwdIn, const SkipTest& skip,
            const TrustCheck& trust) {
  const std::string cwd = standardForm(cwdIn);
  const std::optional<std::string> repository = gitRoot(cwd);
  // Outside a repository the root falls back to the working folder, so its files are listed once
  // and the link test still has a folder to compare with.
  const std::string root = repository.value_or(cwd);
  const bool projectTrusted = !trust || trust(cwd);

  // This order is the order in the preamble: the user's file, then the git root, then the working
  // folder, from the general to the specific.
  std::vector<std::string> candidates;
  std::optional<std::string> user;
  if (userFile) {
    user = standardForm(*userFile);
    candidates.push_back(*user);
  }
  if (projectTrusted) {
    if (root != cwd) {
      for (auto name : fileNames) candidates.push_back(join(root, name));
    }
    for (auto name : fileNames) candidates.push_back(join(cwd, name));
  }

  Loaded out;
  out.gitRoot = repository;
  std::vector<std::string> seen;
  for (const auto& p : candidates) {
    // The same path can come up twice, for instance when the user's file lies in the project; the
    // first mention stands, and it is then treated as the user's file.
    if (std::find(seen.begin(), seen.end(), p) != seen.end()) continue;
    seen.push_back(p);
    struct stat st{};
    // Absent files are normal and pass silently; only files that exist but are refused reach the
    // skipped list.
    if (::stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;  // a dangling link is no entry either
    const bool isUser = user && p == *user;
    // The user's own file may link anywhere, but the skip test applies to it too.
    if ((!isUser && !linkInside(p, {root, cwd})) || (skip && skip(p))) {
      out.skipped.push_back(p);
      continue;
    }
    auto bytes = files::readRegularFile(resolved(p).value_or(p));
    if (!bytes) continue;
    const bool truncated = bytes->size() > maxFileBytes;
    std::string decoded = text::repairUTF8(std::string_view(*bytes).substr(0, maxFileBytes));
    // The byte limit can fall inside a character, which the repair turns into U+FFFD. That mark
    // takes three bytes in UTF-8 and is removed, as the cut produced it and not the file.
    if (truncated && decoded.ends_with("\uFFFD")) decoded.resize(decoded.size() - 3);
    std::string body(trimmed(decoded));
    // A file with only white space is dropped here, which keeps the rule that a loaded text is
    // never empty.
    if (body.empty()) continue;
    out.files.push_back(InstructionFile{p, std::move(body), truncated});
  }
  return out;
}

std::vector<InstructionFile> instructionFiles(const std::optional<std::string>& userFile, const std::string& cwd,
                                              const SkipTest& skip, const TrustCheck& trust) {
  return load(userFile, cwd, skip, trust).files;
}

std::string preamble(const std::optional<std::string>& userFile, const std::string& cwd, WallTime now,
                     std::string_view platformText, const SkipTest& skip, const TrustCheck& trust) {
  return preamble(load(userFile, cwd, skip, trust), cwd, now, platformText);
}

std::string preamble(const Loaded& loaded, const std::string& cwd, WallTime now, std::string_view platformText) {
  std::string out = environment(cwd, now, platformText, loaded.gitRoot);
  for (const auto& file : loaded.files) {
    out += "\n\n<instructions file=\"" + file.path + "\">\n" + file.text + "\n";
    // The note tells the reader that the text goes on; 32768 / 1024 prints as 32 KiB.
    if (file.truncated) out += "[truncated at " + std::to_string(maxFileBytes / 1024) + " KiB]\n";
    out += "</instructions>";
  }
  return out;
}

}  // namespace quv::project_context
