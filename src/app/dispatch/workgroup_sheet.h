// WorkgroupSheet: the window-modal sheet with the workgroups of the selected session. Here the user picks a
// group, leaves it, bundles other active sessions into a new one, switches this session's automatic handling
// of group requests on or off, and writes to the whole chosen group, one member or the member holding a role.
// It takes the composer's pre-selection (a list number, a role or alias) at its first good load. Names,
// aliases, roles and errors from the service are plain text in their escaped form. Loads retry through the
// shared driver; the leave, bundle and send buttons wait until no load or action runs.
#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/dispatch/dispatch_message_sheet.h"
#include "engine/dispatch/dispatch_records.h"
#include "engine/workgroups/model/workgroup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace quv::app {

class WorkgroupSheet : public DispatchMessageSheet {
  Q_OBJECT
 public:
  // One entry of the recipient picker; an empty value is the whole group.
  struct RecipientOption {
    std::string label;
    std::string value;
    friend bool operator==(const RecipientOption&, const RecipientOption&) = default;
  };
  // The whole group, then each other member by alias, then each role held by exactly one other member
  // (roles sorted, empty ones skipped). Without a group, the whole group alone.
  static std::vector<RecipientOption> recipientOptions(const Workgroup* group);

  WorkgroupSheet(AppModel& model, const ViewEnv& view, DispatchSheetOptions options = {}, QWidget* parent = nullptr);
  ~WorkgroupSheet() override;

  const std::optional<std::vector<Workgroup>>& groups() const { return groups_; }
  int chosen() const { return chosen_; }
  // The chosen group, when `chosen` lies in the list.
  const Workgroup* picked() const;
  const std::vector<DispatchActiveSession>& sessions() const { return sessions_; }
  const std::vector<std::string>& labels() const { return labels_; }
  const std::set<std::string>& marked() const { return marked_; }
  const std::string& recipient() const { return recipient_; }

  // As the rows, the checkboxes, the picker and the switch do.
  void choose(int index);
  void mark(const std::string& key, bool ticked);
  void setRecipient(const std::string& value);
  void setAuto(bool on);
  void create();
  void leave();
  void send() override;

  QPushButton* leaveButton() const { return leave_; }
  QPushButton* bundleButton() const { return bundle_; }
  QCheckBox* autoSwitch() const { return auto_; }
  QComboBox* recipientPicker() const { return recipients_; }
  // The group rows and the session checkboxes as last built, in the lists' order.
  const std::vector<QPushButton*>& groupRows() const { return groupRows_; }
  const std::vector<QCheckBox*>& sessionBoxes() const { return sessionBoxes_; }

 private:
  QCoro::Task<bool> load();
  // Takes the composer's pre-selection out of the app model; gives why a role or alias picked no member.
  std::optional<std::string> takePreselection();
  void loadFailed(const DispatchFailure& failure);
  QCoro::Task<> creating(std::vector<DispatchActiveSession> members);
  QCoro::Task<> leaving(Workgroup group);
  QCoro::Task<> sending(Workgroup group, std::optional<WorkgroupMember> member, std::string title, std::string body);
  // Reads the groups again after a create or leave; false when the sheet went.
  QCoro::Task<bool> reloadGroups();
  std::optional<std::string> selected() const;
  void chosenChanged();
  void fillGroups();
  void fillSessions();
  void fillRecipients();
  void redraw() override;

  std::optional<std::vector<Workgroup>> groups_;
  int chosen_ = 0;
  std::vector<DispatchActiveSession> sessions_;
  std::vector<std::string> labels_;
  std::set<std::string> marked_;
  std::string recipient_;

  QCheckBox* auto_;
  QLabel* role_;
  QStackedWidget* groupList_;
  QWidget* groupsLoading_;
  QLabel* noGroups_;
  QVBoxLayout* groupColumn_;
  std::vector<QPushButton*> groupRows_;
  QPushButton* leave_;
  QStackedWidget* sessionList_;
  QVBoxLayout* sessionColumn_;
  std::vector<QCheckBox*> sessionBoxes_;
  QPushButton* bundle_;
  QComboBox* recipients_;
};

}  // namespace quv::app
