// SessionStore: every conversation on disk under one root folder, one folder per session holding the
// JSON Lines transcript, the meta file and the lock file. Every reader and writer of transcripts goes
// through it. A store is a small value (its root and a shared metadata cache); all state lives in the
// files, so any number of stores in any threads may work on one root.
//
// The listing index "session-index", beside the sessions folder (<root>/session-index, mode 0600), holds the
// decoded meta files of the last whole listing with their stamps. The first listing of a store reads it into
// the cache, so a new process lists without opening each meta file; every entry still has to match its
// meta file's stamp, so a missing, stale or damaged index only costs the decoding it would have saved. A
// whole listing that found something the index does not hold writes it again (the store's own sessions
// folder only; the stores of subagents keep none).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/clock.h"
#include "engine/base/files.h"
#include "engine/session/session_event.h"
#include "engine/session/session_list.h"
#include "engine/session/session_meta.h"
#include "engine/session/session_store_error.h"
#include "engine/session/transcript_reader.h"

namespace quv {

// The one process-wide listener that hears every successful append (the remote link mirrors sessions
// with it). It runs on the appending thread while the append lock is held, so it must not append.
class SessionAppendObserver final {
 public:
  using Listener = std::function<void(const std::string& sessionID, const SessionEvent& event)>;
  static SessionAppendObserver& shared();
  // Installs a listener, or removes it when given none.
  void set(Listener listener);
  std::shared_ptr<const Listener> listener() const;

 private:
  mutable std::mutex lock;
  std::shared_ptr<const Listener> listener_;
};

class SessionStore {
 public:
  static constexpr std::int64_t formatVersion = 1;
  static constexpr std::string_view indexFileName = "session-index";

  // The identity of one version of a meta.json file.
  struct Stamp {
    ino_t inode = 0;
    std::int64_t modifiedNanos = 0;
    std::int64_t size = 0;
    bool operator==(const Stamp&) const = default;
  };
  // One meta of the listing index: the session's folder name, its meta file's stamp and the decoded meta.
  struct IndexEntry {
    std::string name;
    Stamp stamp;
    std::shared_ptr<const SessionMeta> meta;
  };
  // Decoded meta files by session id, each valid while its file keeps its stamp. Lookups hand out the
  // cached meta itself, which is never changed once stored.
  class MetaCache final {
   public:
    std::shared_ptr<const SessionMeta> lookup(std::string_view id, const Stamp& stamp) const;
    // The same for many sessions at once: each look names a stretch of `names` and the stamp it found.
    struct Look {
      std::size_t nameAt = 0;
      std::size_t nameSize = 0;
      Stamp stamp;
    };
    std::vector<std::shared_ptr<const SessionMeta>> lookup(std::string_view names, std::span<const Look> looks) const;
    // Keeps the meta and hands it out.
    std::shared_ptr<const SessionMeta> store(const std::string& id, const Stamp& stamp, SessionMeta meta);
    void forget(const std::string& id);
    std::size_t size() const;  // metas held
    // How many meta files listing has decoded through this cache.
    std::uint64_t decodes() const;
    void countDecode();
    // How many times a store sharing this cache has written or removed a meta file (counted once the file
    // is done with): a listing read while the count stayed the same saw every such change of the process.
    std::uint64_t changes() const;
    void countChange();

    // The listing index's part: `read` runs once per cache, before the first listing that needs it (other
    // listings wait for it); `seed` adds the metas the index holds without counting decodes.
    void readIndexOnce(const std::function<void()>& read);
    void seed(std::span<const IndexEntry> entries);
    // Records that the index file holds a listing of `listed` metas as the cache had them at `generation`.
    void indexHolds(std::size_t listed, std::uint64_t generation);
    // Whether the index file holds a listing of `listed` metas as the cache has them now.
    bool indexHoldsListing(std::size_t listed) const;
    // Counts every meta stored or dropped.
    std::uint64_t generation() const;
    // The entries whose meta has one of the ids.
    std::vector<IndexEntry> entriesAmong(const std::unordered_set<std::string_view>& ids) const;

   private:
    struct Hash {
      using is_transparent = void;
      std::size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
    };
    mutable std::mutex lock;
    std::unordered_map<std::string, std::pair<Stamp, std::shared_ptr<const SessionMeta>>, Hash, std::equal_to<>>
        entries_;
    std::uint64_t decodes_ = 0;
    std::uint64_t changes_ = 0;
    std::once_flag indexRead_;
    std::uint64_t generation_ = 0;
    std::optional<std::pair<std::size_t, std::uint64_t>> index_;  // entries the file holds, at which generation
  };

  // The caller's way of getting rid of a session folder (the app moves it to the trash).
  using Discard = std::function<std::expected<void, files::FileError>(const std::filesystem::path& folder)>;

  // A store rooted at `root` with an empty cache; nothing is touched on disk.
  explicit SessionStore(std::filesystem::path root);

  const std::filesystem::path& root() const { return root_; }
  // The folder from which down no link is followed: the sessions folder of the outermost store.
  const std::filesystem::path& trustedFolder() const { return trusted_; }
  const MetaCache& metaCache() const { return *metaCache_; }

  // The store of a session's subagents, rooted at <root>/sessions/<id>/subagents, with its own cache.
  std::expected<SessionStore, SessionStoreError> subagents(std::string_view id) const;
  std::expected<std::filesystem::path, SessionStoreError> transcriptPath(std::string_view id) const;
  std::expected<std::filesystem::path, SessionStoreError> lockPath(std::string_view id) const;

