/*
 * Builds a fixed set of row widgets once and refills them for each new list of hits, so a change
 * of hits neither creates nor deletes a widget. setHits keeps a copy of the list and the index of
 * the first hit on show; a clicked row adds its own position to that index and hands the hit to
 * the pick callback.
 */
#include "app/composer/slash_menu.h"

#include <QtGui/QPaintEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/composer/composer_texts.h"
#include "app/composer/menu_row.h"
#include "app/controls/scheme_bindings.h"
#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

SlashMenu::SlashMenu(ViewEnv& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("slashMenu");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  QFont font = view.fonts.fixed(TextStyle::callout);
  for (std::size_t i = 0; i < rows; ++i) {
    auto* row = new MenuRow(*view.appearance, this);
    row->setFont(font);
    connect(row, &MenuRow::clicked, this, [this, i] {
      // The hit is looked up at click time, since setHits can move first_ after this connection is
      // made: with first_ at 3, a click on row 2 picks hits_[5].
      const auto at = static_cast<std::size_t>(first_) + i;
      if (at < hits_.size() && pick) pick(hits_[at]);
    });
    stack->addWidget(row);
    rows_[i] = row;
  }
  hint_ = new QLabel(qs(composer_texts::slashHint), this);
  hint_->setObjectName("slashMenuHint");
  hint_->setFont(view.fonts.font(TextStyle::caption2));
  hint_->setContentsMargins(8, 3, 8, 3);
  followTextColour(hint_, *view.appearance, QuvColors::tertiary);
  stack->addWidget(hint_);
  // Without this a child widget would appear together with its parent, before there are hits to
  // show.
  hide();
}

void SlashMenu::setHits(const std::optional<std::vector<SlashCommand>>& hits, std::size_t selected) {
  if (!hits || hits->empty()) {
    hits_.clear();
    hide();
    return;
  }
  hits_ = *hits;
  const auto count = static_cast<std::ptrdiff_t>(hits_.size());
  const auto range = slash_commands::window(count, static_cast<std::ptrdiff_t>(selected), rows);
  first_ = range.lower;
  for (std::size_t i = 0; i < rows; ++i) {
    const auto at = range.lower + static_cast<std::ptrdiff_t>(i);
    MenuRow* row = rows_[i];
    // The upper end is exclusive: for a range from 0 to 3, rows 0 to 2 are filled and the rest are
    // hidden.
    if (at >= range.upper) {
      row->hide();
      continue;
    }
    const SlashCommand command = hits_[static_cast<std::size_t>(at)];
    row->setRow({}, QString::fromStdString(slash_command::name(command)), qs(slash_command::summary(command)),
                Qt::ElideNone, static_cast<std::size_t>(at) == selected);
    row->show();
  }
  show();
}

std::vector<MenuRow*> SlashMenu::shownRows() const {
  std::vector<MenuRow*> shown;
  for (auto* row : rows_) {
    // isHidden reads the row's own flag, so rows count even while the window is off screen, when
    // isVisible would be false for them.
    if (!row->isHidden()) shown.push_back(row);
  }
  return shown;
}

void SlashMenu::paintEvent(QPaintEvent* event) { panel_.paint(*this, *view_.appearance, event->rect()); }

}  // namespace quv::app
