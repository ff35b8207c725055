/*
 * Lets the user pick a workgroup, leave it, bundle marked sessions into a new one and send a
 * message to a group or one of its members. load() fetches the groups first and the sessions
 * second, and the fill methods rebuild the rows, checkboxes and recipients from groups_,
 * sessions_, marked_ and recipient_. redraw() then sets texts, pages and enabled states, so fields
 * change first and drawing follows. chosen_ is an index into groups_ and has to be settled again
 * whenever that list is replaced. Actions check busy() before they start a coroutine, which works
 * on its own copies across the wait.
 */
#include "app/dispatch/workgroup_sheet.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <map>

#include "app/dispatch/dispatch_sessions_sheet.h"
#include "app/dispatch/dispatch_sheet_texts.h"
#include "app/dispatch/dispatch_sheet_widgets.h"
#include "app/model/workgroups/loops_model.h"
#include "app/style/quv_colors.h"
#include "core/status/dispatch_text.h"
#include "core/status/workgroup_text.h"

namespace quv::app {

namespace texts = dispatch_sheet_texts;

// Offers the whole group first, under the empty value, then the other members by alias, then the
// roles that exactly one of them holds. With two testers and one writer besides the user's own
// session this gives five entries: the group, three aliases and the writer role. A role held twice
// is left out because it names no single member.
std::vector<WorkgroupSheet::RecipientOption> WorkgroupSheet::recipientOptions(const Workgroup* group) {
  std::vector<RecipientOption> options{{std::string(texts::wholeGroup), ""}};
  if (!group) return options;
  std::map<std::string, int> holders;  // sorted by role
  for (const WorkgroupMember& member : group->members) {
    if (member.isSelf) continue;
    options.push_back({dispatch_text::line(std::string(texts::aliasOption) + member.name()), member.alias});
    if (!member.persona.empty()) ++holders[member.persona];
  }
  for (const auto& [persona, count] : holders) {
    if (count == 1) options.push_back({dispatch_text::line(std::string(texts::roleOption) + persona), persona});
  }
  return options;
}

WorkgroupSheet::WorkgroupSheet(AppModel& model, const ViewEnv& view, DispatchSheetOptions options, QWidget* parent)
    : DispatchMessageSheet(model, view, std::move(options), parent, "workgroupSheet", 600, 620) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(20, 20, 20, 20);
  outer->setSpacing(8);
  // Everything above the buttons scrolls when the fonts make it taller than the sheet, instead of the
  // fixed-height parts being drawn over each other.
  auto* body = new QScrollArea;
  body->setObjectName(QStringLiteral("body"));
  body->setWidgetResizable(true);
  body->setFrameShape(QFrame::NoFrame);
  body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  body->setWidget(content);
  outer->addWidget(body, 1);

  column->addWidget(sheetTitle(view, texts::workgroupTitle));
  QLabel* intro = sheetLabel(view, QuvColors::secondary, TextStyle::caption, "intro");
  intro->setText(qtext(texts::workgroupIntro) + QString::number(Workgroup::hopMax) + qtext(texts::workgroupIntroEnd));
  column->addWidget(intro);
  auto_ = new QCheckBox(qtext(texts::autoSwitch));
  auto_->setObjectName(QStringLiteral("auto"));
  column->addWidget(auto_);
  role_ = sheetLabel(view, QuvColors::secondary, TextStyle::caption, "role");
  column->addWidget(role_);

  column->addWidget(sheetDivider());
  column->addWidget(sheetHeading(view, texts::myWorkgroups));
  groupList_ = new QStackedWidget;
  groupList_->setObjectName(QStringLiteral("groupList"));
  groupsLoading_ = loadingView(view);
  groupList_->addWidget(groupsLoading_);
  noGroups_ = sheetLabel(view, QuvColors::secondary, TextStyle::body, "noGroups");
  noGroups_->setText(qtext(workgroup_text::none));
  groupList_->addWidget(noGroups_);
  // showList() shows the list by index 2, so this has to be the third page, after the loading view
  // and the text for no groups.
  groupList_->addWidget(scrolledColumn(groupColumn_, 0));
  column->addWidget(groupList_, 1);
  auto* leaveLine = new QHBoxLayout;
  leave_ = new QPushButton(qtext(texts::leave));
  leave_->setObjectName(QStringLiteral("leave"));
  leave_->setAutoDefault(false);
  leaveLine->addWidget(leave_);
  leaveLine->addStretch(1);
  column->addLayout(leaveLine);

