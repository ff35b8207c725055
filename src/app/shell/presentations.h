// Presentations: the window's sheets and alerts as one queue, in a fixed order. Each reads one published member
// of the model or the updater; while it holds, the presentation is wanted. One shows at a time (window-modal,
// opened with open()); when it finishes, however it ended (its buttons, Escape, closing), its member is
// written back and the next wanted one shows. A member set meanwhile waits its turn; none clears another.
#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMessageBox>

#include <functional>
#include <optional>
#include <vector>

#include "app/model/app_model.h"
#include "app/model/runtime/refresh_coalescer.h"
#include "app/shell/view_factories.h"
#include "app/updater/app_updater.h"

namespace quv::app {

class DispatchModel;

class Presentations : public QObject {
  Q_OBJECT
 public:
  // What the alerts' answers do beyond writing their member back.
  struct Ops {
    std::function<void(const std::string& session)> closeSession;
    std::function<void(const GoalProposalRequest& request, bool approve)> answerGoal;
  };

  // The presentations in queue order.
  enum class Kind {
    closeAsk,
    update,
    signIn,
    context,
    compact,
    goal,
    persona,
    workflowNew,
    status,
    modeRecommendation,
    dispatch,
    goalProposal,
    notice,
  };

  Presentations(AppModel& model, AppUpdater& updater, ViewFactories::SheetFactory sheets, Ops ops,
                QWidget* window);

  // The one showing now, and its kind.
  QDialog* current() const { return current_; }
  std::optional<Kind> currentKind() const { return kind_; }

  // The close confirmation's message for `count` running shells.
  static QString closeAskMessage(int count);

  // Shows the first wanted presentation when none is showing; keeps the notice's text current.
  void refresh();
  // Builds the presentation of `kind` from the members now, without showing it; its member must hold.
  QDialog* make(Kind kind);

 private:
  // The dispatch topic, when the model has one.
  DispatchModel* dispatch() const;
  bool wanted(Kind kind) const;
  void ended(Kind kind, QDialog* dialog, int result);

  AppModel& model_;
  AppUpdater& updater_;
  ViewFactories::SheetFactory sheets_;
  Ops ops_;
  QWidget* window_;
  RefreshCoalescer coalescer_;
  QPointer<QDialog> current_;
  std::optional<Kind> kind_;
  QAbstractButton* accept_ = nullptr;  // the alert button that does the action (close, approve)
};

}  // namespace quv::app
