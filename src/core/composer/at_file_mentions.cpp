/*
 * Turns the @-words of a prompt into paths inside a working folder, or into a reason why one
 * cannot be used. A pattern picks the names out of the text; locate tries a name on disk as typed,
 * then without trailing punctuation, then without the Hangul at its end; locateAll then marks the
 * results that the ignore rules cover. Image mentions take a route of their own, which works
 * without a working folder and keeps each mention's place in the text. No result is cached, so an
 * answer describes the disk at the time of the call.
 */
#include "core/composer/at_file_mentions.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <unordered_set>

#include "core/composer/at_file_list.h"
#include "core/composer/at_file_token.h"
#include "engine/base/regex.h"
#include "engine/base/text.h"
#include "engine/foundation/path_resolution.h"
#include "engine/tools/image_prep.h"

namespace quv::at_files {
namespace {

constexpr std::string_view kFileMention = R"((^|\s)@((?:\\ |[^\s])+))";
constexpr std::string_view kImageMention = R"((^|\s)@(\S+))";
constexpr std::string_view kFilePunctuation = ".,;:!?)]}'\"";
constexpr std::string_view kImagePunctuation = ",.;:!?)";

std::vector<RegexMatch> matchesOf(std::string_view pattern, std::string_view text) {
  const auto regex = Regex::compile(pattern);
  if (!regex) return {};
  // Both patterns are linear: no time limit, so a long prompt is never cut short.
  auto found = (*regex)->findAll(text, 0, RegexLimits{std::chrono::milliseconds(0), {}});
  return found ? std::move(*found) : std::vector<RegexMatch>{};
}

std::string_view group(std::string_view text, const RegexMatch& m, std::size_t i) {
  if (i >= m.groups.size() || !m.groups[i]) return {};
  return text.substr(m.groups[i]->first, m.groups[i]->second - m.groups[i]->first);
}

// realpath needs every part of the path to exist, so a missing file and a link to nothing both
// give nullopt.
std::optional<std::string> realPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

std::string rootReal(std::string_view root) {
  if (auto real = realPath(std::string(root))) return *real;
  return path_resolution::clean(root);
}

std::string joined(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.ends_with('/')) out += '/';
  return out.append(name);
}

// Both paths must already be resolved. The "/" check after the prefix keeps "/work/app2" out of
// "/work/app"; a base of "/" is answered first because its own last character is that slash.
bool inside(const std::string& real, const std::string& base) {
  if (real == base || base == "/") return true;
  return real.size() > base.size() && real.starts_with(base) && real[base.size()] == '/';
}

std::string_view stripTrailing(std::string_view text, std::string_view set) {
  while (!text.empty() && set.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
  return text;
}

// The byte offset where the last scalar starts.
std::size_t lastScalarStart(std::string_view s) {
  // The text must not be empty, or the subtraction wraps. The walk goes back over at most three
  // continuation bytes, the most a UTF-8 scalar has: for a final "가" (EA B0 80) it steps from 80
  // over B0 to EA.
  std::size_t at = s.size() - 1;
  while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80 && s.size() - at < 4) --at;
  return at;
}

bool endsWithHangul(std::string_view s) {
  if (s.empty()) return false;
  return isHangul(text::scalarAt(s, lastScalarStart(s)).scalar);
}

// Expects a `found` result. The deny test runs on the resolved path and again on the path as
// spelled, so a rule that names a link counts as much as one that names its target.
Located located(std::string_view root, const std::string& name, const Resolved& found, const ReadDenied& denied) {
  if (denied && denied(found.real)) return {std::nullopt, std::string(deniedReason)};
  const std::string absolute = name.starts_with('/') ? name : joined(root, name);
  if (denied && denied(path_resolution::clean(absolute))) return {std::nullopt, std::string(deniedReason)};
  const std::string base = rootReal(root);
  Location location{name, found.real, found.dir, "."};
  // The cut also takes the slash after the base: with base "/work" and real "/work/src/a.cpp",
  // substr(6) gives "src/a.cpp". A base of "/" is itself the slash, so one character goes.
  if (found.real != base) location.rel = found.real.substr(base == "/" ? 1 : base.size() + 1);
  return {std::move(location), ""};
}

Located fromParticles(std::string_view root, std::string_view name, const ReadDenied& denied) {
  const std::optional<Shortened> shorter = dropParticle(root, name);
  if (!shorter) return {std::nullopt, std::string(notFoundReason)};
  if (shorter->resolved.kind == Resolved::Kind::outside) return {std::nullopt, std::string(outsideReason)};
  return located(root, shorter->path, shorter->resolved, denied);
}

// A path counts as ignored when it or a folder above it is: "build/out/a.o" is tested as "build",
// "build/out" and "build/out/a.o". The loop ends at the first hit, so a later rule for something
// deeper cannot bring the path back.
std::vector<bool> ignoredByRules(std::string_view root, const std::vector<std::string>& paths,
                                 const std::vector<bool>& dirs) {
  const Ignore ignore = Ignore::read(joined(root, ".gitignore"));
  std::vector<bool> out;
  out.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::vector<std::string_view> parts;
    const std::string_view path = paths[i];
    for (std::size_t at = 0; at <= path.size();) {
      std::size_t slash = path.find('/', at);
      if (slash == std::string_view::npos) slash = path.size();
      if (slash > at) parts.push_back(path.substr(at, slash - at));
      at = slash + 1;
    }
    bool ignored = false;
    std::string run;
    for (std::size_t k = 0; k < parts.size() && !ignored; ++k) {
      if (k > 0) run += '/';
      run += parts[k];
      // Every part before the last is a folder by its position; the last one relies on the
      // caller's flag, and a missing flag means a file.
      const bool folder = k + 1 < parts.size() || (i < dirs.size() && dirs[i]);
      ignored = (folder && isSkipDir(parts[k])) || ignore.match(run, folder);
    }
    out.push_back(ignored);
  }
  return out;
}

}  // namespace

