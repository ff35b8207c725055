// TokensField: a whole-number field, 110 px wide, right-aligned. It shows the value in force as plain digits
// (or its placeholder when there is none) and commits on Return and when it loses the focus: commas and the
// surrounding spaces are ignored, a cleared field removes the key, a number of at least 1 is saved, and
// anything else brings the previous digits back. A new value never replaces what the user is typing.
#pragma once

#include <QtWidgets/QLineEdit>

#include <cstdint>
#include <functional>
#include <optional>

namespace quv::app {

class TokensField : public QLineEdit {
  Q_OBJECT
 public:
  // `save` gets the number to write, or none to remove the key.
  using Save = std::function<void(std::optional<std::int64_t>)>;
  TokensField(std::optional<std::int64_t> value, const QString& placeholder, Save save, QWidget* parent = nullptr);

  // The value in force; the text follows it unless the field has the focus.
  void setValue(std::optional<std::int64_t> value);
  std::optional<std::int64_t> value() const { return value_; }
  void commit();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void showValue();

  std::optional<std::int64_t> value_;
  Save save_;
};

}  // namespace quv::app
