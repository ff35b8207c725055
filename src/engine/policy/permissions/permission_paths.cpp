/*
 * Works out where a path really leads and whether it falls under a path rule, a session folder or
 * a protected class. PathScope turns a path into absolute text, tests that text, then repeats the
 * test on the result of resolveExisting, because a link can make an innocent name lead elsewhere.
 * When a path cannot be resolved, the permitting and "inside" tests answer no, while the refusing
 * and protected tests answer yes. Nothing is cached: answers come from the file system at the time
 * of the call. The one piece of shared state is the HooksPathFinder, which must be set before
 * plantPath can recognise a configured hooks folder.
 */
#include "engine/policy/permissions/permission_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <deque>
#include <span>
#include <unistd.h>

#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"
#include "engine/foundation/protected_files.h"
#include "engine/json/json_members.h"
#include "engine/policy/permissions/glob.h"

namespace quv {
namespace permission_paths {
namespace {

// Entries are compared exactly with names that protectedShape has already lower-cased, so a new
// entry must be written in lower case or it never matches.
constexpr std::array<std::string_view, 4> kProtectedConfigFiles{"config.json", "config.local.json", "settings.json",
                                                                "trusted_folders.json"};
// The files of the app's data folder that decide what the agent may do.
constexpr std::array<std::string_view, 2> kProtectedDataFiles{"settings.json", "trusted_folders.json"};

// The files other tools run code from: protected_files' groups.
bool namedIn(std::span<const std::string_view> names, std::string_view name) {
  // Names are compared through protected_files::sameName rather than ==, so what counts as the
  // same name is decided there and not here.
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view entry) { return protected_files::sameName(entry, name); });
}

// Expects one path piece, not a whole path; plantPath calls it for the pieces below the working
// folder, the last one included.
bool isAutoRunFolder(std::string_view lower) {
  const auto groups = protected_files::runFileGroups();
  return std::any_of(groups.begin(), groups.end(), [&](const auto& group) { return namedIn(group.folders, lower); });
}

// Expects the last piece of a path; unlike the folder test, it is not applied to the pieces in
// between.
bool isAutoRunFile(std::string_view lower) {
  const auto groups = protected_files::runFileGroups();
  return std::any_of(groups.begin(), groups.end(), [&](const auto& group) { return namedIn(group.files, lower); });
}

// A path of the groups ("a/b", "a/b/c") met as pieces one after another from `at` on.
bool isAutoRunPath(const std::vector<std::string>& pieces, std::size_t at) {
  for (const auto& group : protected_files::runFileGroups()) {
    for (std::string_view path : group.paths) {
      // For the group path "a/b" and pieces {x, a, b} with `at` 1, k goes from 1 to 2, both pieces
      // agree and the answer is true. Pieces after the matched ones do not matter, so files below
      // such a path are covered too.
      std::size_t k = at;
      bool same = true;
      for (std::size_t start = 0; same && start <= path.size(); ++k) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        // The bounds test must come first: when the pieces run out before the group path does,
        // this ends the comparison as a mismatch instead of reading past the end.
        same = k < pieces.size() &&
               protected_files::sameName(path.substr(start, slash - start), pieces[k]);
        // After the last piece this becomes size + 1, which ends the loop. For "a/b" start takes
        // the values 0, 2 and 4, and 4 is greater than the size 3.
        start = slash + 1;
      }
      if (same) return true;
    }
  }
  return false;
}

// Compared with the end of the name, so ".json" does not cover "x.jsonc" and both have to be
// listed.
constexpr std::array<std::string_view, 5> kLefthookSuffixes{".yml", ".yaml", ".json", ".jsonc", ".toml"};

template <std::size_t N>
bool inTable(const std::array<std::string_view, N>& table, std::string_view name) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

// substr shortens its count when s is the shorter text, so no length test is needed here.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view s, std::string_view suffix) {
  // The length test guards the subtraction: the sizes are unsigned and would wrap around to a huge
  // position if the suffix were longer than s.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string lower(std::string_view s) { return text::lowercased(s); }

// stat follows links, so a link whose target is missing counts as not existing. lexists below
// gives the opposite answer for such a link.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// lstat looks at the entry itself, so a link counts as present whether or not its target exists.
bool lexists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Both calls are needed: lstat shows that the entry is a link, and the failing stat shows that its
// target cannot be reached.
bool isDanglingLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !exists(path);
}

