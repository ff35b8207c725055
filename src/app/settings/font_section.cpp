/*
 * Shows one area's stored font choice and writes each change back, with the preferences as the
 * only place the choice is kept. A control's signal goes to chooseRow, chooseSize or
 * resetToDefault, which only write; the preferences' changed signal then leads to refresh, which
 * reads the store and sets all controls, the preview and the reset button. Because refresh itself
 * moves the controls, it blocks their signals, or reading would turn into writing. The list of
 * families is fetched late, on the first show, and refresh works with an empty list until then.
 */
#include "app/settings/font_section.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

#include "app/platform/fonts.h"
#include "app/settings/font_page_texts.h"
#include "app/settings/font_preview.h"
#include "app/settings/settings_form.h"
#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

namespace texts = font_page_texts;

QString text(std::string_view value) { return QString::fromUtf8(value.data(), qsizetype(value.size())); }

struct AreaLook {
  std::string_view title, symbol, system, note, sample;
};

AreaLook lookOf(font_preferences::Area area) {
  if (area == font_preferences::Area::chat)
    return {texts::chatTitle, "text.bubble", texts::chatSystem, texts::chatNote, texts::chatSample};
  return {texts::terminalTitle, "terminal", texts::terminalSystem, texts::terminalNote, texts::terminalSample};
}

// The controls work in whole numbers: the size is first held within the allowed range, then int
// drops any fraction left. A size of 40 becomes 32.
int wholeSize(double size) { return int(font_preferences::clamp(size)); }

}  // namespace

FontSection::FontSection(Area area, Preferences& preferences, const Appearance& appearance, const Icons& icons,
                         QWidget* parent)
    : QWidget(parent), area_(area), preferences_(preferences), appearance_(appearance) {
  const AreaLook look = lookOf(area);
  const Fonts fonts;
  auto* column = new QVBoxLayout(this);

  auto* header = new QHBoxLayout;
  auto* symbol = new QLabel;
  auto* title = new QLabel(text(look.title));
  title->setFont(fonts.font(TextStyle::headline));
  header->addWidget(symbol);
  header->addWidget(title);
  header->addStretch();
  column->addLayout(header);

  auto* familyRow = new QHBoxLayout;
  familyRow->addWidget(new QLabel(text(texts::family)));
  picker_ = new QComboBox;
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  familyRow->addWidget(picker_, 1);
  column->addLayout(familyRow);

  auto* sizeRow = new QHBoxLayout;
  sizeRow->addWidget(new QLabel(text(texts::size)));
  slider_ = new QSlider(Qt::Horizontal);
  stepper_ = new QSpinBox;
  slider_->setRange(int(font_preferences::minSize), int(font_preferences::maxSize));
  slider_->setSingleStep(1);
  slider_->setPageStep(1);
  stepper_->setRange(int(font_preferences::minSize), int(font_preferences::maxSize));
  stepper_->setSingleStep(1);
  sizeLabel_ = new QLabel;
  sizeLabel_->setFont(fonts.fixed(TextStyle::body));
  sizeLabel_->setFixedWidth(40);
  sizeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  sizeRow->addWidget(slider_, 1);
  sizeRow->addWidget(stepper_);
  sizeRow->addWidget(sizeLabel_);
  column->addLayout(sizeRow);

  preview_ = new FontPreview(text(look.sample), appearance);
  column->addWidget(preview_);

  auto* noteRow = new QHBoxLayout;
  note_ = new QLabel(text(look.note));
  note_->setFont(fonts.font(TextStyle::caption));
  note_->setWordWrap(true);
  reset_ = new QuvButton(text(texts::reset), QuvButton::Kind::outline);
  noteRow->addWidget(note_, 1);
  noteRow->addWidget(reset_);
  column->addLayout(noteRow);

  // The symbol's colour is painted into its pixmap and the note's colour sits in its palette, so
  // neither follows a scheme change by itself. The lambda runs once now and again on each
  // schemeChanged; it holds the icons by reference.
  const auto recolour = [this, symbol, &icons, name = look.symbol] {
    symbol->setPixmap(icons.pixmap(name, QSize(14, 14), appearance_.resolve(QuvColors::secondary),
                                   devicePixelRatioF()));
    QPalette palette = note_->palette();
    palette.setColor(QPalette::WindowText, appearance_.resolve(QuvColors::secondary));
    note_->setPalette(palette);
  };
  recolour();
  connect(&appearance, &Appearance::schemeChanged, this, recolour);

  // Connected only after the ranges are set: raising the minimum above a slider's initial 0
  // changes its value and emits valueChanged, which would store a size nobody chose.
  connect(picker_, &QComboBox::currentIndexChanged, this, &FontSection::chooseRow);
  connect(slider_, &QSlider::valueChanged, this, &FontSection::chooseSize);
  connect(stepper_, &QSpinBox::valueChanged, this, &FontSection::chooseSize);
  connect(reset_, &QPushButton::clicked, this, &FontSection::resetToDefault);
  const QString familyKey = QString::fromStdString(font_preferences::familyKey(area));
  const QString sizeKey = QString::fromStdString(font_preferences::sizeKey(area));
  // The signal covers every preference key, so only this area's two keys cause a refresh; the
  // other section's changes pass by.
  connect(&preferences, &Preferences::changed, this, [this, familyKey, sizeKey](const QString& key) {
    if (key == familyKey || key == sizeKey) refresh();
  });
  refresh();
}

