/*
 * Stores each session as a folder holding a transcript of JSON lines and a meta file, and lists
 * sessions newest first. Operations on a session resolve its folder through folder(), which checks
 * the id and the way there, before touching files. Appends go through appendLine() under a
 * process-wide mutex, and updateMeta() reads, changes and writes a meta under another. A listing
 * takes a stamp of each meta file, asks the cache for metas with that stamp and decodes the rest.
 * An index file seeds that cache once and is rewritten after a listing that finds it behind.
 */
#include "engine/session/session_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>

#include "engine/base/ids.h"
#include "engine/session/session_id.h"
#include "engine/session/session_index.h"
#include "engine/session/transcript_file.h"
#include "engine/session/transcript_reader.h"

namespace quv {
namespace {

// Room for a line holding these blocks: their texts, an eighth more for escapes, and the rest of the line.
// A long answer's line then grows in place rather than being copied as it doubles; room it does not use is
// never touched, so it costs no memory.
std::size_t lineRoom(const std::optional<BlockList>& blocks) {
  std::size_t bytes = 0;
  if (blocks) {
    for (const Block& b : *blocks) {
      std::visit(
          [&](const auto& block) {
            using T = std::decay_t<decltype(block)>;
            if constexpr (std::is_same_v<T, TextBlock> || std::is_same_v<T, ThinkingBlock>) bytes += block.text.size();
            if constexpr (std::is_same_v<T, RedactedThinkingBlock> || std::is_same_v<T, ImageBlock>) bytes += block.data.size();
            if constexpr (std::is_same_v<T, ToolResultBlock>) bytes += block.content.size();
          },
          b);
    }
  }
  // A single text block of 8000 bytes reserves 8000 + 1000 + 512 = 9512 bytes. This is a
  // reservation and no limit: a line with more escapes still grows past it.
  return bytes + bytes / 8 + 512;
}

constexpr std::string_view kTranscript = "transcript.jsonl";
constexpr std::string_view kMeta = "meta.json";
constexpr std::string_view kLock = "lock";

files::FileError failure(int code, const std::filesystem::path& path, std::string_view op) {
  return files::FileError{code, path, fmt::format("{}: {}", op, std::strerror(code))};
}

// The mode given to open applies only to a file it creates, and the umask can narrow it; this sets
// the mode on a file that was already there as well. A failure is ignored.
void privatize(int fd) { (void)::fchmod(fd, 0600); }

std::expected<void, files::FileError> writeAll(int fd, const std::filesystem::path& path, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so EIO stands in for it; without this case the loop
    // could spin forever.
    if (wrote <= 0) return std::unexpected(failure(wrote < 0 ? errno : EIO, path, "write"));
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return {};
}

// The ids in a listing's metas.
template <typename Metas>
std::unordered_set<std::string_view> idsOf(const Metas& listing) {
  // The views point into the metas' own ids, so the listing must outlive the set.
  std::unordered_set<std::string_view> ids;
  ids.reserve(listing.size());
  for (const SessionMeta& meta : listing) ids.insert(meta.id);
  return ids;
}

}  // namespace

SessionAppendObserver& SessionAppendObserver::shared() {
  static SessionAppendObserver instance;
  return instance;
}

void SessionAppendObserver::set(Listener listener) {
  // An empty listener is stored as a null pointer, so callers need to test the pointer alone. The
  // allocation is done before the lock is taken.
  auto next = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
  std::lock_guard g(lock);
  listener_ = std::move(next);
}

// Returns a share of the listener, which lets the caller run it without holding this lock. A
// listener replaced in the meantime stays alive until that call ends.
std::shared_ptr<const SessionAppendObserver::Listener> SessionAppendObserver::listener() const {
  std::lock_guard g(lock);
  return listener_;
}

// Answers all looks under one lock; out[i] belongs to looks[i] and is null when the name is
// unknown or its stamp differs. Names come joined in one string: "ab" and "cde" arrive as "abcde"
// with the slices (0, 2) and (2, 3).
std::vector<std::shared_ptr<const SessionMeta>> SessionStore::MetaCache::lookup(std::string_view names,
                                                                                std::span<const Look> looks) const {
  std::vector<std::shared_ptr<const SessionMeta>> out(looks.size());
  std::lock_guard g(lock);
  for (std::size_t i = 0; i < looks.size(); ++i) {
    auto it = entries_.find(names.substr(looks[i].nameAt, looks[i].nameSize));
    if (it != entries_.end() && it->second.first == looks[i].stamp) out[i] = it->second.second;
  }
  return out;
}

std::shared_ptr<const SessionMeta> SessionStore::MetaCache::lookup(std::string_view id, const Stamp& stamp) const {
  std::lock_guard g(lock);
  auto it = entries_.find(id);
  if (it == entries_.end() || !(it->second.first == stamp)) return nullptr;
  return it->second.second;
}

std::shared_ptr<const SessionMeta> SessionStore::MetaCache::store(const std::string& id, const Stamp& stamp,
                                                                  SessionMeta meta) {
  auto shared = std::make_shared<const SessionMeta>(std::move(meta));
  std::lock_guard g(lock);
  entries_.insert_or_assign(id, std::pair{stamp, shared});
  // A new generation marks any index written earlier as behind, so the next listing writes it
  // again.
  ++generation_;
  return shared;
}

void SessionStore::MetaCache::forget(const std::string& id) {
  std::lock_guard g(lock);
  // Forgetting a name that was not cached leaves the generation alone. Otherwise a stray file in
  // the sessions folder would make every listing rewrite the index.
  if (entries_.erase(id) != 0) ++generation_;
}

// Callers that arrive during the first read wait for it to finish. The cache's own mutex is not
// held here, which lets the callback call seed() and indexHolds().
void SessionStore::MetaCache::readIndexOnce(const std::function<void()>& read) { std::call_once(indexRead_, read); }

void SessionStore::MetaCache::seed(std::span<const IndexEntry> entries) {
  std::lock_guard g(lock);
  entries_.reserve(entries_.size() + entries.size());
  // An entry already present wins over the one from the index, as it was decoded from the meta
  // file by this process. The generation stays as it is, because seeding adds nothing that the
  // index lacks.
  for (const IndexEntry& entry : entries) entries_.try_emplace(entry.name, entry.stamp, entry.meta);
}

void SessionStore::MetaCache::indexHolds(std::size_t listed, std::uint64_t generation) {
  std::lock_guard g(lock);
  index_ = std::pair{listed, generation};
}

// True while the index matches both the cache and the folder. The generation catches metas decoded
// or forgotten since; the count catches a session whose folder has gone, which a listing does not
// meet and so does not forget. With 12 sessions indexed at generation 5, either 11 listed or
// generation 6 gives false.
bool SessionStore::MetaCache::indexHoldsListing(std::size_t listed) const {
  std::lock_guard g(lock);
  return index_ && index_->first == listed && index_->second == generation_;
}

std::uint64_t SessionStore::MetaCache::generation() const {
  std::lock_guard g(lock);
  return generation_;
}

// The cache can still hold sessions whose folders have gone, and the filter keeps them out of the
// index. It compares the id inside the meta, while the name handed out is the folder's. Metas are
// shared and not copied, so the lock is held briefly.
std::vector<SessionStore::IndexEntry> SessionStore::MetaCache::entriesAmong(
    const std::unordered_set<std::string_view>& ids) const {
  std::vector<IndexEntry> out;
  std::lock_guard g(lock);
  out.reserve(std::min(ids.size(), entries_.size()));
  for (const auto& [name, entry] : entries_) {
    if (ids.contains(entry.second->id)) out.push_back({name, entry.first, entry.second});
  }
  return out;
}

std::size_t SessionStore::MetaCache::size() const {
  std::lock_guard g(lock);
  return entries_.size();
}

std::uint64_t SessionStore::MetaCache::decodes() const {
  std::lock_guard g(lock);
  return decodes_;
}

void SessionStore::MetaCache::countDecode() {
  std::lock_guard g(lock);
  ++decodes_;
}

std::uint64_t SessionStore::MetaCache::changes() const {
  std::lock_guard g(lock);
  return changes_;
}

void SessionStore::MetaCache::countChange() {
  std::lock_guard g(lock);
  ++changes_;
}

// The root is copied and not moved, since both arguments are made from it and their order of
// evaluation is not fixed.
SessionStore::SessionStore(std::filesystem::path root) : SessionStore(root, root / "sessions") {}

// The sessions path is built from root_, because the parameter has been moved from by then; root_
// must therefore stay declared before sessions_. Each store built here starts with an empty cache
// of its own.
SessionStore::SessionStore(std::filesystem::path root, std::filesystem::path trusted)
    : root_(std::move(root)), sessions_(root_ / "sessions"), trusted_(std::move(trusted)),
      metaCache_(std::make_shared<MetaCache>()) {}

// One mutex for the whole process and not one per store, since several store objects can point at
// the same folder.
std::mutex& SessionStore::appendLock() {
  static std::mutex instance;
  return instance;
}

std::mutex& SessionStore::metaLock() {
  static std::mutex instance;
  return instance;
}

// The line is complete, newline included, before any file is touched, so a value that cannot be
// encoded leaves the transcript as it was.
std::expected<std::string, SessionStoreError> SessionStore::encodeLine(const SessionEvent& event) {
  std::string line;
  line.reserve(lineRoom(event.blocks));
  if (!event.appendJSON(line)) {
    return std::unexpected(SessionStoreError::decoding("the event holds a value that JSON cannot express"));
  }
  line.push_back('\n');
  return line;
}

std::expected<std::filesystem::path, SessionStoreError> SessionStore::folder(std::string_view id) const {
  auto dir = sessionid::folder(sessionsFolder(), id, trusted_);
  if (!dir) return std::unexpected(SessionStoreError::notFound(std::string(id)));
  return std::move(*dir);
}

// The nested store keeps this store's trusted folder, so the steps through the parent session's
// folder are checked as well. Its sessions end up in <sessions>/<id>/subagents/sessions/<sub id>.
std::expected<SessionStore, SessionStoreError> SessionStore::subagents(std::string_view id) const {
  auto dir = folder(id);
  if (!dir) return std::unexpected(dir.error());
  return SessionStore(*dir / "subagents", trusted_);
}

std::expected<std::filesystem::path, SessionStoreError> SessionStore::transcriptPath(std::string_view id) const {
  auto dir = folder(id);
  if (!dir) return std::unexpected(dir.error());
  return *dir / kTranscript;
}

std::expected<std::filesystem::path, SessionStoreError> SessionStore::lockPath(std::string_view id) const {
  auto dir = folder(id);
  if (!dir) return std::unexpected(dir.error());
  return *dir / kLock;
}

std::expected<void, SessionStoreError> SessionStore::makePrivateDirectory(std::string_view id) const {
  auto dir = folder(id);
  if (!dir) return std::unexpected(dir.error());
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (ec) return std::unexpected(SessionStoreError::file(failure(ec.value(), *dir, "mkdir")));
  // Looked at again now that every folder on the way exists.
  if (!folder(id)) return std::unexpected(SessionStoreError::notFound(std::string(id)));
  // Sets the mode whatever the umask made of it, and also on a folder that existed before, which
  // create_directories accepts without an error. Parent folders created on the way keep their
  // default mode.
  if (::chmod(dir->c_str(), 0700) != 0) {
    return std::unexpected(SessionStoreError::file(failure(errno, *dir, "chmod")));
  }
  return {};
}

std::expected<TranscriptRead, SessionStoreError> SessionStore::readTranscript(std::string_view id) const {
  auto path = transcriptPath(id);
  if (!path) return std::unexpected(path.error());
  return transcript_reader::read(std::string(id), *path);
}

// Hands events to the taker through readEach, where readTranscript() uses the reader's plain read.
std::expected<TranscriptRead, SessionStoreError> SessionStore::readTranscriptEach(
    std::string_view id, const transcript_reader::EventTaker& take) const {
  auto path = transcriptPath(id);
  if (!path) return std::unexpected(path.error());
  return transcript_reader::readEach(std::string(id), *path, take);
}

std::expected<std::vector<SessionEvent>, SessionStoreError> SessionStore::read(std::string_view id) const {
  auto got = readTranscript(id);
  if (!got) return std::unexpected(got.error());
  return std::move(got->events);
}

std::expected<void, SessionStoreError> SessionStore::append(const SessionEvent& event, std::string_view id) const {
  auto path = transcriptPath(id);
  if (!path) return std::unexpected(path.error());
  struct stat st {};
  // A missing transcript is reported before any encoding is done. The file can still vanish
  // afterwards, which appendLine() answers with the same error when the open gives ENOENT.
  if (::lstat(path->c_str(), &st) != 0) return std::unexpected(SessionStoreError::notFound(std::string(id)));
  auto line = encodeLine(event);
  if (!line) return std::unexpected(line.error());
  return appendLine(std::string(id), event, *line);
}

// Expects a line from encodeLine(), newline included. The mutex orders the threads of this process
// and the lock on the descriptor comes after it; both are held across mending and writing.
std::expected<void, SessionStoreError> SessionStore::appendLine(const std::string& id, const SessionEvent& event,
                                                                std::string_view line) const {
  auto dir = folder(id);
  if (!dir) return std::unexpected(dir.error());
  const std::filesystem::path path = *dir / kTranscript;
  std::lock_guard g(appendLock());
  auto fd = transcriptfile::openForAppend(path);
  if (!fd) {
    if (fd.error().code == ENOENT) return std::unexpected(SessionStoreError::notFound(id));
    return std::unexpected(SessionStoreError::file(fd.error()));
  }
  if (auto locked = transcriptfile::lockForAppend(fd->get(), path); !locked) {
    return std::unexpected(SessionStoreError::file(locked.error()));
  }
  // Mended under the lock and before the write, because the new line goes directly behind whatever
  // the file ends with.
  auto mended = transcriptfile::mendTail(fd->get(), path, transcript_reader::isWhole);
  if (!mended) return std::unexpected(SessionStoreError::file(mended.error()));
  if (auto wrote = transcriptfile::writeAtEnd(fd->get(), path, line); !wrote) {
    return std::unexpected(SessionStoreError::file(wrote.error()));
  }
  // Runs once the line is written and with appendLock() still held, so events of this process are
  // reported in the order they were written. The mutex is not recursive: a listener must not
  // append or clear on the same thread.
  if (auto listener = SessionAppendObserver::shared().listener()) (*listener)(id, event);
  return {};
}

std::expected<SessionMeta, SessionStoreError> SessionStore::create(std::string_view cwd, std::string_view model,
                                                                   std::string_view permissionMode,
                                                                   WallTime now) const {
  std::string id = ids::uuidLower();
  if (auto made = makePrivateDirectory(id); !made) return std::unexpected(made.error());
  SessionMeta meta;
  meta.id = id;
  meta.cwd = std::string(cwd);
  meta.createdAt = now;
  meta.updatedAt = now;
  meta.model = std::string(model);
  meta.permissionMode = std::string(permissionMode);

  // The block only creates an empty private file; its descriptor closes at the end of the scope,
  // and appendLine() opens the file again for itself.
  std::filesystem::path path = sessionsFolder() / id / kTranscript;
  {
    auto fd = files::openNoFollow(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!fd) return std::unexpected(SessionStoreError::notFound(id));
    privatize(fd->get());
  }
  SessionEvent header = SessionEvent::header(formatVersion, now);
  auto line = encodeLine(header);
  if (!line) return std::unexpected(line.error());
  if (auto appended = appendLine(id, header, *line); !appended) return std::unexpected(appended.error());
  // The meta comes last. Until it exists, meta() reports the session as not found and listings
  // leave it out, so a creation that stops halfway does not show up as a session.
  if (auto written = writeMeta(meta); !written) return std::unexpected(written.error());
  return meta;
}

std::expected<SessionMeta, SessionStoreError> SessionStore::fork(std::string_view sourceID, WallTime now) const {
  auto source = meta(sourceID);
  if (!source) return std::unexpected(source.error());
  auto sourcePath = transcriptPath(sourceID);
  if (!sourcePath) return std::unexpected(sourcePath.error());
  // Read once into memory, so that an append to the source during the fork cannot come between
  // what is validated and what is copied.
  auto bytes = transcriptfile::readWhole(*sourcePath);
  if (!bytes) return std::unexpected(SessionStoreError::notFound(std::string(sourceID)));
  // Validate exactly the bytes that will be copied.
  if (auto valid = transcript_reader::parse(std::string(sourceID), *bytes); !valid) {
    return std::unexpected(valid.error());
  }

  std::string id = ids::uuidLower();
  if (auto made = makePrivateDirectory(id); !made) return std::unexpected(made.error());
  std::filesystem::path path = sessionsFolder() / id / kTranscript;
  {
    auto fd = files::openNoFollow(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!fd) return std::unexpected(SessionStoreError::file(fd.error()));
    // The copy bypasses appendLine(), so the observer hears nothing of the events in it. The
    // header line is the source's own, with its date.
    if (auto wrote = writeAll(fd->get(), path, *bytes); !wrote) {
      return std::unexpected(SessionStoreError::file(wrote.error()));
    }
    privatize(fd->get());
  }
  // The folder, title, model and mode carry over, both dates start at now, and the tools allowed
  // in the source session are left out, so they have to be granted again.
  SessionMeta meta;
  meta.id = id;
  meta.cwd = source->cwd;
  meta.title = source->title;
  meta.createdAt = now;
  meta.updatedAt = now;
  meta.model = source->model;
  meta.permissionMode = source->permissionMode;
  meta.forkedFrom = std::string(sourceID);
  if (auto written = writeMeta(meta); !written) return std::unexpected(written.error());
  return meta;
}

std::expected<SessionMeta, SessionStoreError> SessionStore::clear(std::string_view id, WallTime now) const {
  // Reads the transcript just to validate it: one that does not parse is refused and stays as it
  // is.
  if (auto valid = read(id); !valid) return std::unexpected(valid.error());
  auto current = meta(id);
  if (!current) return std::unexpected(current.error());
  auto line = encodeLine(SessionEvent::header(formatVersion, now));
  if (!line) return std::unexpected(line.error());

  auto path = transcriptPath(id);
  if (!path) return std::unexpected(path.error());
  // Held until the meta is written, so no append from this process lands between the two writes or
  // goes to the file being replaced.
  std::lock_guard g(appendLock());
  if (auto wrote = files::writeAtomically(*path, *line, 0600); !wrote) {
    return std::unexpected(SessionStoreError::file(wrote.error()));
  }
  (void)::chmod(path->c_str(), 0600);
  // The id, folder, model, mode, creation date and fork origin stay; the title and the session's
  // tool grants go with the conversation.
  current->title.reset();
  current->updatedAt = now;
  current->sessionAllowedTools.clear();
  if (auto written = writeMeta(*current); !written) return std::unexpected(written.error());
  return *current;
}

std::expected<SessionMeta, SessionStoreError> SessionStore::meta(std::string_view id) const {
  auto dir = folder(id);
  if (!dir) return std::unexpected(dir.error());
  return metaIn(*dir, id);
}

// Takes a folder the caller has already resolved and reads the file directly, past the cache. A
// file that cannot be read counts as not found, while bad JSON or a bad member is a decoding
// error.
std::expected<SessionMeta, SessionStoreError> SessionStore::metaIn(const std::filesystem::path& dir,
                                                                   std::string_view id) const {
  auto bytes = transcriptfile::readWhole(dir / kMeta);
  if (!bytes) return std::unexpected(SessionStoreError::notFound(std::string(id)));
  auto json = JSONValue::parse(*bytes);
  if (!json) return std::unexpected(SessionStoreError::decoding(json.error().describe()));
  auto decoded = SessionMeta::fromJSON(*json);
  if (!decoded) return std::unexpected(SessionStoreError::decoding(decoded.error().describe()));
  return std::move(*decoded);
}

std::expected<void, SessionStoreError> SessionStore::writeMeta(const SessionMeta& meta) const {
  auto dir = folder(meta.id);
  if (!dir) return std::unexpected(dir.error());
  std::string text;
  // Encoded in memory first, so a value JSON cannot express leaves the old meta file in place.
  if (!meta.toJSON().appendJSON(text)) {
    return std::unexpected(SessionStoreError::decoding("the meta holds a value that JSON cannot express"));
  }
  auto wrote = files::writeAtomically(*dir / kMeta, text, 0600);
  // Counted whether or not the write succeeded. The cached meta is not updated here; a listing
  // notices the changed file by its stamp.
  metaCache_->countChange();
  if (!wrote) return std::unexpected(SessionStoreError::file(wrote.error()));
  return {};
}

// The read, the change and the write happen under one lock, so two updates in this process cannot
// overwrite each other's change. The callback must not call updateMeta() itself, and the id it
// leaves in the meta decides which folder is written.
std::expected<SessionMeta, SessionStoreError> SessionStore::updateMeta(
    const SessionMeta& fallback, const std::function<void(SessionMeta&)>& change) const {
  std::lock_guard g(metaLock());
  // The fallback is used for any failure, so a missing or undecodable meta is replaced by the
  // fallback with the change applied.
  SessionMeta current = meta(fallback.id).value_or(fallback);
  change(current);
  if (auto written = writeMeta(current); !written) return std::unexpected(written.error());
  return current;
}

std::optional<SessionStore::Stamp> SessionStore::listedStamp(std::string_view name, int sessionsFD,
                                                             bool isFolder) const {
  struct stat st {};
  bool found = false;
  if (sessionsFD >= 0 && sessionid::usable(name)) {
    // The store's own sessions folder, open: the session's folder is the one step below it to check, and
    // both looks go from the open folder rather than along the whole path.
    char meta[512];
    // The name, a slash, "meta.json" and the closing zero must fit in 512 bytes, which allows
    // names of up to 501. A longer one is treated as having no meta.
    if (name.size() + 1 + kMeta.size() < sizeof meta) {
      std::memcpy(meta, name.data(), name.size());
      meta[name.size()] = '/';
      std::memcpy(meta + name.size() + 1, kMeta.data(), kMeta.size());
      meta[name.size() + 1 + kMeta.size()] = '\0';
      // Cutting the buffer at the slash turns "abc/meta.json" into "abc" for a look at the folder
      // itself. That look is needed because AT_SYMLINK_NOFOLLOW guards the last step of a path
      // alone: a link in place of the folder would be followed. Callers that already know it is a
      // folder skip it.
      if (!isFolder) {
        meta[name.size()] = '\0';
        isFolder = ::fstatat(sessionsFD, meta, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        meta[name.size()] = '/';
      }
      found = isFolder && ::fstatat(sessionsFD, meta, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
  } else if (sessionsFD < 0) {
    const auto dir = folder(name);
    found = dir && ::lstat((*dir / kMeta).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  if (!found) return std::nullopt;
  // The time is folded into nanoseconds: 5 s and 7 ns become 5000000007. The inode and the size
  // join it, so that a replaced file can be told apart even when its time is the same.
  return Stamp{st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
               static_cast<std::int64_t>(st.st_size)};
}

std::shared_ptr<const SessionMeta> SessionStore::decodedMeta(std::string_view name, const Stamp& stamp) const {
  const std::string id(name);
  const auto dir = folder(id);
  if (!dir) return nullptr;
  metaCache_->countDecode();
  auto decoded = metaIn(*dir, id);
  if (!decoded) return nullptr;
  // Stored under the stamp taken before the file was read. If the file changed in between, the
  // next look finds a different stamp and decodes again. A failed decode is not remembered, so it
  // is tried again at the next listing.
  return metaCache_->store(id, stamp, std::move(*decoded));
}

void SessionStore::readIndex() const {
  if (!ownsFolder()) return;
  metaCache_->readIndexOnce([this] {
    // Taken before the read: if another thread stores a meta meanwhile, the index counts as behind
    // and gets rewritten. Seeded entries are still checked against the files' stamps, so an
    // outdated index costs decodes and does not give wrong metas.
    const std::uint64_t generation = metaCache_->generation();
    auto contents = sessionindex::read(indexFile());
    if (!contents) return;
    metaCache_->seed(contents->entries);
    metaCache_->indexHolds(contents->listed, generation);
  });
}

// Gives nothing when the index is already up to date. The update holds shares of the metas, so it
// can be written after the listing has gone.
std::optional<SessionStore::IndexUpdate> SessionStore::indexUpdate(std::span<const SessionMeta> listing) const {
  if (!ownsFolder() || metaCache_->indexHoldsListing(listing.size())) return std::nullopt;
  return indexUpdateOf(idsOf(listing), listing.size());
}

std::optional<SessionStore::IndexUpdate> SessionStore::indexUpdateOf(std::unordered_set<std::string_view> ids,
                                                                     std::size_t listed) const {
  IndexUpdate update;
  // Read before the entries are collected, so a change between the two makes the index look older
  // than it is, which costs one more write and loses nothing.
  update.generation = metaCache_->generation();
  update.listed = listed;
  update.entries = metaCache_->entriesAmong(ids);
  return update;
}

void SessionStore::writeIndex(const IndexUpdate& update) const {
  // Recorded only after a successful write; after a failed one the next listing tries again.
  if (sessionindex::write(indexFile(), update.listed, update.entries)) {
    metaCache_->indexHolds(update.listed, update.generation);
  }
}

void SessionStore::keepIndex(std::span<const SessionMeta> listing) const {
  if (auto update = indexUpdate(listing)) writeIndex(*update);
}

void SessionStore::keepIndex(const SessionList& listing) const {
  // Checked before the set of ids is built, so an unchanged listing pays for two comparisons
  // alone.
  if (!ownsFolder() || metaCache_->indexHoldsListing(listing.size())) return;
  if (auto update = indexUpdateOf(idsOf(listing), listing.size())) writeIndex(*update);
}

SessionList SessionStore::list() const {
  if (!ownsFolder()) {
    std::vector<SessionMeta> out = listed(names());
    sortNewestFirst(out);
    return SessionList::of(std::move(out));
  }
  // The store's own folder, read once: a directory entry that shows a folder needs no look of its own,
  // and the metas are put in order before they are copied out.
  readIndex();
  // First every look at the folder, then the cache's answers for them all at once: the walk through the
  // kernel's caches and the walk through ours do not push each other out of the processor's.
  std::vector<MetaCache::Look> looks;
  looks.reserve(metaCache_->size());
  std::string names;
  names.reserve(metaCache_->size() * 37);
  if (DIR* dir = ::opendir(sessionsFolder().c_str())) {
    const int fd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (!sessionid::usable(name)) continue;
      const bool folder = entry->d_type == DT_DIR;
      // Some file systems report no type; listedStamp() then looks at the folder itself. Entries
      // of any other type, links included, get no stamp and are not looked at.
      const auto stamp = folder || entry->d_type == DT_UNKNOWN ? listedStamp(name, fd, folder) : std::nullopt;
      if (!stamp) {
        metaCache_->forget(std::string(name));  // a link, a file, or a folder without a meta file
        continue;
      }
      // Offsets and not views, because the string can move as it grows. The name must be copied in
      // any case, since the next readdir may overwrite the entry.
      looks.push_back({names.size(), name.size(), *stamp});
      names.append(name);
    }
    ::closedir(dir);
  }
  std::vector<std::shared_ptr<const SessionMeta>> metas = metaCache_->lookup(names, looks);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < looks.size(); ++i) {
    if (!metas[i]) metas[i] = decodedMeta(std::string_view(names).substr(looks[i].nameAt, looks[i].nameSize), looks[i].stamp);
    // Closes the gaps in place: [A, null, C] becomes [A, C]. kept never passes i, so no meta is
    // overwritten before it has been read.
    if (metas[i]) metas[kept++] = std::move(metas[i]);
  }
  metas.resize(kept);
  // Sorted by keys held next to each other: comparing through the pointers would reach into every meta
  // many times over.
  struct Key {
    WallTime updatedAt;
    std::uint32_t index;
  };
  std::vector<Key> order;
  order.reserve(metas.size());
  for (std::size_t i = 0; i < metas.size(); ++i) order.push_back({metas[i]->updatedAt, static_cast<std::uint32_t>(i)});
  std::sort(order.begin(), order.end(), [&](const Key& a, const Key& b) {
    // The same order as newerFirst(), which the other branch sorts by; change both together. The
    // id settles equal dates, so that the order does not vary between listings.
    if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
    return metas[a.index]->id > metas[b.index]->id;
  });
  std::vector<std::shared_ptr<const SessionMeta>> out;
  out.reserve(metas.size());
  // The keys index into metas, which must stay unmoved until here. Each index occurs once, so
  // every pointer can be moved out.
  for (const Key& key : order) out.push_back(std::move(metas[key.index]));
  SessionList listing(std::move(out));
  keepIndex(listing);
  return listing;
}

// A folder that cannot be opened gives an empty list. Names are checked for form alone; whether
// each is a folder with a meta is left to listed().
std::vector<std::string> SessionStore::names() const {
  std::vector<std::string> names;
  DIR* dir = ::opendir(sessionsFolder().c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (sessionid::usable(name)) names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// The result follows the order of the names, with the sessions that have no usable meta left out;
// sorting is up to the caller.
std::vector<SessionMeta> SessionStore::listed(std::span<const std::string> names) const {
  readIndex();
  std::vector<SessionMeta> out;
  out.reserve(names.size());
  // Sessions of the store's own folder are looked at from that folder, opened once; a store below another
  // store's sessions checks every folder on the way.
  const int fd = sessionsFolder().native() == trusted_.native()
                     ? ::open(sessionsFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                     : -1;
  // A descriptor of -1 also stands for a store below another one, which has to go on by paths; the
  // second test singles out the failed open.
  if (fd < 0 && sessionsFolder().native() == trusted_.native()) {
    for (const auto& name : names) metaCache_->forget(name);  // no folder, no sessions
    return out;
  }
  // Every look first, then the cache's answers for them all under one lock (readers of other parts of the
  // folder take turns at it far less often than at one lookup a session).
  std::vector<MetaCache::Look> looks;
  looks.reserve(names.size());
  std::string joined;
  joined.reserve(names.size() * 37);
  for (const auto& name : names) {
    const auto stamp = listedStamp(name, fd, false);
    if (!stamp) {
      metaCache_->forget(name);
      continue;
    }
    looks.push_back({joined.size(), name.size(), *stamp});
    joined.append(name);
  }
  // Closed before decoding, which goes by path and needs no descriptor.
  if (fd >= 0) ::close(fd);
  const std::vector<std::shared_ptr<const SessionMeta>> metas = metaCache_->lookup(joined, looks);
  for (std::size_t i = 0; i < looks.size(); ++i) {
    auto meta = metas[i] ? metas[i]
                         : decodedMeta(std::string_view(joined).substr(looks[i].nameAt, looks[i].nameSize),
                                       looks[i].stamp);
    if (meta) out.push_back(*meta);
  }
  return out;
}

bool SessionStore::newerFirst(const SessionMeta& a, const SessionMeta& b) {
  if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
  return a.id > b.id;
}

void SessionStore::sortNewestFirst(std::vector<SessionMeta>& sessions) {
  std::sort(sessions.begin(), sessions.end(), &SessionStore::newerFirst);
}

std::expected<void, SessionStoreError> SessionStore::remove(std::string_view id, const Discard& discard) const {
  auto dir = folder(id);
  if (!dir) return std::unexpected(dir.error());
  // A folder without a readable meta is refused and stays where it is.
  if (auto current = meta(id); !current) return std::unexpected(current.error());
  auto discarded = discard(*dir);
  // Counted even when the discard failed, as it may have changed the folder before failing. The
  // cache entry stays, but listings start from the names found on disk and do not reach it.
  metaCache_->countChange();
  if (!discarded) return std::unexpected(SessionStoreError::file(discarded.error()));
  return {};
}

}  // namespace quv
