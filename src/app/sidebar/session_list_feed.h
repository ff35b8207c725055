// Follows the app model for the session list: only the sessions, openIDs, selectedID, runs, waitingIDs and
// sessionsInUse fields, the account and the dispatch topic's unread requests by session (never the transcript),
// coalesced to one `changed` per event-loop turn. The account and the unread requests are read through the two
// callbacks, which start out reading the model's topics.
#pragma once

#include <QtCore/QObject>

#include <functional>
#include <map>
#include <string>

#include "app/model/app_model.h"
#include "app/sidebar/session_list_state.h"

namespace quv::app {

class SessionListFeed : public QObject {
  Q_OBJECT
 public:
  explicit SessionListFeed(AppModel& model, QObject* parent = nullptr);

  // Emptied: signed in, nothing unread.
  std::function<bool()> signedIn;
  std::function<std::map<std::string, int, std::less<>>()> unread;

  SessionListState state() const;
  AppModel& model() const { return model_; }
  // Asks for one `changed` on the next turn of the event loop.
  void refresh();

 signals:
  void changed();

 private:
  AppModel& model_;
  bool pending_ = false;
};

}  // namespace quv::app
