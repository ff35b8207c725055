/*
 * Shows one search through the input history and turns typing, clicks and keys into proposals for
 * its owner. The bar never advances its own state: each edit works on a copy of the search and
 * hands it to the owner's callback, and what is shown changes when setSearch is called. Without a
 * search the bar is hidden and its handlers do nothing.
 */
#include "app/composer/history_search_bar.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "app/composer/composer_texts.h"
#include "app/controls/scheme_bindings.h"
#include "app/platform/view_env.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The search field: Return and Escape end the search here, before any default button or window shortcut.
class SearchField final : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void(bool restore)> done;

 protected:
  // Return and Escape never reach QLineEdit, and accepting the event stops it from travelling on
  // to the parent widgets.
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      if (done) done(key == Qt::Key_Escape);
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
};

}  // namespace

HistorySearchBar::HistorySearchBar(ViewEnv& view, QWidget* parent) : QWidget(parent) {
  setObjectName("historySearchBar");
  const QFont font = view.fonts.font(TextStyle::callout);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* clock = new QLabel(this);
  followPixmap(clock, view, "clock.arrow.circlepath", QSize(14, 14), QuvColors::secondary);
  auto* field = new SearchField(this);
  field->done = [this](bool restore) { submit(restore); };
  field_ = field;
  field_->setObjectName("historySearchField");
  field_->setPlaceholderText(qs(composer_texts::searchPrompt));
  field_->setFixedWidth(200);
  field_->setFont(font);
  // textEdited fires for the user's edits only, so the setText in setSearch does not come back
  // here as a new search.
  connect(field_, &QLineEdit::textEdited, this, &HistorySearchBar::edited);
  shown_ = new QLabel(this);
  shown_->setObjectName("historySearchShown");
  shown_->setFont(font);
  // The label's text does not count towards the bar's width, so a long match cannot widen the
  // composer; the stretch below gives it the room left over.
  shown_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  followTextColour(shown_, *view.appearance, QuvColors::secondary);
  older_ = new QPushButton(qs(composer_texts::searchOlder), this);
  older_->setObjectName("historySearchOlder");
  older_->setToolTip(qs(composer_texts::searchOlderTip));
  older_->setFont(font);
  // A click leaves the focus in the field, so typing, Return and Escape keep working after it.
  older_->setFocusPolicy(Qt::NoFocus);
  connect(older_, &QPushButton::clicked, this, &HistorySearchBar::stepOlder);
  // Ctrl+R belongs to the bar while it is open (the field holds the focus then).
  auto* again = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this);
  again->setContext(Qt::WidgetWithChildrenShortcut);
  connect(again, &QShortcut::activated, this, &HistorySearchBar::stepOlder);
  row->addWidget(clock);
  row->addWidget(field_);
  row->addWidget(shown_, 1);
  row->addWidget(older_);
  hide();
}

void HistorySearchBar::setSearch(const std::optional<HistorySearch>& search, const std::vector<std::string>& entries) {
  // Must be worked out before search_ is overwritten: only the step from closed to open takes the
  // focus, not each later update.
  const bool opening = search && !search_;
  search_ = search;
  entries_ = entries;
  if (!search_) {
    hide();
    return;
  }
  const QString query = QString::fromStdString(search_->query);
  // setText moves the caret to the end, so it is skipped when the owner merely hands back what was
  // just typed in the middle of the field.
  if (field_->text() != query) field_->setText(query);
  shown_->setText(QString::fromStdString(search_->shown(entries_)));
  show();
  if (opening) field_->setFocus(Qt::ShortcutFocusReason);
}

void HistorySearchBar::edited(const QString& text) {
  if (!search_) return;
  HistorySearch next = *search_;
  next.type(entries_, text.toStdString());
  // Calls a copy of the callback, which stays alive even if the handler replaces the member while
  // it runs.
  if (auto tell = changed) tell(std::move(next));
}

void HistorySearchBar::stepOlder() {
  if (!search_) return;
  HistorySearch next = *search_;
  next.older(entries_);
  if (auto tell = changed) tell(std::move(next));
}

void HistorySearchBar::submit(bool restore) {
  if (!search_) return;
  // The text is taken out before the callback runs, since closing the search from there through
  // setSearch empties search_.
  std::string text = restore ? search_->original : search_->accepted(entries_);
  if (auto take = accept) take(std::move(text));
}

}  // namespace quv::app
