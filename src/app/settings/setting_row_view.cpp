/*
 * Turns one SettingItem into a widget and shows each new SettingRow in it. The constructor builds
 * the control that fits the item's kind, then calls setRow(), which fills in what can change. A
 * user's change goes the other way: the control's signal calls `write_` with the item's key and
 * leaves `row_` as it is, so the row takes on a new value only through another setRow(). `row_` is
 * both the last row shown, for comparing, and the source the click handlers read.
 */
#include "app/settings/setting_row_view.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <utility>

#include "app/settings/layer_badge.h"
#include "app/settings/settings_form.h"
#include "app/settings/tokens_field.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace {

constexpr std::string_view defaultButtonText = "기본값";

// "자동 압축 시점: 85%": the share as a whole percentage, halves away from zero.
QString shareText(const std::string& label, double share) {
  // Rounded because the product can fall just short: 0.29 * 100 is 28.999999999999996 as a double,
  // which a plain cast would show as 28. arg() applies to the literal alone, so a "%1" inside the
  // label stays as it is.
  return qtext(label) + QStringLiteral(": %1%").arg(static_cast<long long>(std::round(share * 100)));
}

}  // namespace

// `view` is kept by reference and must outlive the row. `row_` is filled before buildControl()
// runs, since the token field starts from its values.
SettingRowView::SettingRowView(SettingItem item, const SettingRow& row, const ViewEnv& view, Write write,
                               QWidget* parent)
    : QWidget(parent), item_(std::move(item)), row_(row), view_(view), write_(std::move(write)) {
  setObjectName(QString::fromStdString("row:" + item_.id()));
  const SettingRowFrame frame = settingRowFrame(this);
  QVBoxLayout* column = frame.column;
  line_ = frame.line;
  QHBoxLayout* line = frame.controls;
  buildControl(line);
  badge_ = new LayerBadge(row.layer, view);
  line->addWidget(badge_, 0, Qt::AlignVCenter);
  line->addStretch(1);
  column->addWidget(line_);

  caption_ = new ToneLabel({}, QuvColors::secondary, *view.appearance);
  caption_->setObjectName(QStringLiteral("caption"));
  caption_->setFont(view.fonts.font(TextStyle::caption));
  caption_->setWordWrap(true);
  caption_->setTextFormat(Qt::PlainText);
  column->addWidget(caption_);

  lock_ = new WarningLine({}, view, nullptr, "lock.fill");
  lock_->setObjectName(QStringLiteral("lock"));
  lockText_ = lock_->label();
  lockText_->setObjectName(QStringLiteral("lockText"));
  column->addWidget(lock_);

  // `row_` already equals `row` here, so a comparison would find nothing to set; `shown_` is still
  // false, which makes this first call fill in every text.
  setRow(row);
}

// Creates one kind's controls and leaves the pointers of the others null; setRow() tests those
// pointers to know what to update.
void SettingRowView::buildControl(QLayout* line) {
  const QString label = qtext(item_.label);
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, SettingItem::Bool>) {
          toggle_ = new QCheckBox(label);
          toggle_->setObjectName(QStringLiteral("toggle"));
          // clicked comes from the user's action, not from setChecked(), so an update does not
          // write back.
          connect(toggle_, &QCheckBox::clicked, this,
                  [this](bool on) { write_(item_.key, SettingRow::writeBool(on)); });
          line->addWidget(toggle_);
        } else if constexpr (std::is_same_v<Kind, SettingItem::Share>) {
          shareLabel_ = new QLabel;
          shareLabel_->setObjectName(QStringLiteral("share"));
          line->addWidget(shareLabel_);
          down_ = new QToolButton;
          down_->setObjectName(QStringLiteral("stepDown"));
          down_->setText(QStringLiteral("−"));
          up_ = new QToolButton;
          up_->setObjectName(QStringLiteral("stepUp"));
          up_->setText(QStringLiteral("+"));
          connect(down_, &QToolButton::clicked, this, [this] { stepShare(-1); });
          connect(up_, &QToolButton::clicked, this, [this] { stepShare(1); });
          line->addWidget(down_);
          line->addWidget(up_);
          default_ = new QPushButton(qtext(defaultButtonText));
          default_->setObjectName(QStringLiteral("default"));
          default_->setAutoDefault(false);
          // Passes no value instead of a number, unlike the step buttons.
          connect(default_, &QPushButton::clicked, this, [this] { write_(item_.key, std::nullopt); });
          line->addWidget(default_);
        } else if constexpr (std::is_same_v<Kind, SettingItem::Tokens>) {
          auto* title = new QLabel(label);
          line->addWidget(title);
          tokens_ = new TokensField(row_.tokens, qtext(row_.tokensPlaceholder),
                                    [this](std::optional<std::int64_t> n) { write_(item_.key, SettingRow::writeTokens(n)); });
          line->addWidget(tokens_);
        } else {
          auto* title = new QLabel(label);
          line->addWidget(title);
          picker_ = new QComboBox;
          picker_->setObjectName(QStringLiteral("picker"));
          picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
          // activated: the user's choice only, never an update's.
          connect(picker_, &QComboBox::activated, this, [this](int index) {
            // The index is looked up in the entries of the row shown now, not those present when
            // the picker was made. This works because showEntries() adds the items in the order of
            // `row_.entries`.
            if (index < 0 || index >= int(row_.entries.size())) return;
            write_(item_.key, SettingRow::writeText(row_.entries[std::size_t(index)].value));
          });
          line->addWidget(picker_);
        }
      },
      item_.kind);
}

