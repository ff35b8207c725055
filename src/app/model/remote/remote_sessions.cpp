// The outgoing half of the paired-device link: whether the link may run, which sessions it carries with
// which facts and history, the notices and screen lines it mirrors, and its state in the connection badge.
#include <unistd.h>

#include <set>
#include <variant>

#include "app/model/app_model.h"
#include "app/model/remote/remote_model.h"
#include "app/model/runtime/main_thread.h"
#include "core/remote/remote_events.h"
#include "core/remote/remote_settings.h"
#include "engine/session/session_store.h"

namespace quv::app {

// The link is not made here: the options wait in linkOptions_ until create knows the folder. link_
// is null until then.
RemoteModel::RemoteModel(AppModel& model, RemoteLink::Options link) : model_(model), linkOptions_(std::move(link)) {}

// The append listener is one slot for the whole process, so it is emptied only if this object
// filled it and closeRemote has not emptied it yet.
RemoteModel::~RemoteModel() {
  if (observing_) SessionAppendObserver::shared().set({});
  if (link_) {
    link_->setOnState({});
    link_->setOnCommand({});
  }
}

// Must come before startRemote, which uses link_ without a null check.
void RemoteModel::create(const std::filesystem::path& dir) {
  link_ = std::make_shared<RemoteLink>(dir.string(), linkOptions_);
}

void RemoteModel::startRemote() {
  QUV_REQUIRE_MAIN_THREAD();
  // The handlers run on the link's thread but test this pointer only inside the posted task, on
  // the main thread where the model lives. A task still queued when the model goes then does
  // nothing.
  QPointer<RemoteModel> self(this);
  link_->setOnState([self](const RemoteLinkState& state) {
    postToMain([self, state] {
      if (self) self->stateChanged(state);
    });
  });
  // The arguments are copied into the task because the references may be gone by the time it runs.
  link_->setOnCommand([self](const std::string& type, const std::string& sid, const JSONValue& body) {
    postToMain([self, type, sid, body] {
      if (self) self->remoteCommand(type, sid, body);
    });
  });
  // Every record appended to any session reaches the device while its session is live there.
  SessionAppendObserver::shared().set([weak = std::weak_ptr<RemoteLink>(link_)](const std::string& sid,
                                                                                const SessionEvent& event) {
    // The listener holds the link weakly, so it does not keep it alive; the lock holds it for the
    // length of the call.
    if (const auto link = weak.lock()) link->event(sid, event);
  });
  observing_ = true;
  // Last, because it may switch the link on at once, and the handlers must be in place by then.
  remoteSettingsChanged();
}

void RemoteModel::stateChanged(const RemoteLinkState& state) {
  remoteState = state;
  // Only a missing host marks the connection as down; a link that is switched off still counts as
  // up.
  model_.connection().set("remote", !std::holds_alternative<RemoteLinkState::NoHost>(state.value));
}

void RemoteModel::remoteSettingsChanged() {
  QUV_REQUIRE_MAIN_THREAD();
  const SessionsAndRuns& s = model_.state();
  // A problem with the managed settings keeps the link off whatever the user's own setting says.
  const bool allowed = !*s.managedProblem && RemotePolicy::allows(model_.orgKey());
  const bool wanted = allowed && RemoteSettings::enabled(*model_.settings(std::nullopt));
  // Repeated calls with the same outcome stop here, so they neither toggle the link nor register
  // anything again.
  if (wanted == on_) return;
  on_ = wanted;
  // on_ is already set and the link enabled before remoteSync, which returns early while on_ is
  // false.
  link_->setEnabled(on_);
  if (on_) {
    remoteSync();
  } else {
    // The next switch-on registers every session afresh.
    infos_.clear();
  }
}

RemoteSessionInfo RemoteModel::info(const SessionMeta& meta) const {
  // remoteSync compares these facts with the registered ones, so a field added here also decides
  // when an update is sent. The pid is the app's own, the same for every session.
  return RemoteSessionInfo{.sid = meta.id,
                           .cwd = meta.cwd,
                           .title = meta.title.value_or(""),
                           .model = meta.model,
                           .running = model_.state().runs->contains(meta.id),
                           .pid = static_cast<std::int64_t>(::getpid())};
}

RemoteLink::History RemoteModel::history(const std::string& sid) const {
  // Runs on the link's thread when it registers: the store alone, read at that moment.
  return [store = model_.state().workspace->store(), sid] {
    auto events = store.read(sid);
    // A session that cannot be read registers with an empty history instead of failing.
    return RemoteEvents::history(events ? *events : std::vector<SessionEvent>{});
  };
}

void RemoteModel::remoteSync() {
  QUV_REQUIRE_MAIN_THREAD();
  // Done before the on_ check, so stale shell lines are dropped even while the link is off.
  dropStaleShells();
  if (!on_) return;
  const SessionsAndRuns& s = model_.state();
  // An approval whose run ended (its last change may come after the run record went) is resolved now.
  std::vector<std::string> ended;
  // The ids are gathered first so that approvals_ is not being walked while remoteApproval runs.
  for (const auto& [id, _] : approvals_) {
    if (!s.runs->contains(id)) ended.push_back(id);
  }
  for (const std::string& id : ended) remoteApproval(id, std::nullopt);
  std::set<std::string> background;
  for (const std::string& id : *s.openIDs) {
    if (model_.topics().loops->isBackMember(id)) background.insert(id);
  }
  StringMap<RemoteSessionInfo> wanted;
  for (const std::string& id : RemoteSessions::listed(*s.openIDs, background)) {
    const auto meta = std::ranges::find(*s.sessions, id, &SessionMeta::id);
    // An open session without a listed record is left out of wanted, and so is unregistered below
    // if the link had it.
    if (meta == s.sessions->end()) continue;
    wanted.insert_or_assign(id, info(*meta));
  }
  // With A and B registered and B and C wanted, A is unregistered, B is updated only if a fact
  // changed, and C is registered with its history.
  for (const auto& [id, _] : infos_) {
    if (!wanted.contains(id)) link_->unregister(id);
  }
  for (const auto& [id, fresh] : wanted) {
    const auto known = infos_.find(id);
    if (known == infos_.end()) {
      link_->registerSession(fresh, history(id));
    } else if (known->second != fresh) {
      link_->update(fresh);
    }
  }
  // The next sync compares against this set.
  infos_ = std::move(wanted);
}

void RemoteModel::remoteNotice(const std::string& text) {
  if (!on_ || text.empty()) return;
  const auto& selected = *model_.state().selectedID;
  // A notice names no session, so it goes to the shown one, and only if the link carries it.
  if (!selected || !infos_.contains(*selected)) return;
  link_->screenLine(*selected, "notice", text);
}

void RemoteModel::remoteRestart(const std::string& session) {
  if (!on_) return;
  const auto known = infos_.find(session);
  if (known == infos_.end()) return;
  // Registers again with the facts last sent but a new history reader, so the device gets the
  // records as they are now.
  link_->registerSession(known->second, history(session));
}

void RemoteModel::remoteDelta(const std::string& session, const std::string& kind, const std::string& text) {
  if (on_) link_->delta(session, kind, text);
}

void RemoteModel::remoteToolOutput(const std::string& session, const std::string& toolUseID, const std::string& text) {
  if (on_) link_->toolOutput(session, toolUseID, text);
}

void RemoteModel::remoteScreenLine(const std::string& session, const std::string& kind, const std::string& text) {
  if (on_) link_->screenLine(session, kind, text);
}

void RemoteModel::notice(const std::string& sid, std::string_view text, std::string_view kind) {
  // Goes through the on_ check there, so replies are dropped while the link is off.
  remoteScreenLine(sid, std::string(kind), std::string(text));
}

void RemoteModel::closeRemote() {
  // Clearing the flag keeps the destructor from emptying the slot a second time, when another
  // listener may hold it. The listener goes before the link closes.
  if (observing_) {
    SessionAppendObserver::shared().set({});
    observing_ = false;
  }
  if (link_) link_->close();
}

}  // namespace quv::app
