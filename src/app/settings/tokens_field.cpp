#include "app/settings/tokens_field.h"

#include "core/settings/setting_row.h"

namespace quv::app {

TokensField::TokensField(std::optional<std::int64_t> value, const QString& placeholder, Save save, QWidget* parent)
    : QLineEdit(parent), value_(value), save_(std::move(save)) {
  setObjectName(QStringLiteral("tokensField"));
  setPlaceholderText(placeholder);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setFixedWidth(110);
  showValue();
  connect(this, &QLineEdit::returnPressed, this, &TokensField::commit);
}

void TokensField::setValue(std::optional<std::int64_t> value) {
  value_ = value;
  if (!hasFocus()) showValue();
}

// Setting a line's text lays it out again, and a settings page refreshes every row after any change: only a
// value whose digits differ from the shown ones is set.
void TokensField::showValue() {
  const QString digits = QString::fromStdString(tokens_field::digits(value_));
  if (digits != text()) setText(digits);
}

void TokensField::commit() {
  const auto commit = tokens_field::commit(text().toStdString(), value_);
  using Kind = tokens_field::Commit::Kind;
  switch (commit.kind) {
    case Kind::nothing: return;
    case Kind::restore: showValue(); return;
    case Kind::remove:
      // Taken as the value at once, so the focus leaving right after Return saves nothing twice.
      value_ = std::nullopt;
      if (save_) save_(std::nullopt);
      return;
    case Kind::save:
      value_ = commit.number;
      if (save_) save_(commit.number);
      return;
  }
}

void TokensField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  commit();
}

}  // namespace quv::app
