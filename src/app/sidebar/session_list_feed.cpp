#include "app/sidebar/session_list_feed.h"

#include <QtCore/QTimer>

namespace quv::app {

SessionListFeed::SessionListFeed(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  connect(&model.publisher(), &Publisher::changed, this, [this](Field field) {
    for (SessionsField watched : {SessionsField::sessions, SessionsField::openIDs, SessionsField::selectedID,
                                  SessionsField::runs, SessionsField::waitingIDs, SessionsField::sessionsInUse}) {
      if (field.is(watched)) {
        refresh();
        return;
      }
    }
  });
}

void SessionListFeed::refresh() {
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    emit changed();
  });
}

SessionListState SessionListFeed::state() const {
  const SessionsAndRuns& s = model_.state();
  SessionListState state;
  state.sessions = *s.sessions;
  state.openIDs = *s.openIDs;
  state.selectedID = *s.selectedID;
  for (const auto& [id, run] : *s.runs) state.running.insert(id);
  state.waiting.insert(s.waitingIDs->begin(), s.waitingIDs->end());
  state.inUse.insert(s.sessionsInUse->begin(), s.sessionsInUse->end());
  if (unread) state.unread = unread();
  state.signedIn = signedIn ? signedIn() : true;
  return state;
}

}  // namespace quv::app