  column->addWidget(sheetDivider());
  column->addWidget(sheetHeading(view, texts::newWorkgroup));
  sessionList_ = new QStackedWidget;
  sessionList_->setObjectName(QStringLiteral("sessionList"));
  QLabel* noneToBundle = sheetLabel(view, QuvColors::secondary, TextStyle::caption, "noneToBundle");
  noneToBundle->setText(qtext(texts::noneToBundle));
  sessionList_->addWidget(noneToBundle);
  auto* bundleBox = new QWidget;
  auto* bundleColumn = new QVBoxLayout(bundleBox);
  bundleColumn->setContentsMargins(0, 0, 0, 0);
  QScrollArea* boxes = scrolledColumn(sessionColumn_, 2);
  boxes->setFixedHeight(80);
  bundleColumn->addWidget(boxes);
  bundle_ = new QPushButton(qtext(texts::bundle));
  bundle_->setObjectName(QStringLiteral("bundle"));
  bundle_->setAutoDefault(false);
  bundleColumn->addWidget(bundle_, 0, Qt::AlignLeft);
  // redraw() picks between the two pages by index: 0 is the text, 1 is this box.
  sessionList_->addWidget(bundleBox);
  // The checkboxes' 80 px and the button below them are never squeezed; the group list gives way instead.
  sessionList_->setFixedHeight(80 + bundleColumn->spacing() + bundle_->sizeHint().height());
  column->addWidget(sessionList_);

  column->addWidget(sheetDivider());
  column->addWidget(sheetHeading(view, texts::groupMessage));
  auto* recipientLine = new QHBoxLayout;
  recipientLine->addWidget(new QLabel(qtext(texts::recipient)));
  recipients_ = new QComboBox;
  recipients_->setObjectName(QStringLiteral("recipient"));
  recipientLine->addWidget(recipients_, 1);
  column->addLayout(recipientLine);
  QLabel* hint = sheetLabel(view, QuvColors::secondary, TextStyle::caption, "hint");
  hint->setText(qtext(texts::hintReady));
  column->addWidget(hint);
  addMessage(column, 70);
  // Room for one line is reserved in both labels. This comes after addMessage(), which is handed
  // the column before the labels are used here.
  for (QLabel* line : {errorLabel_, doneLabel_}) line->setMinimumHeight(line->fontMetrics().lineSpacing());
  addButtons(outer);

  connect(leave_, &QPushButton::clicked, this, &WorkgroupSheet::leave);
  connect(bundle_, &QPushButton::clicked, this, &WorkgroupSheet::create);
  // clicked comes from the user's action and not from setChecked(), so redraw() can update the box
  // without calling setAuto().
  connect(auto_, &QCheckBox::clicked, this, &WorkgroupSheet::setAuto);
  // activated is likewise sent for a user's choice only, even when the same entry is chosen again,
  // and not for the index that fillRecipients() sets.
  connect(recipients_, &QComboBox::activated, this,
          [this](int index) { setRecipient(recipients_->itemData(index).toString().toStdString()); });
  connect(&model.state().publisher, &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::selectedID)) redraw();
  });
  // Changes can be followed only if the loops topic really is a LoopsModel; with any other type
  // the cast gives null and the subscription is skipped.
  if (auto* loops = dynamic_cast<LoopsModel*>(model.topics().loops.get())) {
    connect(&loops->publisher, &Publisher::changed, this, [this](Field field) {
      if (field.is(LoopsField::workgroupOff)) redraw();
    });
  }

  // With no groups yet this leaves the single entry for the whole group, so the box is not blank
  // while the first load runs.
  fillRecipients();
  redraw();
  driver_->start(this, [this] { return load(); });
}

