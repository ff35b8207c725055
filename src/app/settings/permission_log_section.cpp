/*
 * Shows how permission decisions went, for the selected session and, on request, for all stored
 * sessions. Both figures come from coroutines on the app model: loadMine() runs when the section
 * is shown or the selection changes, runCount() after the button is pressed. Each stores its
 * answer in an optional and calls redraw(), which derives texts, visibility and the button's state
 * from those members. After a wait, a coroutine must first check that the section still exists
 * before it touches a member.
 */
#include "app/settings/permission_log_section.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>

#include "app/settings/permission_page_texts.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace texts = permission_page_texts;

// Keeps the front of the list in the order given: 20 rows become the first 12, while 5 stay 5. The
// change sits between the reset calls so that views drop their old indexes.
void PermissionToolsModel::setRows(std::vector<PermissionStats::ToolRow> rows) {
  beginResetModel();
  if (rows.size() > std::size_t(texts::toolRowsShown)) rows.resize(std::size_t(texts::toolRowsShown));
  rows_ = std::move(rows);
  endResetModel();
}

// A table has no children, so a valid parent must report zero rows and columns.
int PermissionToolsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

int PermissionToolsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QString PermissionToolsModel::figures(const PermissionStats::ToolRow& row) {
  return qtext(texts::toolAllowed) + QString::number(row.allowed) + qtext(texts::toolDenied) +
         QString::number(row.denied) + qtext(texts::toolApproved) + QString::number(row.approved) +
         qtext(texts::toolRefused) + QString::number(row.refused);
}

// Roles other than display get an empty value, which leaves font and alignment to the view's
// defaults.
QVariant PermissionToolsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size()) || role != Qt::DisplayRole) return {};
  const auto& row = rows_[std::size_t(index.row())];
  return index.column() == 0 ? QString::fromStdString(row.tool) : figures(row);
}

namespace {

// A labelled row: the label on the left, the value on the right.
QWidget* labelled(QLabel* label, QLabel* value) {
  // The row has no parent yet; the caller hands it over by adding it to the section's layout.
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 1, 0, 1);
  line->addWidget(label);
  line->addStretch(1);
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(value);
  return row;
}

}  // namespace

PermissionLogSection::PermissionLogSection(AppModel& model, const ViewEnv& view, QWidget* parent)
    : FormSection(qtext(texts::logHeader), *view.appearance, parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("permissionLog"));
  mineValue_ = new QLabel;
  mineValue_->setObjectName(QStringLiteral("mine"));
  mineRow_ = labelled(new QLabel(qtext(texts::thisSession)), mineValue_);
  rows()->addWidget(mineRow_);

  allLabel_ = new QLabel;
  allValue_ = new QLabel;
  allValue_->setObjectName(QStringLiteral("all"));
  allRow_ = labelled(allLabel_, allValue_);
  rows()->addWidget(allRow_);

  toolRows_ = new PermissionToolsModel(this);
  tools_ = new QTableView;
  tools_->setObjectName(QStringLiteral("tools"));
  tools_->setModel(toolRows_);
  tools_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tools_->setSelectionMode(QAbstractItemView::NoSelection);
  tools_->setFocusPolicy(Qt::NoFocus);
  tools_->setShowGrid(false);
  tools_->setFrameShape(QFrame::NoFrame);
  tools_->horizontalHeader()->hide();
  tools_->verticalHeader()->hide();
  tools_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  tools_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  tools_->setFont(view.fonts.font(TextStyle::caption));
  // All rows share one fixed height, the caption font's plus 4 pixels. redraw() relies on it to
  // compute the table's height.
  tools_->verticalHeader()->setDefaultSectionSize(QFontMetrics(tools_->font()).height() + 4);
  tools_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tools_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows()->addWidget(tools_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  count_ = new QPushButton;
  count_->setObjectName(QStringLiteral("countAll"));
  connect(count_, &QPushButton::clicked, this, &PermissionLogSection::countAll);
  buttons->addWidget(count_);
  rows()->addLayout(buttons);
  setFooter(qtext(texts::logFooter));

  // A hidden section ignores selection changes. Nothing is lost, since showEvent() loads the
  // session selected by then.
  connect(&model.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::selectedID) && isVisible()) loadMine();
  });
  redraw();
}

void PermissionLogSection::showEvent(QShowEvent* event) {
  FormSection::showEvent(event);
  loadMine();
}

QCoro::Task<> PermissionLogSection::loadMine() {
  QPointer self(this);
  const FlowGate::Ticket ticket = mineLoad_.begin();
  // Copied, because the selection can change while the load is waiting and is compared with this
  // value afterwards.
  const std::optional<std::string> id = *model_.state().selectedID;
  // The old figures go before the wait, so the new session's row shows the loading text and not
  // another session's numbers.
  mine_.reset();
  redraw();
  if (!id) co_return;
  PermissionStats stats = co_await model_.permissionStats(*id, ticket.stop);
  // The order matters: self is tested before members are read. An answer is then kept only if its
  // ticket is still the current one and the same session is still selected.
  if (!self || !mineLoad_.current(ticket) || *model_.state().selectedID != id) co_return;
  mine_ = std::move(stats);
  redraw();
}

void PermissionLogSection::countAll() {
  // One count runs at a time, and a call during a count does nothing. The flag is set before
  // redraw() so the button is disabled before the work starts.
  if (counting_) return;
  counting_ = true;
  redraw();
  runCount();
}

QCoro::Task<> PermissionLogSection::runCount() {
  QPointer self(this);
  AppModel::AllPermissionStats counted = co_await model_.allPermissionStats();
  if (!self) co_return;
  all_ = std::move(counted);
  counting_ = false;
  redraw();
}

// Safe to repeat at any time, as it reads the members and starts no load. Without a selection the
// session's row is hidden, whatever its text.
void PermissionLogSection::redraw() {
  const bool selected = model_.state().selectedID->has_value();
  mineRow_->setVisible(selected);
  mineValue_->setText(mine_ ? QString::fromStdString(mine_->summary()) : qtext(texts::loading));
  allRow_->setVisible(all_.has_value());
  tools_->setVisible(all_.has_value());
  // all_ is not cleared when a recount starts, so the earlier totals stay visible until the new
  // ones replace them.
  if (all_) {
    allLabel_->setText(qtext(texts::allStart) + QString::number(all_->sessions) + qtext(texts::allEnd));
    allValue_->setText(QString::fromStdString(all_->stats.summary()));
    toolRows_->setRows(all_->stats.tools());
    // The table has no scroll bars and must be exactly as high as its rows: 12 rows of 20 pixels
    // need 240. The rows have to be set first, or the old row count would be used.
    tools_->setFixedHeight(tools_->verticalHeader()->defaultSectionSize() * toolRows_->rowCount());
  }
  count_->setText(qtext(all_ ? texts::countAgain : texts::countAll));
  count_->setEnabled(!counting_);
}

}  // namespace quv::app
