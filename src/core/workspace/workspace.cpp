/*
 * Sits between the app and the stored sessions: it settles where the data folder lies, turns
 * stored events into what a chat shows, and changes or removes sessions through the store. Reads
 * for display fall back to an empty result, while changes hand the store's error to the caller.
 * Changes to a session's metadata load the current record first and edit it inside updateMeta.
 * Paths for instructions, agents and memory all derive from the same root.
 */
#include "core/workspace/workspace.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "core/transcript/chat_texts.h"
#include "core/transcript/lending_fold.h"
#include "engine/policy/prompts/persona.h"
#include "engine/session/auto_memory.h"
#include "engine/session/session_id.h"
#include "engine/session/trash.h"

namespace quv {
namespace {

constexpr std::string_view kSessions = "sessions";
constexpr std::string_view kTranscript = "transcript.jsonl";

}  // namespace

std::string Workspace::processHome() {
  // HOME counts only as an absolute path; unset, empty or relative, it gives way to the user
  // database, and then to "/". The returned string is a copy, as getpwuid's storage may be
  // overwritten by a later call.
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// The clock is kept by address and not owned, so it must outlive the workspace.
Workspace::Workspace(SessionStore store, Clock& clock) : store_(std::move(store)), clock_(&clock) {}

std::filesystem::path Workspace::defaultRoot(const Environment& environment, const std::string& home) {
  // A relative or empty XDG_DATA_HOME is ignored. With "/data" the root is folderName under /data;
  // without it, and with home "/home/u", it is folderName under /home/u/.local/share.
  if (auto it = environment.find("XDG_DATA_HOME"); it != environment.end() && it->second.starts_with('/')) {
    return std::filesystem::path(it->second) / folderName;
  }
  return std::filesystem::path(home) / ".local" / "share" / folderName;
}

std::filesystem::path Workspace::defaultRoot() { return defaultRoot(currentEnvironment(), processHome()); }

std::filesystem::path Workspace::userInstructions() const { return root() / userInstructionsName; }

std::filesystem::path Workspace::userAgents() const { return root() / userAgentsName; }

std::filesystem::path Workspace::memoryDir(std::string_view cwd) const { return automemory::dir(root(), cwd); }

std::vector<SessionMeta> Workspace::sessions() const { return store_.list(); }

std::expected<SessionMeta, SessionStoreError> Workspace::newSession(const std::filesystem::path& folder,
                                                                    std::string_view model,
                                                                    PermissionMode mode) const {
  return store_.create(project_context::standardForm(folder.string()), model, permission_mode::rawValue(mode),
                       clock_->now());
}

TranscriptRead Workspace::readOrNone(std::string_view id) const {
  auto read = store_.readTranscript(id);
  // A failed read looks the same as a session without events, so transcript() gives an empty chat
  // and no error.
  if (!read) return {};
  return std::move(*read);
}

ChatTranscript Workspace::shown(TranscriptRead read) {
  ChatTranscript transcript(std::move(read.events));
  // The events must be in the transcript before this, since the notices belong after them.
  noteSkipped(transcript, read.skippedLines);
  return transcript;
}

void Workspace::noteSkipped(ChatTranscript& transcript, const std::vector<std::int64_t>& lines) {
  // An unreadable line was skipped: the user hears which one, after what could be read.
  for (const std::int64_t line : lines) transcript.addNotice(chat_texts::lineSkippedNotice(line));
}

ChatTranscript Workspace::transcript(std::string_view id) const { return shown(readOrNone(id)); }

// Goes through the stored events once and feeds three results from each: usage, persona and the
// transcript fold. The event is moved into the fold last, because nothing may read it afterwards.
// When the read fails, whatever was gathered up to then is dropped and the chat comes back empty.
Workspace::Chat Workspace::chat(std::string_view id, std::optional<std::filesystem::path> lendIn,
                                std::int64_t wholeTurns) const {
  SessionUsage::Tally usage;
  std::string persona;
  LendingFold fold(std::move(lendIn), wholeTurns);
  // Usage and persona first: the transcript then takes the event's texts over instead of copying them.
  auto read = store_.readTranscriptEach(id, [&](SessionEvent&& event) {
    usage.add(event);
    // The last persona record alone decides.
    if (event.type == SessionEvent::Kind::persona) persona = persona::named(event.payload);
    fold.add(std::move(event));
  });
  if (!read) return Chat{ChatTranscript(), SessionUsage{}, ""};
  // done() uses the fold up, so it comes after the last event has been added.
  ChatTranscript transcript = std::move(fold).done();
  noteSkipped(transcript, read->skippedLines);
  return Chat{std::move(transcript), usage.usage(), std::move(persona)};
}

std::optional<Workspace::ChatFingerprint> Workspace::fingerprint(std::string_view id) const {
  // The id becomes a folder name in the path below, so an unusable one is refused before it gets
  // there.
  if (!sessionid::usable(id)) return std::nullopt;
  // Asked before every unseen run and every read: the path is put together as plain text (the id is a checked
  // name, never a path of its own).
  std::string path = root().native();
  // The 3 is for the three slashes added around the folder, the id and the file name, so the
  // appends need no further allocation.
  path.reserve(path.size() + kSessions.size() + id.size() + kTranscript.size() + 3);
  path.append("/").append(kSessions).append("/").append(id).append("/").append(kTranscript);
  struct stat st {};
  // lstat looks at the entry itself, so a link in the transcript's place is not a regular file and
  // gives no fingerprint, just as a missing file does.
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Seconds and nanoseconds are added first and then cut to WallTime's precision: 12 s and
  // 500,000,000 ns make 12.5 s.
  const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return ChatFingerprint{static_cast<std::int64_t>(st.st_size),
                         WallTime(std::chrono::duration_cast<WallTime::duration>(since))};
}

std::expected<void, SessionStoreError> Workspace::update(std::string_view id, const std::optional<std::string>& model,
                                                         std::optional<PermissionMode> mode) const {
  // A session whose record cannot be read returns its error here, before anything is written.
  auto current = store_.meta(id);
  if (!current) return std::unexpected(current.error());
  auto written = store_.updateMeta(*current, [&](SessionMeta& meta) {
    // An absent argument leaves its field as it is, so model and mode can be changed separately.
    if (model) meta.model = *model;
    if (mode) meta.permissionMode = std::string(permission_mode::rawValue(*mode));
  });
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<void, SessionStoreError> Workspace::removeGrant(std::string_view id, std::string_view rule) const {
  auto current = store_.meta(id);
  if (!current) return std::unexpected(current.error());
  auto written = store_.updateMeta(*current, [&](SessionMeta& meta) {
    // Compares the whole rule text and removes every equal entry; a rule that was not granted
    // leaves the list unchanged and is no error.
    std::erase_if(meta.sessionAllowedTools, [&](const std::string& granted) { return granted == rule; });
  });
  if (!written) return std::unexpected(written.error());
  return {};
}

std::expected<SessionMeta, SessionStoreError> Workspace::continueSession(
    const SessionMeta& source, const std::vector<Message>& messages, const std::optional<std::string>& title) const {
  // One reading stamps the new session and each copied message, so they carry the same time.
  const WallTime now = clock_->now();
  // Folder, model and permission mode are the only things passed on from the source; tools granted
  // to it are not handed over here.
  auto created = store_.create(source.cwd, source.model, source.permissionMode, now);
  if (!created) return std::unexpected(created.error());
  for (const Message& message : messages) {
    // Messages are appended in the given order, and the first failure ends the copying with its
    // error.
    if (auto appended = store_.append(SessionEvent::message(message, now), created->id); !appended) {
      return std::unexpected(appended.error());
    }
  }
  if (!title) return std::move(*created);
  // The title is set after the messages, and the caller gets the record that updateMeta returns;
  // without a title it gets the one from create().
  return store_.updateMeta(*created, [&](SessionMeta& meta) { meta.title = *title; });
}

// Keeps just the number: an error code of 18 becomes "errno 18".
std::string Workspace::TrashFailed::codeOf(const files::FileError& error) { return fmt::format("errno {}", error.code); }

std::string Workspace::TrashFailed::message() const { return fmt::format("{}{})", messagePrefix, code); }

std::expected<void, files::FileError> Workspace::toTrash(const std::filesystem::path& item) {
  auto moved = Trash::home().put(item);
  if (!moved) return std::unexpected(moved.error());
  return {};
}

std::expected<void, Workspace::DeleteError> Workspace::deleteSession(
    std::string_view id, const std::optional<SessionStore::Discard>& discard) const {
  // The store wraps a discard failure like its own file errors, so the discard's failure is caught here.
  std::optional<files::FileError> discardFailure;
  // Both an absent discard and an empty function select the trash. The conditional yields a
  // temporary, which the const reference keeps alive to the end of the method, so the lambda below
  // can refer to it.
  const SessionStore::Discard& chosen = discard && *discard ? *discard : SessionStore::Discard(&Workspace::toTrash);
  auto removed = store_.remove(id, [&](const std::filesystem::path& folder) -> std::expected<void, files::FileError> {
    auto done = chosen(folder);
    // Noted on the side and still returned, so the store learns of the failure while its cause
    // stays available below.
    if (!done) discardFailure = done.error();
    return done;
  });
  if (removed) return {};
  // A noted discard failure takes precedence over the store's own error, so the caller can tell a
  // failed move to the trash from other removal failures.
  if (discardFailure) return std::unexpected(DeleteError(TrashFailed{TrashFailed::codeOf(*discardFailure)}));
  return std::unexpected(DeleteError(removed.error()));
}

std::expected<void, SessionStoreError> Workspace::flushMemory(std::string_view sessionID, std::string_view cwd) const {
  auto events = store_.read(sessionID);
  if (!events) return std::unexpected(events.error());
  // Writes to the folder that memoryDir() gives for cwd, the same one memoryBlock() reads; both
  // calls need the same cwd to meet there. File errors are wrapped so that callers handle a single
  // error type.
  if (auto flushed = automemory::flush(sessionID, cwd, *events, memoryDir(cwd)); !flushed) {
    return std::unexpected(SessionStoreError::file(flushed.error()));
  }
  return {};
}

std::optional<std::string> Workspace::memoryBlock(std::string_view sessionID, std::string_view cwd) const {
  return automemory::block(memoryDir(cwd), sessionID);
}

}  // namespace quv