WorkgroupSheet::~WorkgroupSheet() {
  quiet();
  recipients_->disconnect(this);
  // The model is only referenced here and can signal after the sheet's fields are gone but before
  // QObject drops the connections, so they are cut by hand.
  model_.state().publisher.disconnect(this);
  if (auto* loops = dynamic_cast<LoopsModel*>(model_.topics().loops.get())) loops->publisher.disconnect(this);
}

const Workgroup* WorkgroupSheet::picked() const {
  // A null result covers a list not yet loaded, an empty list and an index past its end. The
  // pointer leads into groups_ and is invalid once that is replaced, so callers that wait take a
  // copy.
  if (!groups_ || chosen_ < 0 || static_cast<std::size_t>(chosen_) >= groups_->size()) return nullptr;
  return &(*groups_)[static_cast<std::size_t>(chosen_)];
}

std::optional<std::string> WorkgroupSheet::selected() const { return *model_.state().selectedID; }

QCoro::Task<bool> WorkgroupSheet::load() {
  QPointer self(this);
  if (!driver_->dispatch() || driver_->closed()) co_return false;
  driver_->countLoad();
  auto running = driver_->begin();
  auto groups = co_await driver_->call(
      [](const DispatchTools& tools, const MCPCallScope& scope) { return tools.workgroups(scope); });
  // The outer value is empty when the call ended without an answer to use, and the inner one holds
  // either the groups or the failure. Nothing of the sheet is touched in the first case.
  if (!groups || !self) co_return false;
  if (!*groups) {
    loadFailed(groups->error());
    co_return false;
  }
  groups_ = std::move(**groups);
  // This needs the new groups_ and may move chosen_, so it runs before fillGroups() builds the
  // rows with their picked state.
  const std::optional<std::string> pickFailure = takePreselection();
  if (pickFailure) error_ = pickFailure;
  fillGroups();
  // The groups are shown now, without waiting for the sessions; if the second call fails, they
  // stay usable.
  redraw();

  auto sessions = co_await driver_->call(
      [](const DispatchTools& tools, const MCPCallScope& scope) { return tools.sessions(scope); });
  if (!sessions || !self) co_return false;
  if (!*sessions) {
    loadFailed(sessions->error());
    co_return false;
  }
  // The labels are made before the sessions are moved out of the answer. Both vectors keep the
  // same order, and fillSessions() pairs them by index.
  labels_ = dispatch_text::labels(**sessions, driver_->timeZone());
  sessions_ = std::move(**sessions);
  // Marks outlive a reload by key. One whose session has gone, or is the user's own, is dropped,
  // since it would keep the bundle button enabled without a box to untick.
  std::erase_if(marked_, [&](const std::string& key) {
    return std::none_of(sessions_.begin(), sessions_.end(), [&](const DispatchActiveSession& s) {
      return !s.isSelf && DispatchSessionsSheet::keyOf(s) == key;
    });
  });
  // A role or alias that picked no member stays shown until the next action or load.
  error_ = pickFailure;
  fillSessions();
  redraw();
  co_return true;
}

std::optional<std::string> WorkgroupSheet::takePreselection() {
  DispatchModel* dispatch = driver_->dispatch();
  const std::optional<std::int64_t> number = *dispatch->workgroupPick;
  const std::optional<std::string> who = *dispatch->workgroupSendWho;
  // Each wish is cleared from the model once read, so a retry or a later load does not move the
  // user's choice again; the local copies serve the rest of this method.
  if (number) dispatch->workgroupPick = std::nullopt;
  if (who) dispatch->workgroupSendWho = std::nullopt;
  const auto count = static_cast<std::int64_t>(groups_->size());
  const int before = chosen_;
  // The number is checked against the list before it becomes an index: nothing out of range reaches the
  // arithmetic.
  if (number) chosen_ = *number >= 1 && *number <= count ? static_cast<int>(*number - 1) : 0;
  // The number is one-based: 3 of 5 groups gives index 2, and 9 of 5 gives 0. An index left over
  // from a longer list also falls back to 0, and with no groups picked() then returns null.
  if (chosen_ < 0 || chosen_ >= count) chosen_ = 0;
  // A recipient the reloaded group no longer offers stays until the group changes: the send then says why,
  // rather than going to the whole group.
  if (chosen_ != before) {
    chosenChanged();
  } else {
    // The index is unchanged, but the reloaded group may have other members, so the entries are
    // built again.
    fillRecipients();
  }
  if (!who) return std::nullopt;
  // A number of zero or less is passed on as 0, so -4 becomes 0. That keeps it apart from no
  // number at all, which is passed as an empty value.
  const std::optional<std::int64_t> listed = number ? std::optional(std::max<std::int64_t>(*number, 0)) : std::nullopt;
  auto pick = Workgroup::pick(*groups_, listed, *who);
  if (!pick) return pick.error().describe();
  // The match may lie in another group than the one chosen above. recipient_ is set before
  // chosenChanged(), which keeps it because the new group offers that alias.
  chosen_ = static_cast<int>(pick->index);
  recipient_ = pick->member.alias;
  chosenChanged();
  return std::nullopt;
}