std::optional<std::string> systemRealPath(const std::string& path) {
  // With a null buffer realpath allocates the result itself, and the caller has to release it with
  // free. It fails if any part of the path is missing, which is why resolveWalk hands it an
  // existing part.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// The path without its last piece; the same text for "/".
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // A relative name without a slash also gives "/", so a climb with this function always ends at
  // the root.
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastPieceOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Resolves the existing part of a cleaned path and appends the missing rest.
std::optional<std::string> resolveWalk(std::string_view path, bool finalLinkExists) {
  // ".." pieces are removed as text before any link is looked up, so "/w/link/../a" is resolved as
  // "/w/a", wherever the link points.
  const std::string p = clean(path);
  // The flag decides how a dangling link is seen. With lexists it counts as present and then fails
  // in systemRealPath; with exists it counts as missing and is caught in the loop by
  // isDanglingLink.
  const auto present = [&](const std::string& at) { return finalLinkExists ? lexists(at) : exists(at); };
  if (present(p)) {
    auto real = systemRealPath(p);
    if (!real) return std::nullopt;
    return clean(*real);
  }
  // Climbs until something exists, keeping the names it leaves behind. For "/w/new/a.txt", where
  // "/w" is a link to "/real" and "new" is missing, rest becomes {new, a.txt}, current stops at
  // "/w", and the result is "/real/new/a.txt".
  std::string current = p;
  std::deque<std::string> rest;
  while (true) {
    // This has to precede the step to the parent. A dangling link looks missing to stat, and
    // without the test its name would be kept like that of a folder not yet created, hiding where
    // a write would go.
    if (isDanglingLink(current)) return std::nullopt;
    const std::string parent = parentOf(current);
    // The root is its own parent. Getting here means that not even "/" tested as present, so the
    // cleaned text is returned unresolved.
    if (parent == current || parent.empty()) return p;
    // Pieces are met from last to first, so adding them at the front restores their order in the
    // path.
    rest.push_front(lastPieceOf(current));
    current = parent;
    if (present(current)) break;
  }
  auto real = systemRealPath(current);
  if (!real) return std::nullopt;
  std::string joined = *real;
  for (const auto& piece : rest) joined += "/" + piece;
  // If the existing part is "/", the join starts with "//"; cleaning reduces that to a single
  // slash.
  return clean(joined);
}

// Where a path leads when dangling links are followed by their text as well (what a write would create),
// at most 40 links deep; nothing for a loop or a link that cannot be read.
std::vector<std::string> slashPieces(std::string_view path) {
  // Splits on "/" alone and leaves the names as they are. The public pieces() also splits on "\"
  // and normalises names, which would alter the real names that lstat needs here.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t cut = path.find('/', start);
    if (cut == std::string_view::npos) cut = path.size();
    if (cut > start) out.emplace_back(path.substr(start, cut - start));
    start = cut + 1;
  }
  return out;
}

// Walks from the root one piece at a time, with `current` as the part already checked and `rest`
// as the pieces still to come. pathMatches uses it for refusing rules once resolveExisting has
// given up.
std::optional<std::string> followLinksLexically(std::string_view path) {
  std::vector<std::string> rest = slashPieces(clean(path));
  // With the order reversed, taking the next piece and putting a link's target in front of the
  // remaining pieces both happen at the back of the vector.
  std::reverse(rest.begin(), rest.end());  // the next piece at the back
  std::string current = "/";
  int hops = 0;
  while (!rest.empty()) {
    std::string piece = std::move(rest.back());
    rest.pop_back();
    const std::string next = current == "/" ? "/" + piece : current + "/" + piece;
    struct stat st {};
    // Nothing exists under this name, so the pieces still waiting cannot be links and are appended
    // as text. This is the normal end for a dangling link: the result is the place it points to.
    if (::lstat(next.c_str(), &st) != 0) {
      current = next;
      // rest is stored backwards, so it is read in reverse to give the pieces in path order.
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) current += "/" + *it;
      return clean(current);
    }
    if (!S_ISLNK(st.st_mode)) {
      current = next;
      continue;
    }
    // Counts the links followed on the whole walk. The 41st gives nothing, which is what ends a
    // loop such as a link that points to itself.
    if (++hops > 40) return std::nullopt;
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
    if (length <= 0) return std::nullopt;
    // readlink adds no terminating zero and returns the number of bytes written, so the string is
    // cut to that length before it is used.
    target.resize(static_cast<std::size_t>(length));
    // A relative target starts from the folder that holds the link, which is `current` and not
    // `next`. For "/a/l" pointing to "../b", the joined text "/a/../b" becomes "/b".
    const std::string joined = clean(target.front() == '/' ? target : current + "/" + target);
    auto linked = slashPieces(joined);
    // The target's pieces go on top of those still waiting, so they are visited first. With
    // "/a/l/x" and "l" pointing to "../b", the walk goes on with "b" and then "x".
    for (auto it = linked.rbegin(); it != linked.rend(); ++it) rest.push_back(std::move(*it));
    // The joined path is absolute, so the walk restarts at the root; the target may itself pass
    // through further links.
    current = "/";
  }
  return clean(current);
}