std::vector<std::string> mentions(std::string_view text) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const RegexMatch& m : matchesOf(kFileMention, text)) {
    // Unescaping comes before the duplicate test, so two mentions are equal when their real names
    // are, and the first one sets the order.
    std::string mention = unescape(group(text, m, 2));
    if (seen.insert(mention).second) out.push_back(std::move(mention));
  }
  return out;
}

Resolved resolve(std::string_view root, std::string_view path) {
  const std::string base = rootReal(root);
  const std::string candidate = path.starts_with('/') ? std::string(path) : joined(root, path);
  // Links and ".." are resolved before the containment test, so a link inside the root that points
  // elsewhere is judged by its target. A path that does not exist reports `missing`, even if its
  // spelling leads out of the root.
  const std::optional<std::string> real = realPath(candidate);
  if (!real) return {};
  if (!inside(*real, base)) return {Resolved::Kind::outside, "", false};
  struct stat st {};
  if (::stat(real->c_str(), &st) != 0) return {};
  return {Resolved::Kind::found, *real, S_ISDIR(st.st_mode)};
}

bool isHangul(char32_t c) {
  static constexpr std::pair<char32_t, char32_t> ranges[] = {
      {0x1100, 0x11FF}, {0x302E, 0x302F}, {0x3131, 0x318E}, {0x3200, 0x321E}, {0x3260, 0x327E},
      {0xA960, 0xA97C}, {0xAC00, 0xD7A3}, {0xD7B0, 0xD7C6}, {0xD7CB, 0xD7FB}, {0xFFA0, 0xFFBE},
      {0xFFC2, 0xFFC7}, {0xFFCA, 0xFFCF}, {0xFFD2, 0xFFD7}, {0xFFDA, 0xFFDC},
  };
  for (const auto& [low, high] : ranges) {
    if (c >= low && c <= high) return true;
  }
  return false;
}

std::optional<Shortened> dropParticle(std::string_view root, std::string_view path) {
  std::string current(path);
  // At least one scalar must stay: an empty name joined to the root would resolve to the working
  // folder itself, and a lone Hangul word would then attach the whole folder.
  while (text::scalarCount(current) >= 2 && endsWithHangul(current)) {
    current.resize(lastScalarStart(current));
    Resolved r = resolve(root, current);
    // "src/a.cpp에서" is tried as "src/a.cpp에", which is missing, and then as "src/a.cpp". An
    // outside hit ends the search too, so that the caller can give that reason.
    if (r.kind != Resolved::Kind::missing) return Shortened{current, std::move(r)};
  }
  return std::nullopt;
}

// The exact spelling goes first, so a file really named "notes." wins over "notes". For "a.cpp를."
// the typed name is missing, taking off the "." leaves "a.cpp를", and the particle step then finds
// "a.cpp".
Located locate(std::string_view root, std::string_view mention, const ReadDenied& denied) {
  const std::string typed(mention);
  const Resolved asTyped = resolve(root, typed);
  if (asTyped.kind == Resolved::Kind::found) return located(root, typed, asTyped, denied);
  const std::string_view stripped = stripTrailing(typed, kFilePunctuation);
  if (stripped.size() != typed.size() && !stripped.empty()) {
    const std::string name(stripped);
    const Resolved r = resolve(root, name);
    if (r.kind == Resolved::Kind::found) return located(root, name, r, denied);
    if (r.kind == Resolved::Kind::outside) return {std::nullopt, std::string(outsideReason)};
    return fromParticles(root, name, denied);
  }
  // Reached when there was no punctuation to take off or nothing else was left. An outside result
  // for the typed name is held back until here, because the stripped name may still be found
  // inside.
  if (asTyped.kind == Resolved::Kind::outside) return {std::nullopt, std::string(outsideReason)};
  return fromParticles(root, typed, denied);
}

