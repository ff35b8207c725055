/*
 * Condenses a session's events into a Markdown digest and keeps an index over the digests of a
 * folder. `flush` writes the digest and then calls `rebuildIndex`, which reads the marker line of
 * each digest through a process-wide cache and writes the index newest first. `block` later turns
 * that index into a text for a new session without opening the digests. The marker line ties the
 * two halves together: `digest` writes it and `parseMarker` reads it, so their formats must change
 * together.
 */
#include "engine/session/auto_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include <fmt/format.h>

#include "engine/base/isotime.h"
#include "engine/base/text.h"
#include "engine/session/session_id.h"
#include "engine/session/session_text.h"
#include "engine/session/transcript_file.h"

namespace quv::automemory {
namespace {

// Written by `digest` and searched for by `parseMarker`. With another prefix, digests already on
// disk would drop out of the index.
constexpr std::string_view kMarkerPrefix = "<!-- quv:auto-memory-entry:";
constexpr std::size_t kMaxPrompts = 12;
constexpr std::size_t kMaxFiles = 20;
constexpr std::size_t kPromptLimit = 200;
constexpr std::size_t kHookLimit = 72;
constexpr std::size_t kSlugLimit = 200;
constexpr std::size_t kIndexLines = 200;
constexpr std::size_t kBlockEntries = 20;

files::FileError failure(int code, const std::filesystem::path& path, std::string_view op) {
  return files::FileError{code, path, fmt::format("{}: {}", op, std::strerror(code))};
}

std::string indexDate(WallTime t) {
  std::time_t secs = std::chrono::system_clock::to_time_t(t);
  // The conversion may round up: half a second before the epoch can give 0, which is later than
  // `t`. Stepping back gives -1, printed as 1969-12-31 23:59.
  if (std::chrono::system_clock::from_time_t(secs) > t) --secs;  // round towards the past
  std::tm utc{};
  gmtime_r(&secs, &utc);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                     utc.tm_min);
}

// The last component of a path the way a user names the folder: trailing slashes ignored, "/" for root.
std::string_view lastComponent(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The loop stops at one character, so "//" arrives here as "/". "/a/b/" gives "b".
  if (path == "/") return path;
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view trimHorizontal(std::string_view s) { return text::trim(s, text::TrimSet::spaceSeparators); }

// The index lies in the same folder as the digests and must not be listed or counted as one of
// them.
bool isDigestName(std::string_view name) { return name.ends_with(".md") && name != indexName; }

std::expected<std::vector<std::string>, files::FileError> listNames(const std::filesystem::path& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::unexpected(failure(errno, dir, "opendir"));
  std::vector<std::string> names;
  // The names come in no particular order; `rebuildIndex` sorts its entries itself.
  while (dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

// An unreadable file, invalid UTF-8 and a missing marker all give the same empty result.
std::optional<Marker> readMarker(const std::filesystem::path& path) {
  auto bytes = transcriptfile::readWhole(path);
  if (!bytes || !text::isValidUTF8(*bytes)) return std::nullopt;
  return parseMarker(*bytes);
}

}  // namespace

// The outer optional says whether the cache knows this state of the file, the inner one whether
// the file has a marker. An outer value with nothing inside spares another read of a file known to
// have none. A changed time or size counts as unknown.
std::optional<std::optional<Marker>> MarkerCache::get(const std::string& path, WallTime mod, std::int64_t size) const {
  std::lock_guard g(lock);
  auto it = items_.find(path);
  if (it == items_.end() || it->second.mod != mod || it->second.size != size) return std::nullopt;
  return it->second.value;
}

void MarkerCache::put(const std::string& path, Item item) {
  std::lock_guard g(lock);
  // The path alone is the key, so a changed file replaces its old item instead of adding a second.
  items_.insert_or_assign(path, std::move(item));
}

std::uint64_t MarkerCache::reads() const {
  std::lock_guard g(lock);
  return reads_;
}

void MarkerCache::countRead() {
  std::lock_guard g(lock);
  ++reads_;
}

void MarkerCache::resetForTesting() {
  std::lock_guard g(lock);
  items_.clear();
  reads_ = 0;
}

MarkerCache& markers() {
  // Initialised once, even under concurrent first calls, and shared by the whole process; the
  // cache's own mutex guards later use.
  static MarkerCache instance;
  return instance;
}

// Only an explicit `false` turns the feature off; a missing setting or one of another type leaves
// it on.
bool enabled(const std::optional<JSONValue>& setting) {
  if (setting && setting->isBool()) return *setting->asBool();
  return true;
}

std::filesystem::path dir(const std::filesystem::path& root, std::string_view cwd) {
  return root / "projects" / pathSlug(cwd) / "memory";
}

// The hash wraps modulo 2^32 by unsigned arithmetic, and bytes are taken as unsigned so that
// non-ASCII text gives the same value on every platform. "a" gives 5381 * 33 + 97 = 177670,
// printed as "0002b606".
std::string djb2Hex(std::string_view text) {
  std::uint32_t hash = 5381;
  for (unsigned char c : text) hash = hash * 33 + c;
  return fmt::format("{:08x}", hash);
}

// "/home/a b" becomes "-home-a-b". The result names a project's folder, so changing the mapping
// would cut projects off from the digests they already have.
std::string pathSlug(std::string_view path) {
  std::string slug;
  slug.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      slug.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    slug.push_back('-');
    // One "-" per scalar: skip the whole UTF-8 sequence (a stray byte counts alone).
    std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // Only continuation bytes are skipped, so a sequence that breaks off early does not swallow
    // the character after it.
    std::size_t next = i + 1;
    while (next < path.size() && next < i + len && (static_cast<unsigned char>(path[next]) & 0xC0) == 0x80) ++next;
    i = next;
  }
  // The slug is pure ASCII by now, so the cut cannot split a character. Long paths give 200 + 1 +
  // 8 = 209 characters, and the hash of the full path tells apart those that share the first 200.
  if (slug.size() <= kSlugLimit) return slug;
  return slug.substr(0, kSlugLimit) + "-" + djb2Hex(path);
}

std::string clipLine(std::string_view text, std::size_t limit) {
  // Whitespace is collapsed before clipping, so long runs of it do not use up the limit.
  return sessiontext::clip(sessiontext::collapseWhitespace(text), limit);
}

std::optional<std::string> digest(std::string_view id, std::string_view cwd, const std::vector<SessionEvent>& events,
                                  WallTime now) {
  std::vector<std::string> prompts;
  std::vector<std::pair<std::string, std::int64_t>> tools;  // in first-call order
  std::vector<std::string> filesTouched;
  std::optional<WallTime> lastDate;
  // Points into `events`, which outlives the call.
  const RunResult* lastResult = nullptr;

  for (const auto& event : events) {
    // Taken from every kind of event, so the end date is that of the last event in the list.
    lastDate = event.timestamp;
    switch (event.type) {
      case SessionEvent::Kind::user:
        if (!event.blocks) break;
        for (const auto& block : *event.blocks) {
          const auto* textBlock = std::get_if<TextBlock>(&block);
          // The first 12 prompts that are not blank are kept; later ones are passed over.
          if (!textBlock || text::isBlank(textBlock->text) || prompts.size() >= kMaxPrompts) continue;
          prompts.push_back(clipLine(textBlock->text, kPromptLimit));
        }
        break;
      case SessionEvent::Kind::assistant:
        if (!event.blocks) break;
        for (const auto& block : *event.blocks) {
          const auto* use = std::get_if<ToolUseBlock>(&block);
          if (!use) continue;
          // A linear search in a vector keeps the order of first calls, which a map would replace
          // with the order of names.
          auto it = std::find_if(tools.begin(), tools.end(), [&](const auto& t) { return t.first == use->name; });
          if (it == tools.end()) {
            tools.emplace_back(use->name, 1);
          } else {
            ++it->second;
          }
          // The call is already counted; only these two tools go on to add a path to the file
          // list.
          if (use->name != "Write" && use->name != "Edit") continue;
          const JSONValue* path = use->input.find("file_path");
          if (!path || !path->isString()) continue;
          if (filesTouched.size() < kMaxFiles &&
              std::find(filesTouched.begin(), filesTouched.end(), *path->asString()) == filesTouched.end()) {
            filesTouched.push_back(*path->asString());
          }
        }
        break;
      case SessionEvent::Kind::result:
        if (event.result) lastResult = &*event.result;
        break;
      default:
        break;
    }
  }
  // A single prompt without a tool call is not worth a digest. One prompt with a tool call, or two
  // prompts without any, is enough.
  if (prompts.empty() || (prompts.size() == 1 && tools.empty())) return std::nullopt;

  std::string out = fmt::format("# Session {} \u2014 {}\n\n- cwd: {}\n", id, lastComponent(cwd), cwd);
  if (lastDate) out += fmt::format("- ended: {}\n", isotime::formatSeconds(*lastDate));
  if (lastResult) {
    out += fmt::format("- result: {}, {} turns, {} in / {} out tokens\n", RunResult::subtypeText(lastResult->subtype),
                       lastResult->numTurns, lastResult->usage.inputTokens, lastResult->usage.outputTokens);
  }
  out += "\nPrompts:\n";
  for (const auto& p : prompts) out += "- " + p + "\n";
  if (!tools.empty()) {
    out += "\nTools: ";
    for (std::size_t i = 0; i < tools.size(); ++i) {
      out += fmt::format("{}{}\u00D7{}", i ? ", " : "", tools[i].first, tools[i].second);
    }
    out += "\n";
  }
  if (!filesTouched.empty()) {
    out += "\nFiles:\n";
    for (const auto& f : filesTouched) out += "- " + f + "\n";
  }
  // The hook goes last because a prompt may contain "|", and `parseMarker` splits at the first two
  // bars only. `prompts.front()` exists because of the early return above.
  out += fmt::format("\n{} {} | {} | {} -->\n", kMarkerPrefix, id, indexDate(lastDate.value_or(now)),
                     clipLine(prompts.front(), kHookLimit));
  return out;
}

std::expected<void, files::FileError> flush(std::string_view sessionID, std::string_view cwd,
                                            const std::vector<SessionEvent>& events,
                                            const std::filesystem::path& dir) {
  auto text = digest(sessionID, cwd, events);
  // Too little to remember counts as success, and nothing on disk is touched.
  if (!text) return {};
  // The digest's name comes from the session id: it must stay a plain name inside the folder.
  if (!sessionid::usable(sessionID)) return std::unexpected(failure(EINVAL, dir / std::string(sessionID), "write"));
  // The folder must exist before the digest is written and before `rebuildIndex` locks and lists
  // it.
  if (auto made = files::ensureFolder(dir, 0700); !made) return std::unexpected(made.error());
  if (auto wrote = files::writeAtomically(dir / (std::string(sessionID) + ".md"), *text, 0600); !wrote) {
    return std::unexpected(wrote.error());
  }
  // Runs after the write so that the index includes the new digest. If it fails, the digest stays
  // and the next rebuild picks it up.
  return rebuildIndex(dir);
}

std::expected<void, files::FileError> rebuildIndex(const std::filesystem::path& dir) {
  // Held until the function returns. Otherwise two sessions ending together could each list the
  // folder, and the older listing, written last, would drop the newer digest.
  files::FolderLock serialised(dir);  // while the index is rebuilt
  auto names = listNames(dir);
  if (!names) return std::unexpected(names.error());

  std::vector<Entry> entries;
  for (const auto& name : *names) {
    if (!isDigestName(name)) continue;
    std::filesystem::path path = dir / name;
    WallTime mod = WallTime::min();
    std::int64_t size = -1;
    struct stat st {};
    // The state is taken before the file is read. If the file changes in between, the item is
    // stored under the old state and the next rebuild reads it again.
    if (::lstat(path.c_str(), &st) == 0) {
      mod = WallTime{std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds{st.st_mtim.tv_sec} +
                                                                    std::chrono::nanoseconds{st.st_mtim.tv_nsec})};
      size = static_cast<std::int64_t>(st.st_size);
    }
    std::optional<Marker> marker;
    if (auto cached = markers().get(path.string(), mod, size)) {
      marker = std::move(*cached);
    } else {
      markers().countRead();
      marker = readMarker(path);
      // Stored even when no marker was found, so such a file is not read again until it changes.
      markers().put(path.string(), MarkerCache::Item{mod, size, marker});
    }
    if (marker) entries.push_back(Entry{marker->id, marker->date, marker->hook, mod});
  }
  // Dates written by `indexDate` run from year to minute with fixed widths, so comparing them as
  // text orders them by time. Sessions ending in the same minute are ordered by file time and then
  // by id, which keeps the index stable whatever order the folder gives.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.date != b.date) return a.date > b.date;
    if (a.mod != b.mod) return a.mod > b.mod;
    return a.id > b.id;
  });

  std::string out = "# quv auto memory\n\n";
  std::size_t lines = 0;
  std::size_t trimmed = 0;
  for (const auto& e : entries) {
    std::string line = fmt::format("- [{}]({}.md) \u2014 {}\n", e.date, e.id, e.hook);
    // Both limits are tested before a line is added, so the index never ends in half an entry.
    // With 225 short entries, 200 are written and 25 counted as trimmed.
    if (lines < kIndexLines && out.size() + line.size() <= fileCap) {
      out += line;
      ++lines;
    } else {
      ++trimmed;
    }
  }
  if (trimmed > 0) {
    std::string note = fmt::format("\n\u2026 {} older session(s) trimmed ({}KiB cap)\n", trimmed, fileCap / 1024);
    // The note is left out rather than pushing the index over the cap.
    if (out.size() + note.size() <= fileCap) out += note;
  }
  return files::writeAtomically(dir / std::string(indexName), out, 0600);
}