// Recognises names shaped like 8.3 short names, such as "git~1", which can stand for a longer name
// that the text does not show. Only the character after the last "~" is tested: "a~1b" matches,
// while "notes~" and "a~b" do not.
bool tildeDigit(std::string_view piece) {
  const std::size_t tilde = piece.rfind('~');
  return tilde != std::string_view::npos && tilde + 1 < piece.size() && piece[tilde + 1] >= '0' &&
         piece[tilde + 1] <= '9';
}

}  // namespace

std::string clean(std::string_view path) { return path_resolution::clean(path); }

// A missing tail is not an error here, so the result can name a file that does not exist yet.
// Callers must treat an empty result as "unknown place", not as "missing file".
std::optional<std::string> resolveExisting(std::string_view path) { return resolveWalk(path, false); }

std::optional<std::string> realPath(std::string_view path) { return resolveWalk(path, true); }

std::string resolveBase(std::string_view pattern) {
  const std::size_t wild = pattern.find_first_of("*?");
  std::string_view base = pattern, rest;
  if (wild != std::string_view::npos) {
    const std::size_t slash = pattern.rfind('/', wild);
    if (slash == std::string_view::npos || slash == 0) return std::string(pattern);
    base = pattern.substr(0, slash);
    // The rest begins with its slash, so it can be appended directly. Its wildcards never reach
    // the file system.
    rest = pattern.substr(slash);
  }
  const auto resolved = resolveExisting(base);
  // A base that cannot be resolved leaves the pattern as written, so the caller simply repeats its
  // first comparison.
  if (!resolved) return std::string(pattern);
  return clean(*resolved) + std::string(rest);
}

bool isWithin(std::string_view path, std::string_view dir) {
  if (path == dir) return true;
  // "/" needs its own case because the general test looks for a slash right after dir, and in "/a"
  // the character at index 1 is "a".
  if (dir == "/") return startsWith(path, "/");
  // The slash after the prefix keeps neighbours apart: "/work/a" lies in "/work", "/work2/a" does
  // not. The size test comes first, so the index is within the path.
  return path.size() > dir.size() && startsWith(path, dir) && path[dir.size()] == '/';
}

bool baseMatches(std::string_view pattern, std::string_view path, bool permitting) {
  // The flag is passed on inverted: glob gets false for a permitting rule and true for a refusing
  // one, so that an undecidable pattern does not permit and does refuse.
  if (pattern.find_first_of("*?") != std::string_view::npos) return glob::matches(pattern, path, !permitting);
  // Without wildcards the pattern names a file or a whole folder, so "/w/src" also covers
  // "/w/src/a.c".
  return isWithin(path, pattern);
}

