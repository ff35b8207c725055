/*
 * Gathers field changes from the app model's publisher and from the account and dispatch topics'
 * own publishers, and turns the relevant ones into one queued signal. The signal carries no data:
 * a listener calls state(), which copies the values as they are at that moment, so changes made
 * while the signal was queued are included.
 */
#include "app/sidebar/session_list_feed.h"

#include <QtCore/QTimer>

#include "app/model/account/account_models.h"
#include "app/model/dispatch/dispatch_model.h"

namespace quv::app {

SessionListFeed::SessionListFeed(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
  signedIn = [&model] { return model.topics().account->hasAccount(); };
  unread = [&model] {
    std::map<std::string, int, std::less<>> counts;
    if (const auto* dispatch = dynamic_cast<const DispatchModel*>(model.topics().dispatch.get())) {
      for (const auto& [id, count] : *dispatch->dispatchUnreadBy) {
        // Zero counts are left out, so an id found in the map has at least one unread request.
        if (count > 0) counts.emplace(id, static_cast<int>(count));
      }
    }
    return counts;
  };
  // The account and the dispatch topic publish on publishers of their own; a topic that is a stand-in has none.
  const auto heard = [this](Field field) {
    if (field.is(AccountField::account) || field.is(DispatchField::dispatchUnreadBy)) refresh();
  };
  if (auto* account = dynamic_cast<AccountModels*>(model.topics().account.get())) {
    connect(&account->publisher, &Publisher::changed, this, heard);
  }
  if (auto* dispatch = dynamic_cast<DispatchModel*>(model.topics().dispatch.get())) {
    connect(&dispatch->publisher, &Publisher::changed, this, heard);
  }
  connect(&model.publisher(), &Publisher::changed, this, [this, heard](Field field) {
    heard(field);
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
    // Cleared before the signal, so a refresh() called by a listener queues another turn instead
    // of being dropped. Three changes in one turn give one signal, because the later calls return
    // early above.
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
  // An emptied std::function would throw when called, hence the checks and the defaults.
  if (unread) state.unread = unread();
  state.signedIn = signedIn ? signedIn() : true;
  return state;
}

}  // namespace quv::app
