// AccountAvatar: the account's initials on a filled 44 px circle, painted in the appearance's colours (a dark
// circle with light letters in the light appearance, the reverse in the dark one). It carries no text for
// assistive tools: the name line beside it does.
#pragma once

#include <QtWidgets/QWidget>

#include "app/platform/view_env.h"

namespace quv::app {

class AccountAvatar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int side = 44;
  static const ColorPair circle;
  static const ColorPair letters;

  AccountAvatar(QString initials, const ViewEnv& view, QWidget* parent = nullptr);
  const QString& initials() const { return initials_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString initials_;
  const ViewEnv& view_;
};

}  // namespace quv::app