// Compares identity instead of text, which finds the same folder under another spelling, for
// example different letter case on a file system that ignores case.
bool underSameDir(std::string_view dir, std::string_view path) {
  struct stat target {};
  // Without an existing folder to compare with there is no identity to look for, so the answer is
  // no.
  if (::stat(std::string(dir).c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
  std::string current(path);
  while (true) {
    struct stat st {};
    // A level that does not exist yet fails stat and is passed over, so a new file is judged by
    // its existing ancestors. An inode number is unique only within one device, which is why both
    // values must agree.
    if (::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == target.st_dev &&
        st.st_ino == target.st_ino) {
      return true;
    }
    // Tested after the comparison, so the root itself has already been checked when the climb
    // stops.
    if (current == "/" || current.empty()) return false;
    const std::string parent = parentOf(current);
    if (parent == current) return false;
    current = parent;
  }
}

// Callers must tell the two special results apart: "?" means that the place is unknown, while ""
// means that the climb reached the root without finding an entry.
std::string gitRoot(std::string_view path) {
  const auto resolved = resolveExisting(path);
  if (!resolved) return "?";
  std::string current = *resolved;
  while (true) {
    // lexists accepts any kind of entry, as ".git" is a plain file in linked worktrees and
    // submodules. The root is spelled out to avoid "//.git".
    if (lexists(current == "/" ? std::string("/.git") : current + "/.git")) return current;
    const std::string parent = parentOf(current);
    if (parent == current) return "";
    current = parent;
  }
}

std::string normPart(std::string_view part) {
  // The colon is cut before the trailing characters are dropped, so "config.json.:x" first becomes
  // "config.json." and then "config.json". A leading colon stays, since cutting there would leave
  // no name.
  const std::size_t colon = part.find(':');
  if (colon != std::string_view::npos && colon > 0) part = part.substr(0, colon);
  while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.remove_suffix(1);
  return std::string(part);
}

std::vector<std::string> pieces(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t cut = path.find_first_of("/\\", start);
    if (cut == std::string_view::npos) cut = path.size();
    // The test for an empty piece is made before normalising. A piece of dots and spaces alone
    // therefore stays in the list as an empty string and still counts as a position.
    if (cut > start) out.push_back(normPart(path.substr(start, cut - start)));
    start = cut + 1;
  }
  return out;
}

bool isGitPath(std::string_view path) {
  for (const auto& piece : pieces(path)) {
    // The piece is already normalised, so ".GIT" and ".git." both count. The whole piece has to
    // match, so ".gitignore" does not.
    const std::string l = lower(piece);
    if (l == ".git") return true;
    // A short name does not show which long name it stands for, so one that begins with "git",
    // such as "git~1", is taken for the git folder.
    if (startsWith(l, "git") && tildeDigit(l)) return true;
  }
  return false;
}

// Judges the text alone, so it must be asked about both the path as written and the resolved one.
// The callers in PathScope that rely on it for settings files do this in that order.
bool protectedShape(std::string_view path) {
  std::vector<std::string> parts = pieces(path);
  // The parent is read at size - 2, which would wrap around for fewer than two pieces.
  if (parts.size() < 2) return false;
  // The tables and folder names below are in lower case and compared exactly, so this step is what
  // makes the test ignore letter case.
  for (auto& part : parts) part = lower(part);
  const std::string& last = parts.back();
  const std::string& parent = parts[parts.size() - 2];
  if (parent == ".quv" && inTable(kProtectedConfigFiles, last)) return true;
  if (parent == kDataFolderName && inTable(kProtectedDataFiles, last)) return true;
  // Needs at least one piece below "agents". "/w/.quv/agents/x.md" has four pieces and matches at
  // i = 1, while the folder "/w/.quv/agents" itself has three and does not. The ".quv" folder may
  // be at any depth.
  for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
    if (parts[i] == ".quv" && parts[i + 1] == "agents") return true;
  }
  return false;
}

bool isLefthookConfig(std::string_view name) {
  std::string l = lower(name);
  // One leading dot is dropped, so ".lefthook.yml" and "lefthook.yml" take the same way. Text
  // between the name and the suffix is allowed, as in "lefthook-local.yml".
  if (startsWith(l, ".")) l.erase(0, 1);
  if (!startsWith(l, "lefthook")) return false;
  return std::any_of(kLefthookSuffixes.begin(), kLefthookSuffixes.end(),
                     [&](std::string_view suffix) { return endsWith(l, suffix); });
}

// Link resolution cannot reveal a second hard link, because each name is an equal entry for the
// same content. Writing in place through one name changes what the others show, so plantPath
// treats such files as protected.
bool hardLinked(std::string_view path) {
  struct stat st {};
  return ::lstat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
}

}  // namespace permission_paths

HooksPathFinder& HooksPathFinder::shared() {
  // Created on first use and never deleted, so the finder stays usable while other static objects
  // are destroyed at exit.
  static HooksPathFinder* instance = new HooksPathFinder();
  return *instance;
}

void HooksPathFinder::set(HooksPathLookup newFinder) {
  // The same lock guards get, so a finder can be replaced while another thread is asking for it.
  std::lock_guard guard(lock);
  finder = std::move(newFinder);
}

HooksPathLookup HooksPathFinder::get() const {
  std::lock_guard guard(lock);
  // Returns a copy made under the lock. The caller runs the lookup after the lock is released, so
  // a slow lookup does not block set, and a replaced finder can still finish a call already under
  // way.
  return finder;
}

using namespace permission_paths;

