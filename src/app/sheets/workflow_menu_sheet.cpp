/*
 * Shows one level of the workflow commands at a time and rebuilds its rows from `level_` whenever
 * that changes. A click goes to choose(), which either opens a level and calls fill(), or passes
 * the picked text to the owner's handler and leaves the sheet open. showTop() clears the level and
 * fills again. The heading, the back row and the command rows are all set in fill(), so a change
 * of state has to be followed by a call to it.
 */
#include "app/sheets/workflow_menu_sheet.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/text_colour.h"
#include "app/sheets/sheet_parts.h"
#include "app/style/quv_colors.h"
#include "engine/base/text.h"

namespace quv::app {

using sheet_parts::text;

namespace {

// The length of "/workflow ", which a fill pick's text begins with.
constexpr std::size_t commandLength = 10;
constexpr int chevronSize = 12;

// A row of the menu: a plain button whose whole area is clickable, tinted while the pointer is over it.
class MenuRow final : public QPushButton {
 public:
  MenuRow(const ViewEnv& view, QWidget* parent = nullptr) : QPushButton(parent), view_(view) {
    setFlat(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  // The base class is not called, so no button frame or text is drawn: the row shows just its
  // child labels, over a rounded tint while it has the pointer or the keyboard focus.
  void paintEvent(QPaintEvent*) override {
    if (!underMouse() && !hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = view_.appearance->resolve(QuvColors::secondary);
    tint.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
  }

 private:
  const ViewEnv& view_;
};

QLabel* cell(const QString& words, const QFont& font, const char* name) {
  auto* label = new QLabel(words);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  // Without this the label would take the mouse press itself and the row under it would not be
  // clicked.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace

WorkflowMenuSheet::WorkflowMenuSheet(const ViewEnv& view, Pick pick, QWidget* parent)
    : QDialog(parent), view_(view), pick_(std::move(pick)) {
  QVBoxLayout* column =
      sheet_parts::sheetColumn(this, view_, "workflowMenuSheet", sheetWidth, symbol, workflow_menu::title);
  column->setSpacing(10);
  // sheetColumn() has to have made a label of this name by now, since fill() and heading() use the
  // pointer unchecked.
  heading_ = findChild<QLabel*>(QStringLiteral("titleText"));
  QLabel* explanation = sheet_parts::label(view_, TextStyle::callout, "note", true);
  explanation->setText(text(note));
  column->addWidget(explanation);

  list_ = new QWidget;
  list_->setObjectName(QStringLiteral("workflowMenuList"));
  list_->setMinimumHeight(listMinHeight);
  listColumn_ = new QVBoxLayout(list_);
  listColumn_->setContentsMargins(0, 0, 0, 0);
  listColumn_->setSpacing(2);
  back_ = new MenuRow(view_, list_);
  back_->setObjectName(QStringLiteral("backButton"));
  back_->setAccessibleName(text(workflow_menu::back));
  auto* backLine = new QHBoxLayout(back_);
  backLine->setContentsMargins(6, 4, 6, 4);
  backLine->addWidget(cell(text(workflow_menu::back), view_.fonts.font(TextStyle::body), "backText"));
  backLine->addStretch(1);
  // A QPushButton's size hint comes from its own text and icon, not from a layout set on it, so
  // the height the labels need is given as a minimum. fill() does the same for its rows.
  back_->setMinimumHeight(backLine->sizeHint().height());
  listColumn_->addWidget(back_);
  listColumn_->addStretch(1);
  column->addWidget(list_, 1);

  auto* buttons = new QHBoxLayout;
  close_ = new QPushButton(text(close));
  close_->setObjectName(QStringLiteral("closeButton"));
  close_->setAutoDefault(false);
  buttons->addWidget(close_);
  buttons->addStretch(1);
  column->addLayout(buttons);

  // Escape rejects the dialog as "닫기" does: no pick.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(back_, &QPushButton::clicked, this, &WorkflowMenuSheet::showTop);
  // Chevron pixmaps and text colours are resolved when the rows are made, so a change of scheme
  // makes the rows again.
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { fill(); });
  fill();
}

QString WorkflowMenuSheet::heading() const { return heading_->text(); }

// Finds the row by the object name fill() gave it, "row:" plus the path, among the direct children
// of the list.
QPushButton* WorkflowMenuSheet::row(std::string_view path) const {
  return list_->findChild<QPushButton*>(QStringLiteral("row:") + text(path), Qt::FindDirectChildrenOnly);
}

void WorkflowMenuSheet::choose(const workflow_menu::Item& item) {
  const workflow_menu::Pick pick = workflow_menu::pick(item);
  switch (pick.kind) {
    case workflow_menu::Pick::Kind::level:
      // The level is stored before fill(), which replaces `rows_`; `item` is not used after that,
      // so it may be an element of rows().
      level_ = pick.text;
      fill();
      return;
    case workflow_menu::Pick::Kind::fill: {
      // Cuts the command off the front: "/workflow abc " becomes "abc " and, trimmed, "abc". The
      // min() keeps substr() from throwing on a text shorter than ten characters, which gives an
      // empty string.
      const std::string_view rest = std::string_view(pick.text).substr(std::min(commandLength, pick.text.size()));
      if (pick_) pick_(std::string(text::trim(rest, text::TrimSet::whitespacesAndNewlines)), true);
      return;
    }
    case workflow_menu::Pick::Kind::run:
      if (pick_) pick_(pick.text, false);
      return;
  }
}

void WorkflowMenuSheet::showTop() {
  level_.reset();
  fill();
}

void WorkflowMenuSheet::fill() {
  heading_->setText(level_ ? text(workflow_menu::title) + QStringLiteral(" \u203A ") + QString::fromStdString(*level_)
                           : text(workflow_menu::title));
  // The old rows may be the sender of the click that brought us here: they go once it is over.
  for (QPushButton* old : list_->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (old == back_) continue;
    // Taken out of the layout now, so that the insert positions below count from 0 again.
    listColumn_->removeWidget(old);
    old->hide();
    // The old row remains a child of the list until the event loop deletes it. With its name
    // cleared, row() can't return it in place of a new row of the same path.
    old->setObjectName(QString());
    old->deleteLater();
  }
  rows_ = workflow_menu::rows(level_);
  const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
  const QFont mono = view_.fonts.fixed(TextStyle::body);
  const QFont body = view_.fonts.font(TextStyle::body);
  int at = 0;
  for (const workflow_menu::Item& item : rows_) {
    auto* button = new MenuRow(view_, list_);
    button->setObjectName(QStringLiteral("row:") + QString::fromStdString(item.path));
    button->setAccessibleName(QString::fromStdString(item.path));
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(6, 4, 6, 4);
    line->setSpacing(8);
    QLabel* name = cell(QString::fromStdString(std::string(item.name())), mono, "name");
    name->setMinimumWidth(nameMinWidth);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(name);
    line->addWidget(cell(QString::fromStdString(item.label), body, "label"));
    line->addStretch(1);
    if (workflow_menu::opensLevel(item)) {
      QLabel* chevron = cell(QString(), body, "chevron");
      chevron->setProperty("symbol", QStringLiteral("chevron.right"));
      // The icon source may be null; the label then has no picture but still carries the symbol's
      // name as a property.
      if (view_.icons) chevron->setPixmap(view_.icons->pixmap("chevron.right", QSize(chevronSize, chevronSize), secondary));
      line->addWidget(chevron);
    }
    button->setMinimumHeight(line->sizeHint().height());
    // The click handler holds its own copy, because the next fill() replaces `rows_` while this
    // button still exists.
    const workflow_menu::Item chosen = item;
    connect(button, &QPushButton::clicked, this, [this, chosen] { choose(chosen); });
    // Rows go in from position 0 and push the back row down. With three rows they take 0 to 2, the
    // back row is at 3 and the stretch at 4.
    listColumn_->insertWidget(at++, button);
  }
  back_->setVisible(level_.has_value());
  setTextColour(back_, secondary);
  sheet_parts::recolour(view_, this);
}

}  // namespace quv::app
