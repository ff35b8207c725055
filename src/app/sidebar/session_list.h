// The sidebar's session list: a QTreeView over a SessionListModel with one painted delegate. Top rows are the
// open sessions and the age groups; folding a group is collapsing it, stored under "sessionListFolded". A
// single click selects, a double click on a session row opens the selected session, the context menu closes,
// opens, forks and deletes (after a confirmation, into the trash). One timer repaints the visible rows' update
// times when their text changes.
#pragma once

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>
#include <string>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "app/sidebar/confirmer.h"
#include "app/sidebar/session_list_feed.h"
#include "app/sidebar/session_list_model.h"
#include "app/sidebar/session_row_delegate.h"

class QLabel;
class QMenu;
class QPushButton;
class QTreeView;

namespace quv::app {

class SessionList : public QWidget {
  Q_OBJECT
 public:
  // `zone`: the IANA time zone of the age groups (the system's when empty).
  SessionList(AppModel& model, ViewEnv& view, Confirmer& confirmer, std::string zone = {}, QWidget* parent = nullptr);
  ~SessionList() override;

  QTreeView* tree() const { return tree_; }
  SessionListModel& listModel() const { return *listModel_; }
  SessionRowDelegate& delegate() const { return *delegate_; }
  SessionListFeed& feed() const { return *feed_; }
  QPushButton* newSessionButton() const { return newSession_; }
  QLabel* emptyLabel() const { return empty_; }

  // The context menu of a session row (the caller owns it).
  std::unique_ptr<QMenu> menu(const std::string& id);
  // Folds or unfolds the group and stores the folded set.
  void toggle(open_sessions::Age age);
  // Asks, then moves the session to the trash; a reason not to delete becomes the notice instead.
  void askDelete(const std::string& id);
  // Repaints the visible rows whose update time changed; also run by the timer.
  void refreshTimes();

 signals:
  // The "새 세션" button.
  void newSessionRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void apply();
  void applyFolded();
  void selectFromModel();
  void followSelection();
  void unfoldSelected();
  std::vector<QModelIndex> visibleRows() const;

  AppModel& model_;
  ViewEnv& view_;
  Confirmer& confirmer_;
  std::unique_ptr<SessionListFeed> feed_;
  std::unique_ptr<SessionListModel> listModel_;
  SessionRowDelegate* delegate_;
  QTreeView* tree_;
  QPushButton* newSession_;
  QLabel* empty_;
  QTimer timeTimer_;
  bool selecting_ = false;
  std::optional<std::string> lastSelected_;
  int savedScroll_ = 0;
};

}  // namespace quv::app
