#include "app/composer/at_menu.h"

#include <QtCore/QTimer>
#include <QtGui/QPaintEvent>
#include <QtWidgets/QLabel>

#include <algorithm>

#include "app/composer/composer_texts.h"
#include "app/composer/menu_row.h"
#include "app/controls/scheme_bindings.h"
#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* line(QWidget* parent, const Appearance& appearance, const QFont& font, const ColorPair& colour,
             const QMargins& padding) {
  auto* made = new QLabel(parent);
  made->setFont(font);
  made->setContentsMargins(padding);
  followTextColour(made, appearance, colour);
  return made;
}

}  // namespace

AtMenu::AtMenu(ViewEnv& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("atMenu");
  status_ = line(this, *view.appearance, view.fonts.fixed(TextStyle::callout), QuvColors::secondary,
                 QMargins(6, 6, 6, 6));
  status_->setObjectName("atMenuStatus");
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto* row = new MenuRow(*view.appearance, this);
    row->setFont(view.fonts.fixed(TextStyle::callout));
    connect(row, &MenuRow::clicked, this, [this, i] {
      if (i < hits_.size() && pick) pick(hits_[i]);
    });
    rows_[i] = row;
  }
  hint_ = line(this, *view.appearance, view.fonts.font(TextStyle::caption2), QuvColors::tertiary,
               QMargins(8, 3, 8, 3));
  hint_->setText(qs(composer_texts::atHint));
  partial_ = line(this, *view.appearance, view.fonts.font(TextStyle::caption2), QuvColors::secondary,
                  QMargins(8, 3, 8, 3));
  partial_->setObjectName("atMenuPartial");
  partial_->setText(qs(at_files::partialNote));
  hide();
}

void AtMenu::setHits(const std::optional<std::vector<std::string>>& hits, bool loading, bool partial,
                     std::size_t selected) {
  if (!hits) {
    hits_.clear();
    hide();
    tallest_ = 0;
    shape_ = -1;
    return;
  }
  hits_ = loading ? std::vector<std::string>{} : *hits;
  const bool listing = !hits_.empty();
  // A change of the lines the open menu shows (rows giving way to the no-match line, fewer rows) repaints
  // most of it: that waits for the next turn of the event loop, so the key that caused it is drawn first.
  const int shape = static_cast<int>(std::min(hits_.size(), rows_.size())) * 4 + (listing ? 2 : 0) + (partial ? 1 : 0);
  if (shape != shape_ && isVisible() && updatesEnabled()) {
    setUpdatesEnabled(false);
    QTimer::singleShot(0, this, [this] { setUpdatesEnabled(true); });
  }
  shape_ = shape;
  status_->setVisible(!listing);
  if (!listing) status_->setText(qs(loading ? composer_texts::atLoading : composer_texts::atNone));
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i >= hits_.size()) {
      rows_[i]->hide();
      continue;
    }
    const std::string& path = hits_[i];
    const bool folder = path.ends_with('/');
    rows_[i]->setRow(symbol(folder), "@" + QString::fromStdString(path), {}, Qt::ElideMiddle, i == selected);
    rows_[i]->show();
  }
  hint_->setVisible(listing);
  partial_->setVisible(partial);
  // Grown to fit, never shrunk while open: a keystroke that changes how much the menu lists (rows giving way
  // to the no-match line, fewer hits) leaves the menu's size, and so the input and the window around it,
  // as they are, and repaints only inside the menu.
  const int needed = stack();
  if (needed > tallest_) {
    tallest_ = needed;
    setFixedHeight(needed);
  }
  show();
}

int AtMenu::stack() {
  int top = 0;
  const auto place = [this, &top](QWidget* line) {
    if (line->isHidden()) return;
    const int height = line->sizeHint().height();
    line->setGeometry(0, top, width(), height);
    top += height;
  };
  place(status_);
  for (auto* row : rows_) place(row);
  place(hint_);
  place(partial_);
  return top;
}

void AtMenu::resizeEvent(QResizeEvent*) { stack(); }

const QIcon& AtMenu::symbol(bool folder) {
  const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
  if (secondary != symbolColour_ || folderSymbol_.isNull()) {
    symbolColour_ = secondary;
    folderSymbol_ = view_.icons->icon("folder", secondary);
    fileSymbol_ = view_.icons->icon("doc.text", secondary);
  }
  return folder ? folderSymbol_ : fileSymbol_;
}

std::vector<MenuRow*> AtMenu::shownRows() const {
  std::vector<MenuRow*> shown;
  for (auto* row : rows_) {
    if (!row->isHidden()) shown.push_back(row);
  }
  return shown;
}

void AtMenu::paintEvent(QPaintEvent* event) { panel_.paint(*this, *view_.appearance, event->rect()); }

}  // namespace quv::app
