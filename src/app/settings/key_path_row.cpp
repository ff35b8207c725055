/*
 * Builds a setting row on the shared frame and switches it between editable and locked. Controls
 * go into an inner layout of their own, so ones added later still stand before the badge and the
 * stretch. setLayer() derives the badge, the enabled state and the lock line from one layer value,
 * which keeps the three in agreement.
 */
#include "app/settings/key_path_row.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/settings/layer_badge.h"
#include "app/settings/settings_form.h"

namespace quv::app {

KeyPathRow::KeyPathRow(const char* name, const ViewEnv& view, QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(name));
  const SettingRowFrame frame = settingRowFrame(this);
  QVBoxLayout* column = frame.column;
  line_ = frame.line;
  QHBoxLayout* line = frame.controls;
  controls_ = new QHBoxLayout;
  controls_->setContentsMargins(0, 0, 0, 0);
  line->addLayout(controls_);
  badge_ = new LayerBadge(std::nullopt, view);
  line->addWidget(badge_, 0, Qt::AlignVCenter);
  line->addStretch(1);
  column->addWidget(line_);
  lock_ = new WarningLine({}, view, nullptr, "lock.fill");
  lock_->setObjectName(QStringLiteral("lock"));
  lock_->hide();
  column->addWidget(lock_);
}

void KeyPathRow::add(QWidget* control) { controls_->addWidget(control, 0, Qt::AlignVCenter); }

void KeyPathRow::setLayer(std::optional<SettingsLayer> layer) {
  badge_->setLayer(layer);
  const auto reason = layer ? settings_layer::lockReason(*layer) : std::nullopt;
  locked_ = reason.has_value();
  // Disables the line alone, not the whole row: the lock line is its sibling in the column and
  // must not be greyed out with it.
  line_->setEnabled(!locked_);
  lock_->setVisible(reason.has_value());
  lock_->label()->setText(reason ? qtext(*reason) : QString());
}

}  // namespace quv::app
