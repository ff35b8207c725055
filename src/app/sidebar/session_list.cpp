/*
 * Shows the sessions grouped by age in a tree and keeps three things in step with the app model:
 * the rows, the selection and the folded groups. Changes come in through the feed, whose signal
 * runs apply(); it hands the state to the list model, then restores selection, folding and time
 * labels. User actions go the other way, as calls on the app model or, for folding, as a stored
 * preference. The selecting_ flag separates the two directions, so a selection set by code is not
 * reported back as the user's choice.
 */
#include "app/sidebar/session_list.h"

#include <QtCore/QTimeZone>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "app/sidebar/session_list_texts.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

// The length is passed because a string_view need not be null-terminated.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string systemZone() { return QTimeZone::systemTimeZoneId().toStdString(); }

using Kind = SessionListModel::Kind;

Kind kindOf(const QModelIndex& index) {
  return static_cast<Kind>(index.data(SessionListModel::kindRole).toInt());
}

}  // namespace

SessionList::SessionList(AppModel& model, ViewEnv& view, Confirmer& confirmer, std::string zone, QWidget* parent)
    : QWidget(parent),
      model_(model),
      view_(view),
      confirmer_(confirmer),
      feed_(std::make_unique<SessionListFeed>(model)),
      listModel_(std::make_unique<SessionListModel>(model.env().home, zone.empty() ? systemZone() : std::move(zone))) {
  setObjectName("sessionList");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  newSession_ = new QPushButton(view.icons->icon("plus", view.appearance->resolve(QuvColors::ink)),
                                qs(session_list_texts::newSession), this);
  newSession_->setObjectName("sessionList.new");
  newSession_->setFlat(true);
  newSession_->setStyleSheet("text-align: left; padding: 6px 12px;");
  connect(newSession_, &QPushButton::clicked, this, &SessionList::newSessionRequested);
  layout->addWidget(newSession_);

  tree_ = new QTreeView(this);
  tree_->setObjectName("sessionList.tree");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setIndentation(0);
  // Stops the tree from folding on user input of its own. Groups fold only through setExpanded()
  // in applyFolded(), which keeps the tree in line with the stored set.
  tree_->setItemsExpandable(false);
  tree_->setExpandsOnDoubleClick(false);
  tree_->setFrameShape(QFrame::NoFrame);
  tree_->setUniformRowHeights(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tree_->setMouseTracking(true);
  // setModel() gives the tree a new selection model, so the selectionChanged connection below must
  // come after it. The tree's own reset handling is also connected here, ahead of the modelReset
  // handler below, which therefore works on a tree that has already been reset.
  tree_->setModel(listModel_.get());
  delegate_ = new SessionRowDelegate(view, tree_);
  tree_->setItemDelegate(delegate_);
  layout->addWidget(tree_);

  // A child of the viewport, outside any layout, so it lies over the rows; resizeEvent() keeps it
  // the viewport's size.
  empty_ = new QLabel(tree_->viewport());
  empty_->setObjectName("sessionList.empty");
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setText(qs(session_list_texts::empty));
  empty_->setFont(view.fonts.font(TextStyle::callout));
  QPalette palette = empty_->palette();
  palette.setColor(QPalette::WindowText, view.appearance->resolve(QuvColors::tertiary));
  empty_->setPalette(palette);

  connect(delegate_, &SessionRowDelegate::closeClicked, this,
          [this](const QString& id) { model_.requestClose(id.toStdString()); });
  connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    // Only an index that yields an age toggles a group; other clicks are left to the selection.
    if (auto age = listModel_->ageOf(index)) toggle(*age);
  });
  // The list handles the click first (it selects the row); the open follows.
  connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (kindOf(index) != Kind::session) return;
    // Opens the app model's selected session, not the index's own, and does nothing if none is
    // selected.
    if (const auto& id = *model_.state().selectedID) model_.openSession(*id);
  });
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area this position is in viewport coordinates, which is what indexAt() expects
  // and why the viewport does the mapping to the screen.
  connect(tree_, &QTreeView::customContextMenuRequested, this, [this](const QPoint& at) {
    const auto id = listModel_->sessionID(tree_->indexAt(at));
    if (!id) return;
    menu(*id)->exec(tree_->viewport()->mapToGlobal(at));
  });
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { followSelection(); });
  // A reset loses the tree's expansion, selection and scroll position, so the position is noted
  // before it and all three are put back after it.
  connect(listModel_.get(), &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { savedScroll_ = tree_->verticalScrollBar()->value(); });
  connect(listModel_.get(), &QAbstractItemModel::modelReset, this, [this] {
    applyFolded();
    selectFromModel();
    // Comes last because expanding rows changes the scroll range and setting the current row can
    // scroll the tree.
    tree_->verticalScrollBar()->setValue(savedScroll_);
  });
  // Scrolling brings in rows whose time labels were not refreshed while out of view.
  connect(tree_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { refreshTimes(); });
  connect(feed_.get(), &SessionListFeed::changed, this, &SessionList::apply);
  timeTimer_.setSingleShot(true);
  connect(&timeTimer_, &QTimer::timeout, this, &SessionList::refreshTimes);
  // Colours and the icon were resolved for the old scheme and do not follow it by themselves; the
  // rows only need a repaint.
  connect(view.appearance.get(), &Appearance::schemeChanged, this, [this] {
    QPalette p = empty_->palette();
    p.setColor(QPalette::WindowText, view_.appearance->resolve(QuvColors::tertiary));
    empty_->setPalette(p);
    newSession_->setIcon(view_.icons->icon("plus", view_.appearance->resolve(QuvColors::ink)));
    tree_->viewport()->update();
  });

  // Loaded before the first apply(), so the list model knows the folded groups when the first
  // state arrives.
  listModel_->setFolded(open_sessions::folded(
      model.env().preferences->value(open_sessions::foldedKey).and_then([](const JSONValue& v) {
        return v.stringValue();
      })));
  apply();
}

