#include "app/settings/saved_text.h"

#include "engine/base/text.h"

namespace quv::app {

SavedText::SavedText(std::string value, const QString& placeholder, Save save, QWidget* parent)
    : QLineEdit(parent), value_(std::move(value)), save_(std::move(save)) {
  setObjectName(QStringLiteral("savedText"));
  setPlaceholderText(placeholder);
  setMinimumWidth(220);
  setText(QString::fromStdString(value_));
  connect(this, &QLineEdit::returnPressed, this, &SavedText::commit);
}

void SavedText::setValue(std::string value) {
  value_ = std::move(value);
  if (!hasFocus()) setText(QString::fromStdString(value_));
}

void SavedText::commit() {
  // Text the user did not edit is the value shown before: saving it would undo a change made outside.
  if (!isModified()) return;
  const std::string typed = text().toStdString();
  const std::string trimmed(text::trim(typed, text::TrimSet::whitespacesAndNewlines));
  if (trimmed == value_ || !save_) return;
  // Taken as the value until the refresh after the write brings the one in force, so the focus leaving
  // right after Return saves nothing twice.
  value_ = trimmed;
  save_(trimmed);
}

void SavedText::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  commit();
  // What changed outside while the user typed shows now.
  setText(QString::fromStdString(value_));
}

}  // namespace quv::app