// The scope holds string views and owns no text, so the strings behind its folders must outlive
// it.
std::string PathScope::resolve(std::string_view path) const {
  return path_resolution::resolve(path, workingDir, homeDir);
}

// Compares twice, first on the text and then on the path with links resolved. A permitting rule
// needs both to agree, while for a refusing rule one match is enough. With "src" permitted and
// "src/l" a link to "/etc", the path "src/l/x" passes the first test but resolves to "/etc/x" and
// is not covered.
bool PathScope::pathMatches(std::string_view spec, std::string_view path, bool allow) const {
  std::string pattern;
  if (startsWith(spec, "//")) {
    pattern = std::string(spec.substr(1));
  } else if (spec == "~" || startsWith(spec, "~/")) {
    // substr(1) keeps the slash after "~", so "~/a" becomes the home folder followed by "/a", and
    // "~" alone becomes the home folder.
    pattern = std::string(homeDir) + std::string(spec.substr(1));
  } else if (startsWith(spec, "/")) {
    pattern = std::string(spec);
  } else {
    pattern = std::string(workingDir) + "/" + std::string(spec);
  }
  pattern = clean(pattern);
  const std::string p = resolve(path);
  const bool r = baseMatches(pattern, p, allow);
  // Two results are final here: a permitting rule that misses, and a refusing rule that matches.
  // What goes on is a permitting match or a refusing miss, so r equals allow from here on.
  if (r != allow) return r;
  // A permitting match is confirmed, and a refusing miss double-checked, on the path with links resolved.
  const auto ex = resolveExisting(p);
  if (!ex) {
    // Never permitted. A refusing rule looks where the dangling link points; a loop counts as covered.
    if (allow) return false;
    const auto target = followLinksLexically(p);
    if (!target) return true;
    // The target was found by reading link texts, so the pattern is tried both as written and with
    // its own folders resolved.
    return baseMatches(pattern, *target, allow) || baseMatches(resolveBase(pattern), *target, allow);
  }
  // The resolved path is the same text, so no link changed it and a second comparison would give
  // the same answer.
  if (*ex == p) return r;
  return baseMatches(pattern, *ex, allow) || baseMatches(resolveBase(pattern), *ex, allow);
}

bool PathScope::isInsideWorkingDir(std::string_view path) const {
  // No links are followed, so a link inside the working folder that leads out of it still counts
  // as inside. insideWorkingDirResolved covers that case.
  return isWithin(resolve(path), clean(workingDir));
}

bool PathScope::insideTempDir(std::string_view path) const {
  // An unset folder must not count as containing anything, so empty values are refused before they
  // are resolved.
  if (tempDir.empty() || workingDir.empty() || path.empty()) return false;
  // Both sides are resolved, because the temporary folder is often reached through a link itself;
  // comparing a resolved path with an unresolved folder would miss.
  const auto t = resolveExisting(tempDir);
  if (!t) return false;
  const auto r = resolveExisting(path_resolution::absolute(path, workingDir, homeDir));
  return r && isWithin(*r, clean(*t));
}

bool PathScope::insideWorkingDirStrict(std::string_view path) const {
  if (workingDir.empty() || path.empty()) return false;
  const auto w = resolveExisting(workingDir);
  if (!w) return false;
  const auto r = resolveExisting(path_resolution::absolute(path, workingDir, homeDir));
  if (!r) return false;
  const std::string cw = clean(*w);
  // The text comparison comes first; the comparison by device and inode helps when the same folder
  // is spelled differently. It climbs from the resolved path, so links have already been taken
  // into account.
  return isWithin(*r, cw) || underSameDir(cw, *r);
}

bool PathScope::insideWorkingDirResolved(std::string_view path) const {
  if (workingDir.empty() || path.empty()) return false;
  const std::string p = resolve(path);
  // If the working folder cannot be resolved, its cleaned text is used, so the comparisons below
  // still have a folder to work with.
  const std::string w = clean(resolveExisting(workingDir).value_or(clean(workingDir)));
  // The path may be written through the session's spelling of the folder or through the resolved
  // one, and either is accepted. A path that starts elsewhere is refused, even if a link leads it
  // into the folder.
  if (!isWithin(p, clean(workingDir)) && !isWithin(p, w)) return false;
  const auto ex = resolveExisting(p);
  // Refuses a link inside the folder that leads out: the text lies within, but the resolved path
  // does not.
  return ex && isWithin(*ex, w);
}