// Members, the list model among them, are destroyed before the QWidget base deletes its children,
// so the tree outlives the model.
SessionList::~SessionList() {
  // The view lets go of the model before the model goes.
  tree_->setModel(nullptr);
}

// Brings the whole list up to date with the feed. What is needed from the state is read first,
// because it is then moved into the list model. Unfolding comes after that move, since it looks up
// the group there, and the times come last, since they depend on which rows are in view.
void SessionList::apply() {
  SessionListState state = feed_->state();
  const bool signedIn = state.signedIn;
  const bool none = state.sessions.empty();
  // Only a new selection unfolds its group: the user may fold the group of the selected session.
  const bool newSelection = state.selectedID != lastSelected_;
  lastSelected_ = state.selectedID;
  listModel_->setState(std::move(state), model_.env().clock->now());
  newSession_->setVisible(signedIn);
  empty_->setVisible(signedIn && none);
  selectFromModel();
  if (newSelection) unfoldSelected();
  refreshTimes();
}

void SessionList::applyFolded() {
  for (int row = 0; row < listModel_->rowCount(); ++row) {
    const QModelIndex header = listModel_->index(row, 0);
    const auto age = listModel_->ageOf(header);
    // A top-level row without an age cannot be folded, so it is always expanded.
    tree_->setExpanded(header, !age || !listModel_->folded().contains(*age));
  }
}

void SessionList::toggle(open_sessions::Age age) {
  Preferences& preferences = *model_.env().preferences;
  std::set<open_sessions::Age> folded = open_sessions::folded(
      preferences.value(open_sessions::foldedKey).and_then([](const JSONValue& v) { return v.stringValue(); }));
  // erase() returns the number removed: 0 means the group was not folded, so it is added. With A
  // stored, toggling B stores A and B, and toggling B again leaves A.
  if (!folded.erase(age)) folded.insert(age);
  // Saved before the set is moved into the list model on the next line.
  preferences.setText(open_sessions::foldedKey, open_sessions::save(folded));
  listModel_->setFolded(std::move(folded));
  applyFolded();
  refreshTimes();
}

void SessionList::selectFromModel() {
  const auto& id = listModel_->state().selectedID;
  const QModelIndex row = id ? listModel_->rowIndex(*id) : QModelIndex();
  // Nothing to do if the right row is already current and selected, or if there is neither a row
  // to select nor a current one.
  if (row == tree_->currentIndex() && (!row.isValid() || tree_->selectionModel()->isSelected(row))) return;
  // The selection signal fires synchronously inside these calls, so the flag has to be set around
  // them for followSelection() to ignore it.
  selecting_ = true;
  if (row.isValid()) tree_->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect);
  else tree_->selectionModel()->clearSelection();
  selecting_ = false;
}