void WorkgroupSheet::loadFailed(const DispatchFailure& failure) {
  error_ = failure.describe();
  // An empty list takes the sheet off its loading page after a failed first load. Groups from an
  // earlier load are left as they are.
  if (!groups_) groups_.emplace();
  fillGroups();
  driver_->loadFailed(failure);
  redraw();
}

void WorkgroupSheet::choose(int index) {
  if (!groups_ || index < 0 || static_cast<std::size_t>(index) >= groups_->size()) return;
  chosen_ = index;
  // The recipient is settled against the new group first; then the rows are rebuilt, because a
  // PickRow cannot change its picked state.
  chosenChanged();
  fillGroups();
  redraw();
}

void WorkgroupSheet::chosenChanged() {
  const auto options = recipientOptions(picked());
  // A recipient survives the change of group if the new one offers the same value, such as a role
  // held once in both. Otherwise it goes back to the empty value, the whole group.
  if (std::none_of(options.begin(), options.end(), [&](const RecipientOption& o) { return o.value == recipient_; })) {
    recipient_.clear();
  }
  fillRecipients();
}

void WorkgroupSheet::mark(const std::string& key, bool ticked) {
  if (ticked) {
    marked_.insert(key);
  } else {
    marked_.erase(key);
  }
  // The checkbox already shows its own tick, so the boxes are not rebuilt; the redraw is for the
  // bundle button, which depends on marked_.
  redraw();
}

void WorkgroupSheet::setRecipient(const std::string& value) {
  recipient_ = value;
  fillRecipients();
  redraw();
}

void WorkgroupSheet::setAuto(bool on) {
  // Without a selected session nothing is changed. The redraw then sets the box from the model
  // again, so it shows the stored state and not merely the click.
  if (const auto id = selected()) done_ = model_.setWorkgroupAuto(on, *id);
  redraw();
}

void WorkgroupSheet::create() {
  if (driver_->busy()) return;
  const auto id = selected();
  // Creating a group needs a selected session that has a role; this is checked before the marks,
  // so the user learns of a missing role first.
  if (!id || model_.persona(*id).empty()) {
    error_ = workgroup_text::noRoleCreate();
    redraw();
    return;
  }
  std::vector<DispatchActiveSession> members;
  // Members are collected in the order of the session list, not in the order they were ticked.
  for (const DispatchActiveSession& session : sessions_) {
    if (!session.isSelf && marked_.contains(DispatchSessionsSheet::keyOf(session))) members.push_back(session);
  }
  if (members.empty()) return;
  creating(std::move(members));
}

QCoro::Task<> WorkgroupSheet::creating(std::vector<DispatchActiveSession> members) {
  QPointer self(this);
  auto running = driver_->begin();
  // Lambdas here capture locals, never the coroutine's parameters (see DispatchSheetDriver::call).
  std::vector<DispatchActiveSession> list = std::move(members);
  auto create = [list = std::move(list)](const DispatchTools& tools, const MCPCallScope& scope) {
    return tools.createWorkgroup(list, scope);
  };
  auto made = co_await driver_->call(std::move(create));
  if (!made || !self) co_return;
  if (!*made) {
    error_ = made->error().describe();
    redraw();
    co_return;
  }
  // The marks are cleared before fillSessions(), which takes each tick from marked_. The result is
  // shown before the reload, so a failure there does not hide that the group was made.
  done_ = std::string(texts::created) + workgroup_text::label(**made);
  error_.reset();
  marked_.clear();
  fillSessions();
  redraw();
  co_await reloadGroups();
}

