/*
 * Keeps each workgroup as one JSON file named after its id in a shared folder, and changes those
 * files under a lock. The operations that change groups pass their work to withLock, read the
 * current file there, edit the record in memory and write it back through save. Queries go through
 * list and read without taking the lock, and skip files that do not parse as a group. Locking has
 * two layers, an flock on the folder and a lock file inside it, and acquire takes them in that
 * order.
 */
#include "engine/localbus/bus_workgroup_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "engine/base/files.h"
#include "engine/base/ids.h"
#include "engine/json/json_members.h"
#include "engine/localbus/local_bus.h"

namespace quv {

namespace {

namespace fs = std::filesystem;
constexpr std::chrono::milliseconds lockPause{10};

std::unexpected<BusWorkgroupFailure> failed(BusWorkgroupError error) {
  return std::unexpected(BusWorkgroupFailure(std::move(error)));
}

std::unexpected<BusWorkgroupFailure> failed(LocalBusError error) {
  return std::unexpected(BusWorkgroupFailure(std::move(error)));
}

std::unexpected<BusWorkgroupFailure> ioFailure(const std::string& path, int code) {
  return failed(LocalBusError::io(path + ": " + files::errorText(code)));
}

WallTime modified(const struct stat& st) {
  return WallTime(std::chrono::duration_cast<WallTime::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                                 std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// The modification time is compared as well as device and inode, because a file system may give a
// deleted file's inode to a new file.
bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool holds(const std::vector<BusWorkgroupFileMember>& members, const BusSessionRef& ref) {
  return std::any_of(members.begin(), members.end(), [&](const auto& member) { return member.ref() == ref; });
}

// The entries in order, each session once (its first entry wins).
std::vector<BusWorkgroupMemberInput> distinct(std::vector<BusWorkgroupMemberInput> entries) {
  std::vector<BusWorkgroupMemberInput> out;
  for (BusWorkgroupMemberInput& entry : entries) {
    const bool seen = std::any_of(out.begin(), out.end(), [&](const auto& kept) { return kept.ref() == entry.ref(); });
    if (!seen) out.push_back(std::move(entry));
  }
  return out;
}

// Counts the entries as given, before repeats are dropped: sixteen entries are refused even when
// two name the same session.
bool validCount(const std::vector<BusWorkgroupMemberInput>& others) {
  return !others.empty() && others.size() <= bus_workgroup_limits::othersMax;
}

}  // namespace

BusWorkgroupStore::BusWorkgroupStore(std::string run, std::function<WallTime()> now, double lockWait)
    : dir_((fs::path(std::move(run)) / "workgroups").string()), now_(std::move(now)), lockWait_(lockWait) {}

std::string BusWorkgroupStore::lockPath() const { return (fs::path(dir_) / ".lock").string(); }

bool BusWorkgroupStore::isUUID(std::string_view text) { return ids::isCanonicalLowerUUID(text); }

// Accepts "wg-" and eight lowercase hex digits, eleven characters in all: "wg-0a1b2c3d" passes,
// "wg-0A1B2C3D" does not.
bool BusWorkgroupStore::isAlias(std::string_view text) {
  if (text.size() != 11 || !text.starts_with("wg-")) return false;
  return std::all_of(text.begin() + 3, text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// On success the lock file exists and the returned descriptor holds the folder's flock, so the
// caller must keep that descriptor for as long as the lock is needed. A stop request is reported
// as lockBusy, like a time-out. Every early return after the flock leaves no lock file of this
// call behind.
std::expected<files::UniqueFd, BusWorkgroupFailure> BusWorkgroupStore::acquire(std::stop_token stop) {
  if (auto made = local_bus::ensurePrivateDir(dir_); !made) return failed(made.error());
  // The waiting limit follows the system clock, while the age of a lock file is judged further
  // down by the injected now_. The one limit covers both the folder's flock and the lock file.
  const auto deadline = std::chrono::system_clock::now() + durationFromSeconds(lockWait_);
  const std::string path = lockPath();
  const auto pastDeadline = [&] { return std::chrono::system_clock::now() > deadline || stop.stop_requested(); };
  // Breaking a stale lock file by rename cannot be made safe among three waiters (one can move aside the lock another
  // just took while a third takes a new one), so the stores of this program first take turns on the folder itself.
  files::UniqueFd folder(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return ioFailure(dir_, errno);
  // A blocking flock could not watch the deadline or the stop token, so the lock is tried and
  // retried after a pause. Each open has its own flock, so two threads of one process exclude each
  // other as well.
  while (::flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return ioFailure(dir_, errno);
    if (pastDeadline()) return failed(BusWorkgroupError::lockBusy());
    if (!Clock::system().sleepFor(lockPause, stop)) return failed(BusWorkgroupError::lockBusy());
  }
  while (true) {
    // O_EXCL makes creation the test: when several processes try at once, one creates the file and
    // the others get EEXIST.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      // The file's existence is the lock, so its own descriptor is no longer needed. The folder's
      // descriptor is handed on because closing it would give up the flock.
      return folder;
    }
    if (errno != EEXIST) return ioFailure(path, errno);
    struct stat judged{};
    if (::stat(path.c_str(), &judged) != 0) {
      // Gone between the two calls (or unreadable): try again at once, but not past the deadline.
      if (pastDeadline()) return failed(BusWorkgroupError::lockBusy());
      continue;
    }
    // A lock file counts as abandoned only when it is older than 10 seconds; at exactly 10 the
    // waiter goes on waiting. The limits' lockWait of 12 seconds is longer, so a store given that
    // value can outlast a lock abandoned just before it began to wait.
    if (now_() - modified(judged) > bus_workgroup_limits::lockStale) {
      // Abandoned. Move it aside under a name of our own and go on only when the file moved is the one judged: another
      // waiter may have broken it first and taken a fresh lock in its place, which goes back.
      const std::string aside = path + "." + local_bus::randomHex(8) + ".stale";
      if (::rename(path.c_str(), aside.c_str()) == 0) {
        // link fails when the name already exists, so putting back a wrongly moved lock cannot
        // replace one created meanwhile. The loop then starts over and must still win the
        // exclusive create.
        struct stat moved{};
        if (::stat(aside.c_str(), &moved) != 0 || !sameFile(moved, judged)) {
          (void)::link(aside.c_str(), path.c_str());
        }
        ::unlink(aside.c_str());
        continue;
      }
      // The rename usually fails because another waiter moved the file first, so the next attempt
      // follows without a pause.
      if (pastDeadline()) return failed(BusWorkgroupError::lockBusy());
      continue;
    }
    if (pastDeadline()) return failed(BusWorkgroupError::lockBusy());
    if (!Clock::system().sleepFor(lockPause, stop)) return failed(BusWorkgroupError::lockBusy());
  }
}

// Deletes the lock file without checking who created it, so only a caller whose acquire succeeded
// may call this. The folder's flock lasts until the descriptor from acquire is closed.
void BusWorkgroupStore::release() { ::unlink(lockPath().c_str()); }

std::optional<BusWorkgroupFileContent> BusWorkgroupStore::parse(std::string_view bytes, std::string_view id) {
  auto value = JSONValue::parse(bytes);
  if (!value || !value->isObject()) return std::nullopt;
  const std::optional<std::int64_t> v = json_members::intMember(*value, "v");
  const std::string* workgroupId = json_members::string(*value, "workgroup_id");
  const std::string* createdAt = json_members::string(*value, "created_at");
  const JSONValue* members = value->find("members");
  // An absent `v` also differs from 1 and is refused. The id inside the file must equal the one
  // asked for, so a file copied under another name is not taken for a second group.
  if (v != 1 || !workgroupId || *workgroupId != id || !createdAt || !members || !members->isArray()) {
    return std::nullopt;
  }
  BusWorkgroupFileContent group{1, *workgroupId, *createdAt, {}};
  for (const JSONValue& entry : *members->asArray()) {
    const std::string* alias = json_members::string(entry, "alias");
    const std::string* clientKind = json_members::string(entry, "client_kind");
    const std::string* sessionId = json_members::string(entry, "session_id");
    const std::string* deviceId = json_members::string(entry, "device_id");
    // One incomplete member rejects the whole group, so a later save cannot write it back with
    // that member missing.
    if (!alias || !clientKind || !sessionId || !deviceId) return std::nullopt;
    group.members.push_back({*alias, *clientKind, *sessionId, *deviceId});
  }
  return group;
}

std::optional<BusWorkgroupFileContent> BusWorkgroupStore::read(std::string_view id) const {
  // This check comes before the path is built, so an id holding separators or dots cannot name a
  // file outside the folder.
  if (!isUUID(id)) return std::nullopt;
  auto bytes = files::readRegularFile(fs::path(dir_) / (std::string(id) + ".json"), 1u << 20);
  // A file that cannot be read and one that does not parse both give nothing, which mine() reports
  // as noSuchGroup.
  if (!bytes) return std::nullopt;
  return parse(*bytes, id);
}

std::vector<BusWorkgroupFileContent> BusWorkgroupStore::list() const {
  std::vector<BusWorkgroupFileContent> groups;
  std::error_code error;
  // The error-code forms do not throw: a missing folder gives an empty list, and an error midway
  // ends the walk with the groups found so far. The suffix test also passes over ".lock" and the
  // ".stale" files.
  for (fs::directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(".json")) continue;
    const std::string_view id = std::string_view(name).substr(0, name.size() - 5);
    if (!isUUID(id)) continue;
    if (auto group = read(id)) groups.push_back(std::move(*group));
  }
  // Directory order is unspecified, so sorting makes the result repeatable. Creation stamps are
  // compared as text, and the id decides between equal ones.
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    if (a.createdAt != b.createdAt) return a.createdAt < b.createdAt;
    return a.workgroupId < b.workgroupId;
  });
  return groups;
}

std::vector<BusWorkgroupFileContent> BusWorkgroupStore::groupsOf(const BusSessionRef& session) const {
  std::vector<BusWorkgroupFileContent> out;
  for (BusWorkgroupFileContent& group : list()) {
    if (holds(group.members, session)) out.push_back(std::move(group));
  }
  return out;
}

BusWorkgroupView BusWorkgroupStore::view(const BusWorkgroupFileContent& group, const BusSessionRef& caller,
                                         const PersonaLookup& personaOf) {
  BusWorkgroupView out{group.workgroupId, "", {}};
  for (const BusWorkgroupFileMember& member : group.members) {
    const bool self = member.ref() == caller;
    // The first matching entry supplies the alias; it stays empty when the caller is not in the
    // group.
    if (self && out.myAlias.empty()) out.myAlias = member.alias;
    BusWorkgroupViewMember shown{member.alias, member.clientKind, member.sessionId, member.deviceId, self, {}};
    // The lookup may be empty, and the persona is then left unset for every member.
    if (personaOf) shown.persona = personaOf(member.ref());
    out.members.push_back(std::move(shown));
  }
  return out;
}

std::vector<BusWorkgroupView> BusWorkgroupStore::views(const BusSessionRef& caller,
                                                       const PersonaLookup& personaOf) const {
  std::vector<BusWorkgroupView> out;
  for (const BusWorkgroupFileContent& group : groupsOf(caller)) out.push_back(view(group, caller, personaOf));
  return out;
}

// Draws again until the alias differs from those in `taken`. When several sessions join at once,
// each must be added to the list before the next draw, or two could get the same alias.
std::string BusWorkgroupStore::newAlias(const std::vector<BusWorkgroupFileMember>& taken) {
  while (true) {
    std::string alias = "wg-" + local_bus::randomHex(4);
    const bool used = std::any_of(taken.begin(), taken.end(), [&](const auto& member) { return member.alias == alias; });
    if (!used) return alias;
  }
}

std::expected<void, BusWorkgroupFailure> BusWorkgroupStore::save(const BusWorkgroupFileContent& group) {
  const std::string name = group.workgroupId + ".json";
  // A group without members is not kept: its file is deleted. This is how the last member's leave
  // or removal ends a group.
  if (group.members.empty()) {
    ::unlink((fs::path(dir_) / name).c_str());
    return {};
  }
  if (auto written = local_bus::replaceFile(dir_, name, group.workgroupId, group.json().jsonString()); !written) {
    return failed(written.error());
  }
  return {};
}

// Gives the group only to one of its members. An unknown id and a caller outside the group fail
// differently, and the changing operations call this under the lock so that they edit the current
// file.
BusWorkgroupStore::Result<BusWorkgroupFileContent> BusWorkgroupStore::mine(std::string_view id,
                                                                           const BusSessionRef& caller) const {
  std::optional<BusWorkgroupFileContent> group = read(id);
  if (!group) return failed(BusWorkgroupError::noSuchGroup());
  if (!holds(group->members, caller)) return failed(BusWorkgroupError::notGroupMember());
  return std::move(*group);
}

BusWorkgroupStore::Result<BusWorkgroupView> BusWorkgroupStore::create(const BusWorkgroupMemberInput& caller,
                                                                      std::vector<BusWorkgroupMemberInput> others,
                                                                      std::stop_token stop) {
  if (!validCount(others)) return failed(BusWorkgroupError::badMemberCount());
  std::vector<BusWorkgroupMemberInput> rest = distinct(std::move(others));
  // The caller joins separately and first, so its own entry is dropped here. At most 15 others
  // remain, which keeps a new group within 16 without another check.
  std::erase_if(rest, [&](const auto& entry) { return entry.ref() == caller.ref(); });
  return withLock(
      [&]() -> Result<BusWorkgroupView> {
        BusWorkgroupFileContent group{1, ids::uuidLower(), local_bus::stamp(now_()), {}};
        const auto join = [&](const BusWorkgroupMemberInput& entry) {
          // The alias is drawn against the members joined so far, including those from this same
          // call.
          group.members.push_back({newAlias(group.members), entry.clientKind, entry.sessionId, entry.deviceId});
        };
        join(caller);
        for (const BusWorkgroupMemberInput& entry : rest) join(entry);
        if (auto saved = save(group); !saved) return std::unexpected(std::move(saved.error()));
        return view(group, caller.ref());
      },
      stop);
}

BusWorkgroupStore::Result<BusWorkgroupView> BusWorkgroupStore::add(std::string_view id, const BusSessionRef& caller,
                                                                   std::vector<BusWorkgroupMemberInput> others,
                                                                   std::stop_token stop) {
  if (!validCount(others)) return failed(BusWorkgroupError::badMemberCount());
  std::vector<BusWorkgroupMemberInput> entries = distinct(std::move(others));
  return withLock(
      [&]() -> Result<BusWorkgroupView> {
        auto group = mine(id, caller);
        if (!group) return std::unexpected(std::move(group.error()));
        std::vector<BusWorkgroupMemberInput> newcomers;
        for (BusWorkgroupMemberInput& entry : entries) {
          // Sessions already in the group are passed over without an error and keep their alias.
          if (!holds(group->members, entry.ref())) newcomers.push_back(std::move(entry));
        }
        // Only newcomers count towards the limit, and the group is taken whole or not at all. With
        // 14 members, three entries of which one already belongs give 16 and fit; three new ones
        // give 17, and none is added.
        if (group->members.size() + newcomers.size() > bus_workgroup_limits::groupMax) {
          return failed(BusWorkgroupError::groupFull());
        }
        // When everyone named already belongs, the file is left untouched and the current view is
        // returned.
        if (!newcomers.empty()) {
          for (const BusWorkgroupMemberInput& entry : newcomers) {
            group->members.push_back({newAlias(group->members), entry.clientKind, entry.sessionId, entry.deviceId});
          }
          if (auto saved = save(*group); !saved) return std::unexpected(std::move(saved.error()));
        }
        return view(*group, caller);
      },
      stop);
}

BusWorkgroupStore::Result<JSONValue> BusWorkgroupStore::remove(std::string_view id, const BusSessionRef& caller,
                                                               std::string_view alias, std::stop_token stop) {
  // The form is checked before the lock is taken, so a malformed alias fails without waiting.
  if (!isAlias(alias)) return failed(BusWorkgroupError::badAlias());
  return withLock(
      [&]() -> Result<JSONValue> {
        auto group = mine(id, caller);
        if (!group) return std::unexpected(std::move(group.error()));
        auto& members = group->members;
        const auto found = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.alias == alias; });
        if (found == members.end()) return failed(BusWorkgroupError::noSuchAlias());
        // The caller need only be a member, so it may remove any alias, its own included. Removing
        // the last one makes save delete the file.
        members.erase(found);
        if (auto saved = save(*group); !saved) return std::unexpected(std::move(saved.error()));
        return JSONValue(JSONObject{{"workgroup_id", JSONValue(id)}, {"alias", JSONValue(alias)}, {"removed", true}});
      },
      stop);
}