void SessionList::followSelection() {
  if (selecting_) return;
  const QModelIndexList chosen = tree_->selectionModel()->selectedIndexes();
  // An emptied selection, or a row without a session, leaves the app model's selection as it was.
  if (chosen.isEmpty()) return;
  auto id = listModel_->sessionID(chosen.first());
  if (!id) return;
  model_.setSelectedID(std::move(*id));
}

void SessionList::unfoldSelected() {
  const auto& id = listModel_->state().selectedID;
  if (!id) return;
  const auto age = listModel_->groupOf(*id);
  // toggle() flips the group, so it may be called only when the group is folded; otherwise it
  // would fold it.
  if (age && listModel_->folded().contains(*age)) toggle(*age);
}

// The caller owns the menu and must keep it alive while it is shown; the context-menu handler does
// so with a temporary that lasts until exec() returns. The actions capture the id by value. An
// open session offers close, disabled while it runs; any other offers open, disabled while it is
// in use.
std::unique_ptr<QMenu> SessionList::menu(const std::string& id) {
  auto menu = std::make_unique<QMenu>(this);
  menu->setObjectName("sessionList.menu");
  const SessionListState& state = listModel_->state();
  const bool open = std::ranges::find(state.openIDs, id) != state.openIDs.end();
  if (open) {
    QAction* close = menu->addAction(qs(session_list_texts::close), this, [this, id] { model_.requestClose(id); });
    close->setObjectName("close");
    close->setEnabled(!state.running.contains(id));
  } else {
    QAction* openAction =
        menu->addAction(qs(session_list_texts::open), this, [this, id] { model_.openSession(id); });
    openAction->setObjectName("open");
    openAction->setEnabled(!state.inUse.contains(id));
  }
  menu->addAction(qs(session_list_texts::fork), this, [this, id] { model_.forkSession(id); })->setObjectName("fork");
  menu->addSeparator();
  menu->addAction(qs(session_list_texts::remove), this, [this, id] { askDelete(id); })->setObjectName("delete");
  return menu;
}

// A blocked deletion shows its reason as a notice and asks nothing. Otherwise the question starts
// with the session's title, or the untitled text if the row has none, and the session is deleted
// only on a yes.
void SessionList::askDelete(const std::string& id) {
  if (auto reason = model_.deleteBlocked(id)) {
    model_.setNotice(std::move(*reason));
    return;
  }
  const std::string title =
      listModel_->title(listModel_->rowIndex(id)).value_or(std::string(session_list_texts::untitled));
  const Confirmation question{std::string(session_list_texts::deleteTitle),
                              title + std::string(session_list_texts::deleteMessage),
                              std::string(session_list_texts::moveToTrash), std::string(session_list_texts::cancel)};
  if (confirmer_.confirm(window(), question)) model_.deleteSession(id);
}

// Walks down from the row at the top edge, passing over the children of folded groups. An empty
// tree gives an invalid first index and so no rows.
std::vector<QModelIndex> SessionList::visibleRows() const {
  std::vector<QModelIndex> rows;
  const QRect area = tree_->viewport()->rect();
  for (QModelIndex index = tree_->indexAt(area.topLeft()); index.isValid(); index = tree_->indexBelow(index)) {
    // A partly visible last row still counts: in a viewport 300 pixels high bottom() is 299, so a
    // row starting at 299 is kept and one at 300 ends the walk.
    if (tree_->visualRect(index).top() > area.bottom()) break;
    rows.push_back(index);
  }
  return rows;
}

// Updates the visible rows' times and sets the single-shot timer for the next change. Each call
// replaces the previous wait, so scrolling or a new state never leaves two pending; with no next
// change the timer stops.
void SessionList::refreshTimes() {
  const auto next = listModel_->refreshTimes(model_.env().clock->now(), visibleRows());
  if (!next) {
    timeTimer_.stop();
    return;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*next).count();
  // The wait is kept between a second and an hour: 250 ms becomes 1000, and two hours (7,200,000
  // ms) become 3,600,000, after which the time is worked out again. The upper bound also makes the
  // cast to int fit.
  timeTimer_.start(static_cast<int>(std::clamp<std::int64_t>(ms, 1000, 3'600'000)));
}

void SessionList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  empty_->setGeometry(tree_->viewport()->rect());
}

}  // namespace quv::app