void WorkgroupSheet::leave() {
  const Workgroup* group = picked();
  if (!group || driver_->busy()) return;
  // The group is passed by value: the pointer leads into groups_, which the reload in leaving()
  // replaces, and the label is still needed after the wait.
  leaving(*group);
}

QCoro::Task<> WorkgroupSheet::leaving(Workgroup group) {
  QPointer self(this);
  auto running = driver_->begin();
  const std::string groupID = group.id;
  auto leave = [id = groupID](const DispatchTools& tools, const MCPCallScope& scope) {
    return tools.leaveWorkgroup(id, scope);
  };
  auto gone = co_await driver_->call(std::move(leave));
  if (!gone || !self) co_return;
  if (!*gone) {
    error_ = gone->error().describe();
    redraw();
    co_return;
  }
  done_ = std::string(texts::left) + workgroup_text::label(group);
  error_.reset();
  redraw();
  // A false result means there was no answer to use or the sheet is gone, so no member may be
  // touched. A reload that failed still returns true, and the choice goes to the first group.
  if (!co_await reloadGroups()) co_return;
  chosen_ = 0;
  chosenChanged();
  fillGroups();
  redraw();
}

// Fetches the groups alone after a change made here. Unlike load() it reads no preselection and
// does not report a failure to the driver; the old list stays and the error is shown.
QCoro::Task<bool> WorkgroupSheet::reloadGroups() {
  QPointer self(this);
  auto groups = co_await driver_->call(
      [](const DispatchTools& tools, const MCPCallScope& scope) { return tools.workgroups(scope); });
  if (!groups || !self) co_return false;
  if (*groups) {
    groups_ = std::move(**groups);
    fillRecipients();
    fillGroups();
  } else {
    error_ = groups->error().describe();
  }
  redraw();
  co_return true;
}

void WorkgroupSheet::send() {
  const Workgroup* group = picked();
  if (!group || driver_->busy()) return;
  auto parts = split();
  if (!parts) return;
  std::optional<WorkgroupMember> member;
  if (!recipient_.empty()) {
    // The recipient is resolved to a member against the group as it is now. If that fails, the
    // error is shown and nothing goes out, so a message meant for one member never falls back to
    // the group.
    auto found = group->pick(recipient_);
    if (!found) {
      error_ = found.error().describe();
      redraw();
      return;
    }
    member = std::move(*found);
  }
  sending(*group, std::move(member), std::move(parts->first), std::move(parts->second));
}

QCoro::Task<> WorkgroupSheet::sending(Workgroup group, std::optional<WorkgroupMember> member, std::string title,
                                      std::string body) {
  QPointer self(this);
  auto running = driver_->begin();
  // Copies go into the call, because group and member are needed again after the wait to name the
  // target in the outcome.
  Workgroup to = group;
  std::optional<WorkgroupMember> who = member;
  std::string heading = std::move(title);
  std::string text = std::move(body);
  auto send = [to = std::move(to), who = std::move(who), heading = std::move(heading), text = std::move(text)](
                  const DispatchTools& tools, const MCPCallScope& scope) {
    return tools.send(to, who, heading, text, scope);
  };
  auto ran = co_await driver_->call(std::move(send));
  if (!ran || !self) co_return;
  if (*ran) {
    sent(dispatch_text::sent(workgroup_text::target(group, member), **ran));
  } else {
    sendFailed(ran->error().describe());
  }
  redraw();
}

