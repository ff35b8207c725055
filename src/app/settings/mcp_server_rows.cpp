/*
 * Shows MCP servers as rows that survive updates. MCPServerRows::setRows() matches the incoming
 * list against the widgets it has, reuses or makes one for each entry, drops the rest and puts the
 * layout in order. Each MCPServerRow keeps a copy of its data, from which setRow() sets every part
 * and which its buttons read when clicked. The fold state lives in the tools toggle, so it lasts
 * as long as the widget does.
 */
#include "app/settings/mcp_server_rows.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "app/controls/elided_label.h"
#include "app/controls/scheme_bindings.h"
#include "app/settings/mcp_page_texts.h"
#include "app/settings/settings_form.h"
#include "app/style/quv_colors.h"
#include "core/settings/mcp_status_text.h"
#include "engine/mcp/default_mcp.h"

namespace quv::app {

namespace texts = mcp_page_texts;

namespace {

// Plain text keeps QLabel from guessing at rich text: a tool named "<b>x</b>" shows its tags as
// they are. Returns the label so that a call can wrap its construction.
QLabel* selectable(QLabel* label) {
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

MCPServerRow::MCPServerRow(const ViewEnv& view, MCPRowActions actions, QWidget* parent)
    : QWidget(parent), view_(view), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("mcpServerRow"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(3);

  // 1. The name, and the trash button of the user's own servers.
  auto* top = new QHBoxLayout;
  name_ = new QLabel;
  name_->setObjectName(QStringLiteral("name"));
  name_->setTextFormat(Qt::PlainText);
  name_->setFont(view.fonts.font(TextStyle::body, QFont::DemiBold));
  top->addWidget(name_);
  top->addStretch(1);
  remove_ = new QToolButton;
  remove_->setObjectName(QStringLiteral("remove"));
  remove_->setAutoRaise(true);
  remove_->setToolTip(qtext(texts::removeHelp));
  followIcon(remove_, view, "trash", QuvColors::secondary);
  connect(remove_, &QToolButton::clicked, this, [this] {
    // Reads row_ at the click, so the connection made once follows later setRow() calls. Calling
    // an empty std::function would throw, hence the test; an action may be left unset.
    if (actions_.remove) actions_.remove(row_.config.name);
  });
  top->addWidget(remove_);
  column->addLayout(top);

  // 2. The detail line.
  detail_ = new ElidedLabel({}, Qt::ElideMiddle);
  detail_->setObjectName(QStringLiteral("detail"));
  detail_->setTextFormat(Qt::PlainText);
  detail_->setFont(view.fonts.font(TextStyle::caption));
  followTextColour(detail_, *view.appearance, QuvColors::secondary);
  column->addWidget(detail_);

  // 3. The sign-in of a server with its own client.
  signIn_ = new QPushButton(qtext(texts::signInToServer));
  signIn_->setObjectName(QStringLiteral("signIn"));
  signIn_->setAutoDefault(false);
  signIn_->setFont(view.fonts.font(TextStyle::caption));
  signIn_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(signIn_, &QPushButton::clicked, this, [this] {
    if (actions_.signIn) actions_.signIn(row_.config);
  });
  column->addWidget(signIn_, 0, Qt::AlignLeft);

  // 4. The state line.
  state_ = new ToneLabel({}, QuvColors::secondary, *view.appearance);
  state_->setObjectName(QStringLiteral("state"));
  state_->setFont(view.fonts.font(TextStyle::caption));
  state_->setWordWrap(true);
  selectable(state_);
  column->addWidget(state_);

  // 5. The tool list, folded at first.
  toolsToggle_ = new QToolButton;
  toolsToggle_->setObjectName(QStringLiteral("tools"));
  toolsToggle_->setText(qtext(texts::toolList));
  toolsToggle_->setFont(view.fonts.font(TextStyle::caption));
  toolsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  toolsToggle_->setAutoRaise(true);
  toolsToggle_->setCheckable(true);
  toolsToggle_->setArrowType(Qt::RightArrow);
  column->addWidget(toolsToggle_, 0, Qt::AlignLeft);
  toolsBox_ = new QWidget;
  toolsBox_->setObjectName(QStringLiteral("toolList"));
  toolsColumn_ = new QVBoxLayout(toolsBox_);
  toolsColumn_->setContentsMargins(18, 0, 0, 0);
  toolsColumn_->setSpacing(1);
  toolsBox_->hide();
  column->addWidget(toolsBox_);
  connect(toolsToggle_, &QToolButton::toggled, this, [this](bool open) {
    toolsToggle_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    toolsBox_->setVisible(open);
  });
}

void MCPServerRow::setRow(const MCPRow& row) {
  row_ = row;
  const MCPServerConfig& config = row.config;
  name_->setText(QString::fromStdString(config.name));
  remove_->setVisible(row.kind == MCPRowKind::user);

  std::string detail = mcp_status_text::detail(config, row.kind == MCPRowKind::builtIn);
  if (config.dispatch) detail += texts::dispatchMark;
  detail_->setFullText(QString::fromStdString(detail));

  // Needs a client ID in the server's config and is withheld from project rows. A user row with a
  // client ID while the user is signed out of the app shows the button, but disabled.
  signIn_->setVisible(row.kind != MCPRowKind::project && !config.authClientID.empty());
  signIn_->setEnabled(row.signedIn);

  state_->setVisible(row.status.has_value());
  if (row.status) {
    const bool contract = config.name == default_mcp::ragName;
    state_->setText(QString::fromStdString(mcp_status_text::state(*row.status, !config.authClientID.empty(), contract)));
    state_->setTone(mcp_status_text::isProblem(*row.status) ? QuvColors::danger : QuvColors::secondary);
  }
  // A row without a status passes an empty list, which hides the toggle and clears the old tool
  // names.
  showTools(row.status ? row.status->tools : std::vector<std::string>{});
}

// Visibility comes before the early return, since the first call may bring an empty list equal to
// the initial tools_ and the toggle must still be hidden. The toggle stays checked while the list
// is empty: an open list that loses its tools and gets them back is open again.
void MCPServerRow::showTools(const std::vector<std::string>& tools) {
  toolsToggle_->setVisible(!tools.empty());
  toolsBox_->setVisible(!tools.empty() && toolsToggle_->isChecked());
  if (tools == tools_) return;
  tools_ = tools;
  while (QLayoutItem* item = toolsColumn_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const std::string& tool : tools) {
    auto* line = selectable(new QLabel(QString::fromStdString(tool)));
    line->setObjectName(QStringLiteral("tool"));
    line->setFont(view_.fonts.fixed(TextStyle::caption));
    toolsColumn_->addWidget(line);
  }
}

std::vector<std::string> MCPServerRow::toolLines() const { return tools_; }

MCPServerRows::MCPServerRows(const ViewEnv& view, MCPRowActions actions, QWidget* parent)
    : QWidget(parent), view_(view), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("mcpServerRows"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(4);
}

// Rows are matched by name and occurrence, as names may repeat: a, b, a gives (a,0), (b,0), (a,1).
// If the list becomes b, a, the widgets of (b,0) and (a,0) are kept and that of (a,1) goes.
void MCPServerRows::setRows(const std::vector<MCPRow>& rows) {
  auto old = std::move(rows_);
  rows_.clear();
  for (const MCPRow& row : rows) {
    int seen = 0;
    for (const auto& [key, made] : rows_) seen += key.first == row.config.name ? 1 : 0;
    std::pair<std::string, int> key{row.config.name, seen};
    MCPServerRow* widget = nullptr;
    if (auto kept = std::ranges::find(old, key, [](const auto& entry) { return entry.first; }); kept != old.end()) {
      widget = kept->second;
      // A claimed entry leaves the old list, so what remains after the loop is exactly the rows to
      // drop.
      old.erase(kept);
    } else {
      // Made without a parent; inserting it into the column below gives it one.
      widget = new MCPServerRow(view_, actions_);
    }
    widget->setRow(row);
    rows_.emplace_back(std::move(key), widget);
  }
  for (auto& [key, gone] : old) {
    // A row's own button may have led here.
    column_->removeWidget(gone);
    // Deletion waits for the event loop, and until then the row is still a child of this widget,
    // so it is hidden at once.
    gone->hide();
    gone->deleteLater();
  }
  // Taking each widget out before inserting it at i makes the layout follow rows_. From a, b to b,
  // a: b is taken out and put at 0, then a at 1. For a new widget the removal does nothing.
  for (int i = 0; i < int(rows_.size()); ++i) {
    MCPServerRow* widget = rows_[std::size_t(i)].second;
    column_->removeWidget(widget);
    column_->insertWidget(i, widget);
  }
}

std::vector<MCPServerRow*> MCPServerRows::rows() const {
  std::vector<MCPServerRow*> out;
  for (const auto& [key, row] : rows_) out.push_back(row);
  return out;
}

// With repeated names this gives the first row in list order.
MCPServerRow* MCPServerRows::row(std::string_view name) const {
  for (const auto& [key, row] : rows_) {
    if (key.first == name) return row;
  }
  return nullptr;
}

}  // namespace quv::app
