/*
 * Builds the small widgets that settings pages are put together from. Text made here goes through
 * ToneLabel, which holds a colour pair and resolves it again on each scheme change, so captions,
 * warnings, section headers and footers follow the appearance. Several helpers return widgets
 * without a parent, which belong to the caller until a layout takes them in. The Appearance passed
 * in is kept by reference and must outlive the widgets.
 */
#include "app/settings/settings_form.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/platform/fonts.h"
#include "app/style/quv_colors.h"

namespace quv::app {

// The size is passed along, so the view need not end in a null character.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QFrame* horizontalDivider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// `page` must not have a layout yet, since the outer one is installed on it. The column returned
// belongs to the inner widget, so what a caller adds there scrolls.
QVBoxLayout* scrolledColumn(QWidget* page) {
  auto* outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  // Lets the content take the viewport's width; otherwise it would stay at its own size and
  // wrapped labels could not follow the window.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 12, 20, 12);
  scroll->setWidget(content);
  return column;
}

ToneLabel::ToneLabel(const QString& text, const ColorPair& tone, const Appearance& appearance, QWidget* parent)
    : QLabel(text, parent), tone_(tone), appearance_(appearance) {
  recolor();
  connect(&appearance, &Appearance::schemeChanged, this, [this] { recolor(); });
}

void ToneLabel::setTone(const ColorPair& tone) {
  tone_ = tone;
  recolor();
}

// Starts from the label's present palette and replaces one role, so other palette settings survive
// a recolour.
void ToneLabel::recolor() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, appearance_.resolve(tone_));
  setPalette(palette);
}

ToneLabel* captionLabel(const QString& text, const ColorPair& tone, const ViewEnv& view, bool selectable) {
  auto* label = new ToneLabel(text, tone, *view.appearance);
  label->setFont(view.fonts.font(TextStyle::caption));
  label->setWordWrap(true);
  // Markup in the text is shown literally instead of being rendered.
  label->setTextFormat(Qt::PlainText);
  if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// The line comes back without a parent and not yet in the column: the caller adds it where it
// belongs.
SettingRowFrame settingRowFrame(QWidget* row) {
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 3, 0, 3);
  column->setSpacing(3);
  auto* line = new QWidget;
  line->setObjectName(QStringLiteral("line"));
  auto* controls = new QHBoxLayout(line);
  controls->setContentsMargins(0, 0, 0, 0);
  return {column, line, controls};
}

WarningLine::WarningLine(const QString& text, const ViewEnv& view, QWidget* parent, const char* symbolName,
                         const ColorPair* tone, TextStyle style)
    : QWidget(parent) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 2, 0, 2);
  auto* symbol = new QLabel;
  symbol->setObjectName(QStringLiteral("symbol"));
  const QFont font = view.fonts.font(style);
  // The symbol's side is the font's line height, so a font 16 px high gets a 16 by 16 symbol.
  const int side = QFontMetrics(font).height();
  const ColorPair& colour = tone ? *tone : QuvColors::ink;
  symbol->setPixmap(
      view.icons->pixmap(symbolName, QSize(side, side), view.appearance->resolve(colour), devicePixelRatioF()));
  // Keeps the symbol beside the first line when the text wraps.
  line->addWidget(symbol, 0, Qt::AlignTop);
  text_ = new ToneLabel(text, colour, *view.appearance);
  text_->setFont(font);
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::PlainText);
  line->addWidget(text_, 1);
}

FormSection::FormSection(const QString& header, const Appearance& appearance, QWidget* parent)
    : QWidget(parent), header_(header), appearance_(appearance) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 6);
  if (!header.isEmpty()) {
    auto* title = new ToneLabel(header, QuvColors::secondary, appearance);
    title->setObjectName(QStringLiteral("section.header"));
    title->setFont(Fonts().font(TextStyle::subheadline, QFont::DemiBold));
    column->addWidget(title);
  }
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("section.rows"));
  rows_ = new QVBoxLayout(box);
  rows_->setContentsMargins(10, 4, 10, 4);
  column->addWidget(box);
}

// Goes into the outer column, not rows_, so it stays below rows that are added later.
void FormSection::setFooter(const QString& text) {
  auto* footer = new ToneLabel(text, QuvColors::secondary, appearance_);
  footer->setObjectName(QStringLiteral("section.footer"));
  footer->setFont(Fonts().font(TextStyle::caption));
  footer->setWordWrap(true);
  layout()->addWidget(footer);
}

SegmentedPicker::SegmentedPicker(const std::vector<QString>& labels, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  for (int i = 0; i < int(labels.size()); ++i) {
    auto* segment = new QToolButton;
    segment->setText(labels[std::size_t(i)]);
    segment->setCheckable(true);
    segment->setAutoRaise(false);
    group_->addButton(segment, i);
    row->addWidget(segment);
  }
  row->addStretch();
  // Chosen before the connection is made. idClicked also reports only clicks, so choose() from
  // code does not emit chosen.
  choose(0);
  connect(group_, &QButtonGroup::idClicked, this, &SegmentedPicker::chosen);
}

// Button ids are the label indices. An index without a button leaves the selection alone; with no
// labels, current() gives -1.
void SegmentedPicker::choose(int index) {
  if (auto* segment = group_->button(index)) segment->setChecked(true);
}

}  // namespace quv::app
