// SavedText: a one-line field, at least 220 px wide, over a value in force. It shows the value and follows it
// while it does not have the focus (what the user is typing is kept); on Return and when it loses the focus it
// saves its text trimmed of white space and line breaks, only when the user edited it and it then differs from
// the value. The text is not rewritten by a save: it follows the value once the saved value comes back.
#pragma once

#include <QtWidgets/QLineEdit>

#include <functional>
#include <string>

namespace quv::app {

class SavedText : public QLineEdit {
  Q_OBJECT
 public:
  using Save = std::function<void(const std::string&)>;
  SavedText(std::string value, const QString& placeholder, Save save, QWidget* parent = nullptr);

  void setValue(std::string value);
  const std::string& value() const { return value_; }
  void commit();
  // Saves nothing from now on: the page that owns the save is going (a field losing the focus while its page is
  // destroyed must not call into it).
  void stopSaving() { save_ = nullptr; }

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::string value_;
  Save save_;
};

}  // namespace quv::app