BusWorkgroupStore::Result<JSONValue> BusWorkgroupStore::leave(std::string_view id, const BusSessionRef& caller,
                                                              std::stop_token stop) {
  return withLock(
      [&]() -> Result<JSONValue> {
        auto group = mine(id, caller);
        if (!group) return std::unexpected(std::move(group.error()));
        // Removes every entry of the caller, should the file hold more than one. mine() has
        // already ensured that there is at least one.
        std::erase_if(group->members, [&](const auto& member) { return member.ref() == caller; });
        if (auto saved = save(*group); !saved) return std::unexpected(std::move(saved.error()));
        return JSONValue(JSONObject{{"workgroup_id", JSONValue(id)}, {"left", true}});
      },
      stop);
}

BusWorkgroupStore::Result<int> BusWorkgroupStore::rotate(const BusSessionRef& from, const BusSessionRef& to,
                                                         std::stop_token stop) {
  // Moving a session onto itself would find its own entry as the new session's and drop it from every group.
  if (from == to) return 0;
  return withLock(
      [&]() -> Result<int> {
        int changed = 0;
        // The list is read under the lock, so each group edited here is current with respect to
        // other lock holders.
        for (BusWorkgroupFileContent& group : list()) {
          auto& members = group.members;
          const auto old = std::find_if(members.begin(), members.end(), [&](const auto& m) { return m.ref() == from; });
          if (old == members.end()) continue;
          // When the new session already belongs to the group, the old entry is dropped so that
          // the session does not appear twice. Otherwise the entry is renamed in place and keeps
          // its alias, device id and position.
          if (holds(members, to)) {
            members.erase(old);
          } else {
            old->clientKind = to.clientKind;
            old->sessionId = to.sessionId;
          }
          // A failed save stops the walk. Groups saved before it stay changed, and their number is
          // not reported; a repeated call passes over them because `from` is no longer in them.
          if (auto saved = save(group); !saved) return std::unexpected(std::move(saved.error()));
          ++changed;
        }
        return changed;
      },
      stop);
}

}  // namespace quv
