/*
 * Shows one rule as a row and passes a click on its remove button to a callback. The row knows
 * nothing of the model: its creator supplies the callback, and an empty one means no button. The
 * badge paints itself in the colour that ruleListTone() picks for its list.
 */
#include "app/settings/rule_row.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>

#include "app/settings/settings_form.h"
#include "app/style/capsule.h"
#include "app/style/quv_colors.h"

namespace quv::app {
namespace {

// Space on each side of the badge's text: text 30 wide and 14 high makes a badge of 40 by 16.
constexpr int padX = 5, padY = 1;

}  // namespace

const ColorPair& ruleListTone(RuleList list) {
  switch (list) {
    case RuleList::ask:
      return QuvColors::warning;
    case RuleList::deny:
      return QuvColors::danger;
    case RuleList::allow:
      break;
  }
  return QuvColors::success;
}

RuleBadge::RuleBadge(RuleList list, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), list_(list), view_(view), font_(view.fonts.font(TextStyle::caption2, QFont::Medium)) {
  // Holds the badge at sizeHint(), so a layout cannot stretch the capsule.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // The colour is resolved in paintEvent(), so a repaint is enough to follow a scheme change.
  // update() is overloaded, and qOverload<>() picks the form without arguments.
  connect(view.appearance.get(), &Appearance::schemeChanged, this, qOverload<>(&QWidget::update));
}

QString RuleBadge::text() const { return qtext(rule_list::label(list_)); }

QSize RuleBadge::sizeHint() const {
  const QFontMetrics metrics(font_);
  return {metrics.horizontalAdvance(text()) + 2 * padX, metrics.height() + 2 * padY};
}

void RuleBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor tone = view_.appearance->resolve(ruleListTone(list_));
  QColor fill = tone;
  // Only the copy becomes translucent, at 15 percent; the text is drawn in the full tone.
  fill.setAlphaF(0.15f);
  painter.fillPath(capsule(QRectF(rect())), fill);
  painter.setPen(tone);
  painter.setFont(font_);
  painter.drawText(rect(), Qt::AlignCenter, text());
}

// The button comes without a parent and belongs to the caller until a widget's layout takes it, as
// in RuleRow.
QToolButton* makeRemoveButton(const ViewEnv& view, const QString& help) {
  auto* button = new QToolButton;
  button->setObjectName(QStringLiteral("remove"));
  button->setAutoRaise(true);
  button->setToolTip(help);
  button->setIcon(view.icons->icon("minus.circle", view.appearance->resolve(QuvColors::danger)));
  return button;
}

RuleRow::RuleRow(RuleList list, const std::string& rule, const ViewEnv& view, std::function<void()> remove,
                 const QString& help, QWidget* parent)
    : QWidget(parent), rule_(QString::fromStdString(rule)) {
  setObjectName(QStringLiteral("ruleRow"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 1, 0, 1);
  badge_ = new RuleBadge(list, view);
  row->addWidget(badge_, 0, Qt::AlignVCenter);
  auto* text = new QLabel(rule_);
  text->setObjectName(QStringLiteral("rule"));
  text->setFont(view.fonts.fixed(TextStyle::callout));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Shows a rule containing something like a tag literally instead of as markup.
  text->setTextFormat(Qt::PlainText);
  row->addWidget(text, 0, Qt::AlignVCenter);
  row->addStretch(1);
  if (remove) {
    remove_ = makeRemoveButton(view, help);
    // The lambda owns the callback and runs it inside the button's click, so the callback must not
    // delete the row directly; PermissionsSettings::rebuild() defers that with deleteLater().
    connect(remove_, &QToolButton::clicked, this, [remove = std::move(remove)] { remove(); });
    row->addWidget(remove_, 0, Qt::AlignVCenter);
  }
}

}  // namespace quv::app