  std::expected<SessionMeta, SessionStoreError> create(std::string_view cwd, std::string_view model,
                                                       std::string_view permissionMode, WallTime now) const;
  // A new session holding a byte-for-byte copy of the source's transcript.
  std::expected<SessionMeta, SessionStoreError> fork(std::string_view sourceID, WallTime now) const;
  // Empties the conversation in place: a new header, no title, no session grants.
  std::expected<SessionMeta, SessionStoreError> clear(std::string_view id, WallTime now) const;
  std::expected<std::vector<SessionEvent>, SessionStoreError> read(std::string_view id) const;
  std::expected<TranscriptRead, SessionStoreError> readTranscript(std::string_view id) const;
  // The same, handing each event to `take` as it is read (transcript_reader::readEach).
  std::expected<TranscriptRead, SessionStoreError> readTranscriptEach(std::string_view id,
                                                                      const transcript_reader::EventTaker& take) const;
  std::expected<void, SessionStoreError> append(const SessionEvent& event, std::string_view id) const;
  std::expected<SessionMeta, SessionStoreError> meta(std::string_view id) const;
  std::expected<void, SessionStoreError> writeMeta(const SessionMeta& meta) const;
  // Changes one session's meta file on top of what is stored now: under the process-wide meta lock, reads
  // the stored meta of `fallback.id` (or takes `fallback` when it cannot be read), applies `change` and
  // writes the result, which it gives back. `change` must not call back into the store.
  std::expected<SessionMeta, SessionStoreError> updateMeta(const SessionMeta& fallback,
                                                           const std::function<void(SessionMeta&)>& change) const;
  // Every readable session, newest first; never fails. The metas are the cache's own, shared, not copied.
  SessionList list() const;
  // What list() is made of, for a listing split over threads: the names in the sessions folder that can be
  // session ids, the readable sessions among some of them (in their order), and the order of the list (a
  // strict order: the newer first, between equal times the greater id).
  std::vector<std::string> names() const;
  std::vector<SessionMeta> listed(std::span<const std::string> names) const;
  // After a whole listing (list() does it itself): what the listing index must hold, nothing when the file
  // already holds it (or the store keeps none); then writing it, which may be left to another thread.
  struct IndexUpdate {
    std::vector<IndexEntry> entries;
    std::uint64_t generation = 0;  // the cache's, when the entries were taken
    std::size_t listed = 0;        // the sessions of the listing
  };
  std::optional<IndexUpdate> indexUpdate(std::span<const SessionMeta> listing) const;
  void writeIndex(const IndexUpdate& update) const;
  void keepIndex(std::span<const SessionMeta> listing) const;
  void keepIndex(const SessionList& listing) const;
  std::filesystem::path indexFile() const { return root_ / indexFileName; }
  static bool newerFirst(const SessionMeta& a, const SessionMeta& b);
  static void sortNewestFirst(std::vector<SessionMeta>& sessions);
  std::expected<void, SessionStoreError> remove(std::string_view id, const Discard& discard) const;

  // Serialises every transcript append of the process (and clear's rewrite).
  static std::mutex& appendLock();
  // Serialises every read-modify-write of a meta file of the process.
  static std::mutex& metaLock();
  // One transcript line: the event's canonical JSON and a line feed.
  static std::expected<std::string, SessionStoreError> encodeLine(const SessionEvent& event);

 private:
  const std::filesystem::path& sessionsFolder() const { return sessions_; }
  std::expected<std::filesystem::path, SessionStoreError> folder(std::string_view id) const;
  std::expected<void, SessionStoreError> makePrivateDirectory(std::string_view id) const;
  std::expected<void, SessionStoreError> appendLine(const std::string& id, const SessionEvent& event,
                                                    std::string_view line) const;
  // A listed session's meta file's stamp, or nothing when the session cannot be listed. `sessionsFD` is the
  // store's own sessions folder opened for the listing, or -1 for a store below another store's sessions;
  // `isFolder` tells that the listing's directory entry already showed a folder, not a link.
  std::optional<Stamp> listedStamp(std::string_view name, int sessionsFD, bool isFolder) const;
  // The meta decoded from the file (and cached) when the cache holds none of the listed stamp.
  std::shared_ptr<const SessionMeta> decodedMeta(std::string_view name, const Stamp& stamp) const;
  // The meta file of `id`'s folder `dir`, which folder() has already checked.
  std::expected<SessionMeta, SessionStoreError> metaIn(const std::filesystem::path& dir, std::string_view id) const;
  // Whether this store lists its own sessions folder (and so keeps the listing index).
  bool ownsFolder() const { return sessions_.native() == trusted_.native(); }
  // Reads the listing index into the cache, the first time a listing of the store's folder asks for it.
  void readIndex() const;
  // The index update for a listing of these ids (the ids in the metas, which a folder's name may differ from).
  std::optional<IndexUpdate> indexUpdateOf(std::unordered_set<std::string_view> ids, std::size_t listed) const;

  SessionStore(std::filesystem::path root, std::filesystem::path trusted);

  std::filesystem::path root_;
  std::filesystem::path sessions_;  // <root>/sessions
  std::filesystem::path trusted_;
  std::shared_ptr<MetaCache> metaCache_;
};

}  // namespace quv
