#include "app/composer/at_menu.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/composer/composer_texts.h"
#include "app/composer/menu_row.h"
#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* line(QWidget* parent, const QFont& font, const QColor& colour, const QMargins& padding) {
  auto* made = new QLabel(parent);
  made->setFont(font);
  made->setContentsMargins(padding);
  QPalette palette = made->palette();
  palette.setColor(QPalette::WindowText, colour);
  made->setPalette(palette);
  return made;
}

}  // namespace

AtMenu::AtMenu(ViewEnv& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName("atMenu");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  const QColor secondary = view.appearance->resolve(QuvColors::secondary);
  status_ = line(this, view.fonts.fixed(TextStyle::callout), secondary, QMargins(6, 6, 6, 6));
  status_->setObjectName("atMenuStatus");
  stack->addWidget(status_);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    auto* row = new MenuRow(*view.appearance, this);
    row->setFont(view.fonts.fixed(TextStyle::callout));
    connect(row, &MenuRow::clicked, this, [this, i] {
      if (i < hits_.size() && pick) pick(hits_[i]);
    });
    stack->addWidget(row);
    rows_[i] = row;
  }
  hint_ = line(this, view.fonts.font(TextStyle::caption2), view.appearance->resolve(QuvColors::tertiary),
               QMargins(8, 3, 8, 3));
  hint_->setText(qs(composer_texts::atHint));
  stack->addWidget(hint_);
  partial_ = line(this, view.fonts.font(TextStyle::caption2), secondary, QMargins(8, 3, 8, 3));
  partial_->setObjectName("atMenuPartial");
  partial_->setText(qs(at_files::partialNote));
  stack->addWidget(partial_);
  hide();
}

void AtMenu::setHits(const std::optional<std::vector<std::string>>& hits, bool loading, bool partial,
                     std::size_t selected) {
  if (!hits) {
    hits_.clear();
    hide();
    return;
  }
  hits_ = loading ? std::vector<std::string>{} : *hits;
  const bool listing = !hits_.empty();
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
  show();
}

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

void AtMenu::paintEvent(QPaintEvent*) { paintMenuPanel(*this, *view_.appearance); }

}  // namespace quv::app
