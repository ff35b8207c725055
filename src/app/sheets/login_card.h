// The sign-in card's pieces: LoginCardFrame lays out what it is given as one centred card of fixed width;
// LoginLogo is the product mark over the product name; LoginFooter is the footer line with the version.
#pragma once

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <string>

namespace quv::app {

class LoginCardFrame : public QWidget {
  Q_OBJECT
 public:
  static constexpr int cardWidth = 380;

  explicit LoginCardFrame(QWidget* parent = nullptr);
  // The card's own column: add the content top to bottom.
  QVBoxLayout* content() const { return content_; }
  QFrame* card() const { return card_; }

 private:
  QFrame* card_;
  QVBoxLayout* content_;
};

class LoginLogo : public QWidget {
  Q_OBJECT
 public:
  explicit LoginLogo(QWidget* parent = nullptr);
};

class LoginFooter : public QLabel {
  Q_OBJECT
 public:
  explicit LoginFooter(const std::string& version, QWidget* parent = nullptr);
};

}  // namespace quv::app