// Steps from the share last shown and changes neither `row_` nor the label; both follow with the
// next setRow().
void SettingRowView::stepShare(int direction) {
  write_(item_.key, SettingRow::writeShare(SettingRow::step(row_.share, direction)));
}

// Needs a picker, so setRow() calls it only for an item that has one. Without `rebuild` the items
// stay and only the choice is set again, which spares an open list from being emptied by a
// refresh.
void SettingRowView::showEntries(bool rebuild) {
  const QSignalBlocker blocker(picker_);
  if (rebuild) {
    picker_->clear();
    for (const auto& entry : row_.entries) {
      picker_->addItem(QString::fromStdString(entry.label), QString::fromStdString(entry.value));
    }
  }
  for (std::size_t i = 0; i < row_.entries.size(); ++i) {
    // The first entry with the selected value wins; with no match the current index is left alone.
    if (row_.entries[i].value == row_.selected) {
      picker_->setCurrentIndex(int(i));
      break;
    }
  }
}

// A page refreshes every row after any change, and setting a text lays it out again: a text the row showed last
// time is left as it is. What the user changes in place (the toggle, the picker's choice, the field) is set every
// time, so a write that did not land shows the value again.
void SettingRowView::setRow(SettingRow shown) {
  const bool first = !std::exchange(shown_, true);
  // The old row is kept for the comparisons below, while `row_` already holds the new one for any
  // handler that reads it.
  const SettingRow before = std::exchange(row_, std::move(shown));
  const SettingRow& row = row_;
  // Only the line with the controls is disabled; the caption and the lock line sit beside it in
  // the column and stay readable.
  if (first || row.locked != before.locked) line_->setEnabled(!row.locked);
  badge_->setLayer(row.layer);
  if (first || row.caption != before.caption) caption_->setText(QString::fromStdString(row.caption));
  lock_->setVisible(row.lockLine.has_value());
  if (first || row.lockLine != before.lockLine) {
    // Without a lock line the text is emptied too, so no earlier file name stays in the hidden
    // label.
    lockText_->setText(row.lockLine ? QString::fromStdString(*row.lockLine) : QString());
  }
  if (toggle_) {
    const QSignalBlocker blocker(toggle_);
    toggle_->setChecked(row.on);
  }
  if (shareLabel_) {
    if (first || row.share != before.share) shareLabel_->setText(shareText(item_.label, row.share));
    // At either end the button that would step past the limit is disabled: at shareMax only
    // stepping down remains.
    down_->setEnabled(row.share > SettingRow::shareMin);
    up_->setEnabled(row.share < SettingRow::shareMax);
    default_->setVisible(row.defaultButton);
  }
  if (picker_) showEntries(first || row.entries != before.entries);
  if (tokens_) {
    if (first || row.tokensPlaceholder != before.tokensPlaceholder) {
      tokens_->setPlaceholderText(QString::fromStdString(row.tokensPlaceholder));
    }
    tokens_->setValue(row.tokens);
  }
}

}  // namespace quv::app
