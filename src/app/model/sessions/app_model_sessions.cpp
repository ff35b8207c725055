// The session list and the shown session: listing, opening under the session lock, and showing the selected
// session from a parked run, the read cache or a read on a worker.
#include <QtCore/QPointer>

#include <algorithm>
#include <utility>

#include "app/model/app_model.h"
#include "app/model/runtime/main_thread.h"
#include "app/model/runtime/on_worker.h"
#include "app/model/sessions/state/model_texts.h"
#include "core/transcript/chat_window.h"
#include "core/workspace/open_sessions.h"
#include "core/workspace/session_listing.h"
#include "engine/base/ids.h"

namespace quv::app {
namespace {

// The cache keeps this many reads.
constexpr std::size_t readsKept = 6;

// One read of a transcript with the file's state before and after it, and, for a read that can be cached, the
// transcript written out to a spill.
struct ChatRead {
  std::optional<Workspace::ChatFingerprint> before;
  Workspace::Chat chat;
  std::optional<Workspace::ChatFingerprint> after;
  std::optional<ParkedTranscript> parked;

  bool cacheable() const { return before && after && *before == *after; }
};

void dropFrom(std::vector<std::string>& ids, std::string_view id) { std::erase(ids, id); }

}  // namespace

void AppModel::reloadSessions() { showListing(s_.workspace->sessions(), std::nullopt); }

void AppModel::showListing(std::vector<SessionMeta> sessions, std::optional<StringSet> inUse) {
  s_.sessions = std::move(sessions);
  const std::uint64_t listing = ++s_.listingsShown;
  topics_.remote->remoteSync();
  if (inUse) {
    s_.sessionsInUse = std::move(*inUse);
  } else {
    keepListedMarks();
    markInUseAfterTable(listing);
  }
  topics_.dispatch->updateDispatchSession();
}

void AppModel::keepListedMarks() {
  const auto listed = [this](const std::string& id) {
    return std::ranges::any_of(*s_.sessions, [&](const SessionMeta& meta) { return meta.id == id; });
  };
  if (std::ranges::all_of(*s_.sessionsInUse, listed)) return;
  s_.sessionsInUse.modify(
      [&](StringSet& ids) { std::erase_if(ids, [&](const std::string& id) { return !listed(id); }); });
}

void AppModel::markInUseAfterTable(std::uint64_t listing) {
  // The kernel often takes 5 to 25 ms to hand over the system's table of file locks after a quiet spell: it is
  // read on a worker, and the listing's sessions are looked up in it back here, unless a later listing came first.
  QPointer<AppModel> self(this);
  (void)env_.workers->submit([self, listing](std::stop_token) mutable {
    postToMain([self = std::move(self), listing, flocked = SessionLocks::flockedFiles()] {
      if (!self || self->s_.listingsShown != listing) return;
      self->s_.sessionsInUse = self->s_.locks->inUseElsewhereAmong(*self->s_.sessions, flocked);
    });
  });
}

std::unique_ptr<EarlySessionListing> AppModel::earlyListing() {
  std::unique_ptr<EarlySessionListing> early = std::move(env_.earlyListing);
  if (early && early->dataRoot() != env_.paths.dataRoot) early.reset();
  return early;
}

bool AppModel::isOpening() const { return *s_.loadingSession && *s_.loadingSession == *s_.selectedID; }

SessionHolding AppModel::holding(std::string_view id) const {
  SessionHolding held;
  const auto count = [&](const std::optional<ParkedTranscript>& parked) {
    if (!parked) return;
    held.spilledBytes += parked->spilledBytes();
    held.waitingEdits += parked->waitingEdits();
  };
  if (*s_.selectedID == id) held.memory += TranscriptHolding::of(*s_.transcript);
  if (const auto cached = s_.readChats.find(id); cached != s_.readChats.end()) {
    held.memory += TranscriptHolding::of(cached->second.chat.transcript);
    count(cached->second.parked);
  }
  if (const auto run = s_.runs->find(id); run != s_.runs->end()) {
    if (run->second->hidden) held.memory += TranscriptHolding::of(*run->second->hidden);
    count(run->second->parked);
  }
  if (s_.endedCopy && s_.endedCopy->id == id) {
    held.memory += TranscriptHolding::of(s_.endedCopy->transcript);
    count(s_.endedCopy->parked);
  }
  return held;
}

ShownHolding AppModel::shownHolding() const {
  const ChatTranscript& shown = *s_.transcript;
  const std::size_t from = chat_window::firstItem(shown.items(), s_.wholeTurns);
  ShownHolding held;
  held.before = TranscriptHolding::of(std::span(shown.items()).first(from));
  held.drawn = TranscriptHolding::of(std::span(shown.items()).subspan(from));
  held.lent = shown.lentCount();
  return held;
}

std::int64_t AppModel::holdTurns(std::int64_t turns) {
  QUV_REQUIRE_MAIN_THREAD();
  s_.wholeTurns = std::max(turns, static_cast<std::int64_t>(chat_window::initialTurns));
  if (!s_.transcript->lends()) return s_.wholeTurns;
  const std::size_t from = chat_window::firstItem(s_.transcript->items(), s_.wholeTurns);
  bool whole = true;
  const std::filesystem::path folder = s_.workspace->root();
  s_.transcript.modifyUnseen([&](ChatTranscript& shown) { whole = shown.keepWhole(from, &folder); });
  if (whole) return s_.wholeTurns;
  // Its spill could not be read back: the chat draws only the turns that are whole, and the session is shown
  // again from its file, a running one once its run is over.
  s_.wholeTurns = wholeTurnsOf(*s_.transcript);
  if (!*s_.selectedID) return s_.wholeTurns;
  const std::string& id = **s_.selectedID;
  if (s_.runs->contains(id)) {
    if (s_.unreadTurns != id) {
      s_.unreadTurns = id;
      setNotice(std::string(model_texts::earlierTurnsUnread));
    }
    return s_.wholeTurns;
  }
  showAgainFromFile(id);
  return s_.wholeTurns;
}

std::int64_t AppModel::wholeTurnsOf(const ChatTranscript& shown) {
  std::int64_t turns = 0;
  for (std::size_t i = shown.items().size(); i-- > 0 && !shown.lent(i);) {
    if (std::holds_alternative<ChatItem::User>(shown.items()[i].kind)) ++turns;
  }
  return std::max<std::int64_t>(turns, 1);
}

void AppModel::showAgainFromFile(const std::string& id) {
  // Once the caller is done, and only while the session is still shown and does not run.
  postToMain(this, [this, id, token = s_.openToken] {
    if (s_.openToken != token || *s_.selectedID != id || s_.runs->contains(id)) return;
    forgetChat(id);
    openSelected(std::nullopt);
  });
}

std::optional<int> AppModel::contextWindow() const {
  const auto meta = selectedMeta();
  if (!meta) return std::nullopt;
  for (const QuvModel& model : topics_.account->models()) {
    if (model.id != meta->model) continue;
    if (!model.contextWindow) return std::nullopt;
    return static_cast<int>(*model.contextWindow);
  }
  return std::nullopt;
}

void AppModel::refusedInUse(const std::string& id) {
  s_.sessionsInUse.modify([&](StringSet& ids) { ids.insert(id); });
  setNotice(std::string(model_texts::inUseRefused));
}

void AppModel::openSession(const std::string& id) {
  QUV_REQUIRE_MAIN_THREAD();
  const auto& open = *s_.openIDs;
  if (std::ranges::find(open, id) != open.end()) {
    setSelectedID(id);
    return;
  }
  const auto& listed = *s_.sessions;
  if (std::ranges::none_of(listed, [&](const SessionMeta& meta) { return meta.id == id; })) return;
  if (auto refusal = open_sessions::refusal(static_cast<int>(open.size()))) {
    setNotice(std::move(*refusal));
    return;
  }
  if (!s_.locks->acquire(id)) {
    refusedInUse(id);
    return;
  }
  timing().begin("session.open");
  timing().begin("session.open_sync");
  s_.openIDs.modify([&](std::vector<std::string>& ids) { ids.push_back(id); });
  topics_.remote->remoteSync();
  if (*s_.selectedID == id) {
    openSelected(std::nullopt);
    topics_.dispatch->updateDispatchSession();
    if (const auto meta = selectedMeta()) topics_.mcp->refreshProjectMCP(meta->cwd);
    topics_.account->warmWrapper();
  } else {
    setSelectedID(id);
  }
  timing().end("session.open_sync");
  timing().arm("session.open");
  topics_.loops->resumeBack(id, true);
  topics_.loops->resumeSolo(id);
}

void AppModel::openSelected(const std::optional<std::string>& leaving) {
  QUV_REQUIRE_MAIN_THREAD();
  s_.openToken = env_.uuid ? env_.uuid() : ids::uuidUpper();
  s_.wholeTurns = static_cast<std::int64_t>(chat_window::initialTurns);
  topics_.account->renewUsageToken();
  const std::optional<std::string> selected = *s_.selectedID;
  if (selected) timing().begin("session.select");

  // A running session keeps its live transcript while it is not shown; its events go on landing there.
  if (leaving && leaving != selected) {
    if (const auto found = s_.runs->find(*leaving); found != s_.runs->end()) hideRunTranscript(*found->second, *s_.transcript);
  }
  returnLentRead();

  if (!selected) {
    s_.loadingSession = std::nullopt;
    replaceTranscript(ChatTranscript(*env_.clock));
    topics_.account->refreshUsage();
    syncShownRun();
    subagentsChanged();
    return;
  }
  const std::string& id = *selected;

  const auto run = s_.runs->find(id);
  std::optional<ChatTranscript> parkedRun;
  if (run != s_.runs->end()) parkedRun = takeRunTranscript(*run->second);
  if (parkedRun) {
    s_.loadingSession = std::nullopt;
    replaceTranscript(std::move(*parkedRun));
    timing().arm("session.select");
    topics_.account->refreshUsage();
    syncShownRun();
    subagentsChanged();
    return;
  }
  if (run != s_.runs->end() && run->second->seeding) {
    // The run reads the transcript already; its read is shown when it lands.
    replaceTranscript(ChatTranscript(*env_.clock));
    s_.usage = SessionUsage{};
    s_.loadingSession = id;
    syncShownRun();
    subagentsChanged();
    return;
  }
  if (run == s_.runs->end() && s_.compactFailures->contains(id)) {
    s_.compactFailures.modify([&](StringMap<int>& failures) { failures.erase(id); });
  }

  const auto fingerprint = s_.workspace->fingerprint(id);
  auto cached = s_.readChats.find(id);
  std::optional<ChatTranscript> unparked;
  if (fingerprint && cached != s_.readChats.end() && cached->second.fingerprint == *fingerprint &&
      cached->second.parked) {
    unparked = cached->second.parked->takeLending(*env_.clock, chat_window::initialTurns);
    if (!unparked) {
      forgetChat(id);
      cached = s_.readChats.end();
    }
  }
  if (fingerprint && cached != s_.readChats.end() && cached->second.fingerprint == *fingerprint) {
    s_.loadingSession = std::nullopt;
    dropFrom(s_.readOrder, id);
    s_.readOrder.push_back(id);
    replaceTranscript(unparked ? std::move(*unparked) : std::move(cached->second.chat.transcript));
    timing().arm("session.select");
    lendRead(id);
    showChatUsage(id, cached->second.chat);
    syncShownRun();
    subagentsChanged();
    return;
  }

  replaceTranscript(ChatTranscript(*env_.clock));
  s_.usage = SessionUsage{};
  s_.loadingSession = id;
  readSelected(id, s_.openToken, s_.chatEdits);
}

QCoro::Task<> AppModel::readSelected(std::string id, std::string token, std::int64_t edits) {
  QPointer self(this);
  // The worker gets copies only: the store's view, the id, the gate and the timing log (which outlives it).
  auto read = [workspace = *s_.workspace, id, gate = s_.readGate, log = &timing()](std::stop_token) {
    ChatRead got;
    got.before = workspace.fingerprint(id);
    if (gate) gate(id);
    // Read a line at a time, the transcript lends all but its newest turns as it grows (the chat draws those
    // first); written out, it lends them to the read's spill instead.
    got.chat = log->measure("session.read", [&] { return workspace.chat(id, workspace.root(), chat_window::initialTurns); });
    got.after = workspace.fingerprint(id);
    if (got.cacheable()) {
      got.parked = ParkedTranscript::parkLending(got.chat.transcript, workspace.root(), chat_window::initialTurns);
    }
    return got;
  };
  std::optional<ChatRead> got = co_await onWorker(*env_.workers, this, std::move(read));
  if (!self || !got) co_return;
  if (s_.openToken != token || *s_.selectedID != id || *s_.loadingSession != id) {
    dropOnWorker(*env_.workers, std::move(*got));
    co_return;
  }
  s_.loadingSession = std::nullopt;
  // The read's transcript is shown as it is, not copied: a cached read lends it to the shown transcript.
  ChatTranscript fresh = std::move(got->chat.transcript);
  const bool shown = s_.chatEdits == edits;
  if (shown) {
    replaceTranscript(std::move(fresh));
    timing().arm("session.select");
  }
  showChatUsage(id, got->chat);
  if (got->cacheable()) {
    const bool parked = got->parked.has_value();
    if (!shown && !parked) got->chat.transcript = std::move(fresh);
    if (!shown && parked) dropOnWorker(*env_.workers, std::move(fresh));
    rememberChat(id, std::move(got->chat), *got->before, std::move(got->parked));
    if (shown) lendRead(id);
  } else if (!shown) {
    dropOnWorker(*env_.workers, std::move(fresh));
  }
  syncShownRun();
  subagentsChanged();
}

void AppModel::lendRead(const std::string& id) { s_.lentRead = SessionsAndRuns::LentRead{id, s_.transcriptChanges}; }

void AppModel::returnLentRead() {
  const auto lent = std::exchange(s_.lentRead, std::nullopt);
  if (!lent) return;
  const auto entry = s_.readChats.find(lent->id);
  if (entry == s_.readChats.end()) return;
  if (s_.transcriptChanges != lent->changes) {
    // The shown transcript went on from the read: the entry has nothing left to show.
    forgetChat(lent->id);
    return;
  }
  if (entry->second.parked) {
    // The spill holds the same transcript: the shown one goes.
    ChatTranscript gone(*env_.clock);
    s_.transcript.modify([&](ChatTranscript& shown) { std::swap(shown, gone); });
    dropOnWorker(*env_.workers, std::move(gone));
    return;
  }
  s_.transcript.modify([&](ChatTranscript& shown) { std::swap(shown, entry->second.chat.transcript); });
}

void AppModel::replaceTranscript(ChatTranscript next) {
  s_.transcript.modify([&](ChatTranscript& shown) { std::swap(shown, next); });
  dropOnWorker(*env_.workers, std::move(next));
}

void AppModel::showChatUsage(const std::string& id, const Workspace::Chat& chat) {
  if (!s_.personas->contains(id)) {
    s_.personas.modify([&](StringMap<std::string>& personas) { personas[id] = chat.persona; });
  }
  s_.usage = chat.usage;
  topics_.account->addLiveUsage(id);
}

void AppModel::rememberChat(const std::string& id, Workspace::Chat chat, Workspace::ChatFingerprint fingerprint,
                            std::optional<ParkedTranscript> parked) {
  if (auto older = s_.readChats.extract(id)) dropOnWorker(*env_.workers, std::move(older));
  s_.readChats.emplace(id, ReadChat{fingerprint, std::move(chat), std::move(parked)});
  dropFrom(s_.readOrder, id);
  s_.readOrder.push_back(id);
  while (s_.readOrder.size() > readsKept) {
    if (auto evicted = s_.readChats.extract(s_.readOrder.front())) dropOnWorker(*env_.workers, std::move(evicted));
    s_.readOrder.erase(s_.readOrder.begin());
  }
}

void AppModel::forgetChat(std::string_view id) {
  if (const auto found = s_.readChats.find(id); found != s_.readChats.end()) {
    dropOnWorker(*env_.workers, s_.readChats.extract(found));
  }
  dropFrom(s_.readOrder, id);
}

}  // namespace quv::app
