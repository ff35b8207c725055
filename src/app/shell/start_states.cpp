/*
 * Builds the two screens from labels and buttons and passes button clicks on as signals, so the
 * work behind them belongs to whoever connects. Fixed texts go through text(), translated ones
 * through message(), which looks the key up first. The only state that changes afterwards is the
 * pending screen's checking state, which its owner switches with setChecking().
 */
#include "app/shell/start_states.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "app/controls/scheme_bindings.h"
#include "app/shell/shell_texts.h"
#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

// Passes the length along because a string_view need not end in a null character.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QString message(std::string_view key) { return QString::fromStdString(QuvStrings::t(key)); }

}  // namespace

AccountPendingView::AccountPendingView(AppModel& model, const ViewEnv& view, QWidget* parent)
    : LoginCardFrame(parent) {
  setObjectName(QStringLiteral("accountPending"));
  setFocusPolicy(Qt::StrongFocus);
  QVBoxLayout* column = content();
  column->addWidget(new LoginLogo(card()), 0, Qt::AlignHCenter);
  auto* hourglass = new QLabel(card());
  followPixmap(hourglass, view, "hourglass", QSize(28, 28), QuvColors::secondary);
  column->addWidget(hourglass, 0, Qt::AlignHCenter);
  auto* title = new QLabel(message(shell_texts::pendingTitleKey), card());
  title->setObjectName(QStringLiteral("pendingTitle"));
  title->setFont(view.fonts.font(TextStyle::callout));
  title->setWordWrap(true);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addStretch(1);
  // Both buttons are made without a parent; they get one when their row is added to the column.
  recheck_ = new QuvButton(message(shell_texts::pendingRecheckKey), QuvButton::Kind::outline);
  recheck_->setObjectName(QStringLiteral("pendingRecheck"));
  recheck_->setDefault(true);
  signOut_ = new QuvButton(message(shell_texts::pendingSignOutKey), QuvButton::Kind::outline);
  signOut_->setObjectName(QStringLiteral("pendingSignOut"));
  row->addWidget(recheck_);
  row->addWidget(signOut_);
  row->addStretch(1);
  column->addLayout(row);
  progress_ = new QProgressBar(card());
  // An empty range turns the bar into a busy indicator, as a recheck has no measurable progress.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(6);
  progress_->setMaximumWidth(120);
  column->addWidget(progress_, 0, Qt::AlignHCenter);
  auto* divider = new QFrame(card());
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  column->addWidget(new LoginFooter(model, view, card()));
  connect(recheck_, &QPushButton::clicked, this, &AccountPendingView::recheck);
  connect(signOut_, &QPushButton::clicked, this, &AccountPendingView::signOut);
  new LoginReturnKey(this, recheck_);
  // Has to come after recheck_ and progress_ are made, since it uses both. It also hides the bar
  // explicitly, so showing the screen does not bring it up.
  setChecking(false);
}

// Disabling the button keeps a second click from emitting recheck() while one is under way.
// Sign-out is left enabled, so the user can still leave during a check.
void AccountPendingView::setChecking(bool checking) {
  recheck_->setEnabled(!checking);
  progress_->setVisible(checking);
}

EmptyState::EmptyState(const ViewEnv& view, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("emptyState"));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(40, 40, 40, 40);
  column->setSpacing(20);
  // This stretch and the equal one at the end share the spare height, which keeps the title and
  // button centred vertically.
  column->addStretch(1);
  // The full width, so that the subtitle's wrapped height is laid out (the title centres its own lines).
  column->addWidget(new QuvTitle(*view.appearance, 72, text(shell_texts::emptySubtitle), this));
  new_ = new QuvButton(text(shell_texts::newSession), QuvButton::Kind::primary);
  new_->setObjectName(QStringLiteral("emptyNewSession"));
  followIcon(new_, view, "folder.badge.plus", QuvColors::paper);
  new_->setDefault(true);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  row->addStretch(1);
  row->addWidget(new_);
  row->addStretch(1);
  // Joining the column's layout makes this widget the parent of new_, which was created without
  // one.
  column->addLayout(row);
  column->addStretch(1);
  connect(new_, &QPushButton::clicked, this, &EmptyState::newSession);
  new LoginReturnKey(this, new_);
}

}  // namespace quv::app
