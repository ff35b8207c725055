// One key of the web-search and usage pages: a line naming where the key in use comes from (the key itself is
// never shown), then a masked field for a new key with "키링에 저장", disabled while the field is blank, and,
// while a key is stored, "지우기". The page does the saving and removing; a successful save clears the field.
#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <string>

#include "app/platform/view_env.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace quv::app {

class SecretKeyRow : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    // Stores the typed key; answers whether it was stored.
    std::function<bool(const std::string&)> save;
    std::function<void()> forget;
  };
  SecretKeyRow(const QString& title, const QString& fieldTitle, const ViewEnv& view, Actions actions,
               QWidget* parent = nullptr);

  // Where the key in use comes from, and whether a key is stored. Until the launch's pass over the secret
  // store has read it (off the GUI thread), nothing is saved or removed here: `ready` is false.
  void showSource(const std::string& source, bool stored, bool ready);

  QLabel* source() const { return source_; }
  QLineEdit* field() const { return field_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* forgetButton() const { return forget_; }

 private:
  void typed();

  Actions actions_;
  QLabel* source_;
  QLineEdit* field_;
  QPushButton* save_;
  QPushButton* forget_;
  bool ready_ = false;
};

}  // namespace quv::app