std::optional<std::string> block(const std::filesystem::path& dir, std::optional<std::string_view> excluding) {
  auto bytes = transcriptfile::readWhole(dir / std::string(indexName));
  if (!bytes) return std::nullopt;
  std::string index = text::repairUTF8(*bytes);

  std::string excludedLink;
  // Matches the link form that `rebuildIndex` writes. With the brackets included, excluding "ab"
  // does not also hit "xab".
  if (excluding) excludedLink = "](" + std::string(*excluding) + ".md)";
  std::vector<std::string_view> headings;
  std::vector<std::string_view> entries;
  std::string_view rest = index;
  for (;;) {
    std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    if (line.starts_with("- [")) {
      if (!excluding || line.find(excludedLink) == std::string_view::npos) entries.push_back(line);
    } else if (entries.empty()) {
      headings.push_back(line);
    }
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (entries.empty()) return std::nullopt;

  // Entries are stored newest first, so the first 20 are the most recent.
  std::size_t shown = std::min(entries.size(), kBlockEntries);
  std::string text;
  for (auto h : headings) text.append(h).push_back('\n');
  for (std::size_t i = 0; i < shown; ++i) text.append(entries[i]).push_back('\n');
  // Signed, because an index may still list digests deleted since, which would make the difference
  // negative. With 30 digests and 20 shown, 10 remain.
  std::int64_t notShown = static_cast<std::int64_t>(digestCount(dir)) - static_cast<std::int64_t>(shown);
  if (excluding && sessionid::usable(*excluding)) {
    struct stat st {};
    // The excluded session is not reported as left out, but it is subtracted only if its file
    // exists and was therefore counted: 10 becomes 9.
    if (::stat((dir / (std::string(*excluding) + ".md")).c_str(), &st) == 0) --notShown;
  }
  if (notShown > 0) {
    text += fmt::format("\n\u2026 {} older session(s) not loaded \u2014 their digests are in the folder above\n",
                        notShown);
  }
  // The cap covers the index text; the heading lines added in the return come on top.
  if (text.size() > fileCap) text = std::string(text::bytePrefix(text, fileCap));
  return fmt::format("== auto memory (previous sessions in this project) ==\nDigest files: {}\n\n{}", dir.string(),
                     text);
}

std::size_t digestCount(const std::filesystem::path& dir) {
  auto names = listNames(dir);
  // A folder that cannot be listed counts as empty, so `block` merely leaves out its note.
  if (!names) return 0;
  return static_cast<std::size_t>(std::count_if(names->begin(), names->end(), isDigestName));
}

std::optional<Marker> parseMarker(std::string_view text) {
  std::string_view line;
  bool found = false;
  // Searches line by line from the end, so the marker that `digest` puts last wins over a similar
  // line earlier in the text.
  for (std::size_t end = text.size();;) {
    // At `end == 0` the subtraction would wrap around and the search would start over from the end
    // of the text.
    std::size_t start = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    std::string_view candidate = trimHorizontal(text.substr(from, end - from));
    if (candidate.starts_with(kMarkerPrefix)) {
      line = candidate;
      found = true;
      break;
    }
    if (start == std::string_view::npos) break;
    end = start;
  }
  if (!found) return std::nullopt;
  std::string_view rest = trimHorizontal(line.substr(kMarkerPrefix.size()));
  if (rest.ends_with("-->")) rest.remove_suffix(3);
  std::vector<std::string_view> parts;
  // At most two splits: "s1 | 2024-05-01 10:00 | fix a|b" gives the hook "fix a|b". With fewer
  // than two bars there are not three parts and the marker is refused.
  for (int splits = 0; splits < 2; ++splits) {
    std::size_t bar = rest.find('|');
    if (bar == std::string_view::npos) break;
    parts.push_back(rest.substr(0, bar));
    rest.remove_prefix(bar + 1);
  }
  parts.push_back(rest);
  if (parts.size() != 3) return std::nullopt;
  for (auto& p : parts) p = trimHorizontal(p);
  // The id and date are required because the index line is built from them; an empty hook is
  // accepted.
  if (parts[0].empty() || parts[1].empty()) return std::nullopt;
  return Marker{std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
}

}  // namespace quv::automemory