std::vector<Located> locateAll(std::string_view root, const std::vector<std::string>& list,
                               const ReadDenied& denied, const GitSetup& setup) {
  std::vector<Located> out;
  out.reserve(list.size());
  for (const std::string& mention : list) out.push_back(locate(root, mention, denied));
  // `candidates` keeps the position in `out` of each path sent to the ignore test, so that one git
  // run serves the whole list and its flags find their way back.
  std::vector<std::size_t> candidates;
  std::vector<std::string> paths;
  std::vector<bool> dirs;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!out[i].location || !out[i].reason.empty() || out[i].location->rel == ".") continue;
    candidates.push_back(i);
    paths.push_back(out[i].location->rel);
    dirs.push_back(out[i].location->dir);
  }
  if (candidates.empty()) return out;
  const std::vector<bool> ignored = ignoredAll(root, paths, dirs, setup);
  for (std::size_t k = 0; k < candidates.size(); ++k) {
    // The location stays set beside the reason, so callers must look at `reason` and not at
    // `location` alone.
    if (k < ignored.size() && ignored[k]) out[candidates[k]].reason = std::string(ignoredReason);
  }
  return out;
}

std::vector<bool> ignoredAll(std::string_view root, const std::vector<std::string>& paths,
                             const std::vector<bool>& dirs, const GitSetup& setup) {
  std::string input;
  // The NUL after each path goes with -z, which also makes git print names unquoted; names with
  // spaces or line feeds pass through whole.
  for (const std::string& path : paths) input.append(path).push_back('\0');
  const auto run = git({"check-ignore", "-z", "--stdin"}, std::string(root), input, setup, setup.ignoreTimeout);
  // git check-ignore exits with 0 when some path is ignored and 1 when none is. Both are answers;
  // another status, such as 128 outside a repository, leads to the fallback rules.
  if (!run || (run->status != 0 && run->status != 1)) return ignoredByRules(root, paths, dirs);
  std::unordered_set<std::string> reported;
  const std::string_view output = run->output;
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\0', at);
    if (end == std::string_view::npos) end = output.size();
    if (end > at) reported.insert(text::repairUTF8(output.substr(at, end - at)));
    at = end + 1;
  }
  std::vector<bool> out;
  out.reserve(paths.size());
  // Flags come from looking up the path text, so the order of git's output does not matter and a
  // path listed twice gets the same flag twice.
  for (const std::string& path : paths) out.push_back(reported.contains(path));
  return out;
}

std::vector<ImageMention> imageMentions(std::string_view text, const std::optional<std::string>& root) {
  std::vector<ImageMention> out;
  for (const RegexMatch& m : matchesOf(kImageMention, text)) {
    const std::string_view typed = stripTrailing(group(text, m, 2), kImagePunctuation);
    std::string path = imageParticle(typed, root);
    if (!image_prep::isImagePath(path)) continue;
    // Group 2 starts right after the one-byte "@". In "보기 @a.png를" it starts at byte 8, so `at` is
    // 7, which is 3 UTF-16 units in; the range becomes location 3, length 6.
    const std::size_t at = m.groups[2]->first - 1;
    // Braced initialisers run left to right, so the length is taken from `path` before the move
    // empties it.
    out.push_back({UTF16Range{composer_text::unitsBefore(text, at), 1 + text::utf16Count(path)}, std::move(path)});
  }
  return out;
}

std::string imageParticle(std::string_view path, const std::optional<std::string>& root) {
  if (image_prep::isImagePath(path) || text::scalarCount(path) <= 1) return std::string(path);
  std::optional<std::string> remembered;
  std::string current(path);
  while (text::scalarCount(current) >= 2 && endsWithHangul(current)) {
    current.resize(lastScalarStart(current));
    if (!image_prep::isImagePath(current)) continue;
    struct stat st {};
    if (root && ::stat(imageURL(current, *root).c_str(), &st) == 0) return current;
    // The first image-like name is also the longest, since `current` only shrinks. It is kept as
    // the answer in case no shorter name exists on disk.
    if (!remembered) remembered = current;
  }
  return remembered.value_or(std::string(path));
}

std::string imageURL(std::string_view path, std::string_view root) {
  if (path.starts_with("~/")) return joined(path_resolution::currentHome(), path.substr(2));
  if (path.starts_with('/')) return std::string(path);
  return joined(root, path);
}

}  // namespace quv::at_files