bool PathScope::isConfigWrite(std::string_view tool, const JSONValue& input) const {
  if (tool != "Write" && tool != "Edit") return false;
  const auto path = json_members::string(input, "file_path");
  // Without a path there is nothing to classify, so the call is not reported as a settings write.
  if (!path || path->empty()) return false;
  const std::string p = resolve(*path);
  if (protectedShape(p)) return true;
  const auto ex = resolveExisting(p);
  // A path that cannot be resolved counts as a settings write, since its destination is unknown.
  return !ex || protectedShape(*ex);
}

bool PathScope::isGitWrite(std::string_view tool, const JSONValue& input) const {
  if (tool != "Write" && tool != "Edit" && tool != "NotebookEdit") return false;
  const auto path = json_members::string(input, "file_path");
  if (!path || path->empty()) return false;
  const std::string p = resolve(*path);
  // The written form is tested before resolving, so a path that names a git folder is recognised
  // without any file access.
  if (isGitPath(p)) return true;
  const auto ex = resolveExisting(p);
  return !ex || isGitPath(*ex);
}

// The order of the tests sets the class, with settings ahead of git and git ahead of plant.
// plantPath also answers true for settings and git paths, so asking it earlier would report those
// as plant.
ProtectedClass PathScope::protectedClass(std::string_view path) const {
  if (path.empty()) return ProtectedClass::settings;
  const std::string p = resolve(path);
  if (protectedShape(p)) return ProtectedClass::settings;
  const auto ex = resolveExisting(p);
  if (!ex || protectedShape(*ex)) return ProtectedClass::settings;
  // Both forms are tested, since either the written name or the place a link leads to may lie in a
  // git folder.
  if (isGitPath(p) || isGitPath(*ex)) return ProtectedClass::git;
  return plantPath(path) ? ProtectedClass::plant : ProtectedClass::none;
}

// Recognises places where a written file may later be run by another tool. Empty and unresolvable
// paths answer true. Apart from the settings and git tests, which apply anywhere, only paths
// inside the resolved working folder are examined.
bool PathScope::plantPath(std::string_view path) const {
  if (path.empty()) return true;
  const std::string p = resolve(path);
  if (protectedShape(p) || isGitPath(p)) return true;
  const auto ex = resolveExisting(p);
  if (!ex || isGitPath(*ex)) return true;
  const std::string w = clean(resolveExisting(workingDir).value_or(clean(workingDir)));
  // Paths outside the working folder end here with false, so none of the name tests below applies
  // to them.
  if (!isWithin(*ex, w)) return false;
  // Must come before the cut below: for a folder other than "/", w.size() + 1 would be past the
  // end of an equal text, and substr would throw.
  if (*ex == w) return true;
  // Drops the folder and its slash. With w "/w" and ex "/w/a/b" the cut is at 3 and leaves "a/b";
  // for "/" there is just the one slash to skip. Names above the working folder therefore never
  // trigger a match.
  const std::vector<std::string> below = pieces(std::string_view(*ex).substr(w == "/" ? 1 : w.size() + 1));
  // Every piece is tried as a short name, as an auto-run folder and as the start of an auto-run
  // path, so a match at any depth is enough.
  for (std::size_t i = 0; i < below.size(); ++i) {
    if (tildeDigit(below[i])) return true;
    if (isAutoRunFolder(lower(below[i]))) return true;
    if (isAutoRunPath(below, i)) return true;
  }
  // Asked about the resolved path, because hardLinked does not follow a final link.
  if (hardLinked(*ex)) return true;
  if (!below.empty()) {
    const std::string last = lower(below.back());
    // isLefthookConfig lowers the name itself, so it gets the piece as it is, while isAutoRunFile
    // expects lower case.
    if (isAutoRunFile(last) || isLefthookConfig(below.back())) return true;
    if (endsWith(last, ".gradle") || endsWith(last, ".gradle.kts") || endsWith(last, ".gradle.dcl")) return true;
  }
  // An empty function means that no finder is installed, and an empty result that no hooks folder
  // is configured. In both cases this step adds nothing.
  if (const auto finder = HooksPathFinder::shared().get()) {
    if (const auto hooks = finder(std::string(workingDir))) {
      // Also through links: ex has its links resolved, the configured folder may not.
      if (isWithin(*ex, clean(*hooks))) return true;
      if (const auto real = resolveExisting(*hooks); real && isWithin(*ex, *real)) return true;
    }
  }
  return false;
}

}  // namespace quv