FontChoice FontSection::choice() const { return font_preferences::choice(area_, preferences_.store()); }

// Builds the list on the first call and refreshes so that the picker receives it. Before that
// families_ is empty, and fillPicker lists a stored family with the missing suffix even if it is
// installed; the refresh here puts that right. The flag, not an empty list, marks the work as
// done, so an area without families is not searched again.
const QStringList& FontSection::families() {
  if (!familiesBuilt_) {
    familiesBuilt_ = true;
    families_ = AppFonts::families(area_);
    refresh();
  }
  return families_;
}

void FontSection::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  families();
}

void FontSection::refresh() {
  const FontChoice stored = choice();
  const int size = wholeSize(stored.size);
  fillPicker(stored);
  {
    // Without the blockers setValue would call chooseSize and write the shown whole number over
    // the stored one.
    const QSignalBlocker sliderBlock(slider_);
    const QSignalBlocker stepperBlock(stepper_);
    slider_->setValue(size);
    stepper_->setValue(size);
  }
  sizeLabel_->setText(QString::number(size) + text(font_page_texts::points));
  const QString family = QString::fromStdString(stored.family);
  preview_->setSampleFont(AppFonts::resolve(area_, family, size));
  const FontChoice fallback = font_preferences::defaultChoice(area_);
  // Reset is off only when nothing would change: no family stored and the same whole size as the
  // default. With a default of 13, a stored 14 or any stored family turns it on.
  reset_->setEnabled(!(stored.family.empty() && size == wholeSize(fallback.size)));
}

void FontSection::fillPicker(const FontChoice& stored) {
  // Clearing and refilling moves the current index; unblocked, each move would reach chooseRow and
  // overwrite the stored family halfway through.
  const QSignalBlocker block(picker_);
  const QString family = QString::fromStdString(stored.family);
  picker_->clear();
  picker_->addItem(text(lookOf(area_).system), QString());
  // A stored family outside the list gets its own row, with the plain name as data and the suffix
  // only in the label. The rows are then 0 system, 1 the missing family, 2 the separator, and the
  // offered families from 3.
  if (!family.isEmpty() && !families_.contains(family))
    picker_->addItem(family + text(font_page_texts::missing), family);
  picker_->insertSeparator(picker_->count());
  for (const QString& name : families_) picker_->addItem(name, name);
  // Rows are found by their data, not their label. findData gives -1 when nothing matches, and max
  // turns that into the system row.
  picker_->setCurrentIndex(std::max(0, picker_->findData(family)));
}

// An index of -1 means no current row and writes nothing. The system row carries an empty string,
// so choosing it stores an empty family.
void FontSection::chooseRow(int index) {
  if (index < 0) return;
  preferences_.setText(font_preferences::familyKey(area_), picker_->itemData(index).toString().toStdString());
}

// The slider and the spin box share this slot and do not set each other; the stored value comes
// back to both through refresh.
void FontSection::chooseSize(int size) {
  preferences_.setNumber(font_preferences::sizeKey(area_), wholeSize(size));
}

// The keys are written one after the other, so a refresh between them can show the default family
// with the old size.
void FontSection::resetToDefault() {
  const FontChoice fallback = font_preferences::defaultChoice(area_);
  preferences_.setText(font_preferences::familyKey(area_), fallback.family);
  preferences_.setNumber(font_preferences::sizeKey(area_), fallback.size);
}

FontSettings::FontSettings(Preferences& preferences, const Appearance& appearance, const Icons& icons,
                           QWidget* parent)
    : QWidget(parent),
      chat_(new FontSection(font_preferences::Area::chat, preferences, appearance, icons)),
      terminal_(new FontSection(font_preferences::Area::terminal, preferences, appearance, icons)) {
  // The two sections scroll within the page rather than squeeze their previews.
  QVBoxLayout* column = scrolledColumn(this);
  // The sections were created without a parent; adding them to the column gives them one, which
  // then owns them.
  column->addWidget(chat_);
  column->addWidget(terminal_);
  column->addStretch();
}

}  // namespace quv::app