void WorkgroupSheet::fillGroups() {
  // choose() arrives here from a row's own click, so the row is still inside its signal; deleting
  // it at once would pull it away from under that call.
  for (QPushButton* row : groupRows_) row->deleteLater();
  groupRows_.clear();
  if (!groups_) return;
  for (std::size_t i = 0; i < groups_->size(); ++i) {
    const bool chosen = static_cast<int>(i) == chosen_;
    auto* row = new PickRow(view_, chosen);
    row->setObjectName(QStringLiteral("group"));
    row->setProperty("chosen", chosen);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    line->addWidget(pickMark(view_, chosen), 0, Qt::AlignTop);
    QLabel* label = sheetLabel(view_, QuvColors::ink, TextStyle::body, "label");
    label->setText(QString::number(i + 1) + QStringLiteral(". ") +
                   QString::fromStdString(workgroup_text::label((*groups_)[i])));
    // Long names are cut after two lines: with a line spacing of 18 pixels the limit is 38.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    line->addWidget(label, 1);
    // A push button takes its size hint from its own text and icon, not from a layout placed in
    // it, so the layout's height is set as the minimum.
    row->setMinimumHeight(line->sizeHint().height());
    // The index fits the list the rows were built from. Replacing groups_ is followed by a new
    // fillGroups(), and choose() checks the range once more.
    connect(row, &QPushButton::clicked, this, [this, i] { choose(static_cast<int>(i)); });
    // The last item of the column is the stretch from scrolledColumn(), so inserting just before
    // it keeps the rows in order and at the top.
    groupColumn_->insertWidget(groupColumn_->count() - 1, row);
    groupRows_.push_back(row);
  }
}

void WorkgroupSheet::fillSessions() {
  for (QCheckBox* box : sessionBoxes_) box->deleteLater();
  sessionBoxes_.clear();
  for (std::size_t i = 0; i < sessions_.size(); ++i) {
    const DispatchActiveSession& session = sessions_[i];
    if (session.isSelf) continue;
    const std::string key = DispatchSessionsSheet::keyOf(session);
    auto* box = new QCheckBox(i < labels_.size() ? QString::fromStdString(labels_[i]) : QString());
    box->setObjectName(QStringLiteral("session"));
    box->setProperty("key", QString::fromStdString(key));
    // The tick is set before toggled is connected, so restoring a mark does not call mark() and
    // redraw the sheet for each box.
    box->setChecked(marked_.contains(key));
    connect(box, &QCheckBox::toggled, this, [this, key](bool ticked) { mark(key, ticked); });
    sessionColumn_->insertWidget(sessionColumn_->count() - 1, box);
    sessionBoxes_.push_back(box);
  }
}

void WorkgroupSheet::fillRecipients() {
  const QSignalBlocker quiet(recipients_);
  recipients_->clear();
  for (const RecipientOption& option : recipientOptions(picked())) {
    recipients_->addItem(QString::fromStdString(option.label), QString::fromStdString(option.value));
  }
  // findData() gives -1 for a value that is not offered, and max() turns that into entry 0.
  // recipient_ itself is not changed here.
  recipients_->setCurrentIndex(std::max(0, recipients_->findData(QString::fromStdString(recipient_))));
}

void WorkgroupSheet::redraw() {
  const auto id = selected();
  {
    const QSignalBlocker quiet(auto_);
    // The model keeps the switch as "off", so it is turned round here. With no session selected
    // the box shows as ticked but cannot be used.
    auto_->setChecked(!id || !model_.topics().loops->workgroupIsOff(*id));
    auto_->setEnabled(id.has_value());
  }
  role_->setText(QString::fromStdString(dispatch_text::line(workgroup_text::roleLine(id ? model_.persona(*id) : ""))));
  showList(groupList_, groupsLoading_, noGroups_, groups_.has_value(), groups_ && groups_->empty());
  // The list may hold just the user's own session, which gets no checkbox, so that counts as
  // nothing to bundle.
  const bool others = std::any_of(sessions_.begin(), sessions_.end(), [](const auto& s) { return !s.isSelf; });
  sessionList_->setCurrentIndex(others ? 1 : 0);
  const bool busy = driver_->busy();
  const bool chosen = picked() != nullptr;
  leave_->setEnabled(chosen && !busy);
  bundle_->setEnabled(!marked_.empty() && !busy);
  recipients_->setEnabled(chosen);
  send_->setText(qtext(recipient_.empty() ? texts::sendToGroup : texts::sendToMember));
  showOutcome(true, chosen);
}

}  // namespace quv::app
