/*
 * Builds the widgets with fonts and colours taken from the ViewEnv they are handed. The functions
 * return them without a parent, so the caller's layout, stack or scroll area takes them over.
 * PickRow and TintedBox keep the ViewEnv by reference and resolve their colour while painting, so
 * it must outlive them. A row's picked state is fixed when it is built; moving the choice means
 * building the rows anew.
 */
#include "app/dispatch/dispatch_sheet_widgets.h"

#include <QtGui/QPainter>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include "app/dispatch/dispatch_sheet_texts.h"
#include "app/style/quv_colors.h"

namespace quv::app {

ToneLabel* sheetLabel(const ViewEnv& view, const ColorPair& tone, TextStyle style, std::string_view name) {
  auto* label = new ToneLabel({}, tone, *view.appearance);
  label->setObjectName(qtext(name));
  label->setFont(view.fonts.font(style));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QWidget* loadingView(const ViewEnv& view) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("loading"));
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  auto* bar = new QProgressBar;
  // A range of 0 to 0 makes Qt show a busy animation instead of a share done.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(160);
  column->addWidget(bar, 0, Qt::AlignHCenter);
  ToneLabel* label = sheetLabel(view, QuvColors::secondary, TextStyle::callout, "loadingText");
  label->setText(qtext(dispatch_sheet_texts::loading));
  label->setAlignment(Qt::AlignCenter);
  column->addWidget(label);
  column->addStretch(1);
  return box;
}

QLabel* sheetTitle(const ViewEnv& view, std::string_view text) {
  auto* title = new QLabel(qtext(text));
  title->setObjectName(QStringLiteral("title"));
  title->setFont(view.fonts.font(TextStyle::title3, QFont::DemiBold));
  return title;
}

QLabel* sheetHeading(const ViewEnv& view, std::string_view text) {
  auto* label = new QLabel(qtext(text));
  label->setFont(view.fonts.font(TextStyle::headline));
  return label;
}

QFrame* sheetDivider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

QScrollArea* scrolledColumn(QVBoxLayout*& column, int spacing, QFrame::Shape frame) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(frame);
  auto* box = new QWidget;
  column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  // The stretch stays last and pushes the items to the top, so callers insert at count() - 1: with
  // two rows the count is 3 and the next row goes in at 2.
  column->addStretch(1);
  scroll->setWidget(box);
  return scroll;
}

void showList(QStackedWidget* stack, QWidget* loading, QWidget* none, bool loaded, bool empty) {
  if (!loaded) {
    stack->setCurrentWidget(loading);
  } else if (empty) {
    stack->setCurrentWidget(none);
  } else {
    // No pointer to the list is passed, so it must be the third page added to the stack.
    stack->setCurrentIndex(2);
  }
}

PickRow::PickRow(const ViewEnv& view, bool picked, QWidget* parent)
    : QPushButton(parent), view_(view), picked_(picked) {
  setFlat(true);
  // In a dialog a push button is auto-default unless told otherwise, and a focused row would then
  // answer Enter in place of the sheet's default button.
  setAutoDefault(false);
  setCheckable(false);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PickRow::paintEvent(QPaintEvent*) {
  // The base class is not called, so the button draws no face or text of its own; what the row
  // shows comes from its child widgets, over this tint.
  if (!picked_) return;
  QPainter painter(this);
  QColor tint = view_.appearance->resolve(QuvColors::blue);
  tint.setAlphaF(0.18);
  painter.fillRect(rect(), tint);
}

QLabel* pickMark(const ViewEnv& view, bool picked, bool shown) {
  auto* mark = new QLabel;
  mark->setObjectName(QStringLiteral("mark"));
  const char* symbol = picked ? "checkmark.circle.fill" : "circle";
  mark->setProperty("symbol", symbol);
  QColor colour = view.appearance->resolve(picked ? QuvColors::blue : QuvColors::tertiary);
  // A clear mark still takes up its 14 by 14 pixels, which keeps the texts of the rows aligned.
  if (!shown) colour.setAlphaF(0);
  if (view.icons) mark->setPixmap(view.icons->pixmap(symbol, QSize(14, 14), colour));
  return mark;
}

TintedBox::TintedBox(const ViewEnv& view, qreal opacity, qreal radius, QWidget* parent)
    : QWidget(parent), view_(view), opacity_(opacity), radius_(radius) {
  connect(view.appearance.get(), &Appearance::schemeChanged, this, [this] { update(); });
}

void TintedBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = view_.appearance->resolve(QuvColors::secondary);
  // The colour's own alpha is scaled, not replaced: 0.5 at an opacity of 0.08 gives 0.04.
  fill.setAlphaF(fill.alphaF() * opacity_);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

}  // namespace quv::app
