// The sign-in card's pieces, shared with the account-pending screen: LoginCardFrame lays out what it is given
// as one centred card of fixed width; LoginLogo is the product mark over the product name; LoginFooter is the
// footer line with the version and the privacy-policy entry; LoginReturnKey lets Return press a card's button.
#pragma once

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <optional>
#include <string>

#include "app/model/runtime/refresh_coalescer.h"
#include "app/platform/view_env.h"

namespace quv::app {

class AppModel;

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
  static constexpr int markSize = 64;
  explicit LoginLogo(QWidget* parent = nullptr);
};

// "버전 {v} · " and the privacy entry: a link to the privacy address of the first sign-in server the build
// and the organisation key give (the personal one for any but the organisation's), or "개인정보 처리방침
// 준비 중", disabled, without a usable https address. Follows the organisation key.
class LoginFooter : public QWidget {
  Q_OBJECT
 public:
  LoginFooter(AppModel& model, const ViewEnv& view, QWidget* parent = nullptr);

  QLabel* version() const { return version_; }
  // The link while there is an address; the pending text otherwise (the other one hidden).
  QPushButton* privacyLink() const { return link_; }
  QLabel* privacyPending() const { return pending_; }
  // The address the link opens; nothing while pending.
  const std::optional<std::string>& privacyAddress() const { return address_; }

  void refresh();

 private:
  AppModel& model_;
  const ViewEnv& view_;
  RefreshCoalescer coalescer_;
  QLabel* version_;
  QPushButton* link_;
  QLabel* pending_;
  std::optional<std::string> address_;
};

// Return (or Enter, without modifiers) pressed anywhere inside `owner` presses `button` while it is enabled,
// and does nothing else while it is not.
class LoginReturnKey : public QObject {
 public:
  LoginReturnKey(QWidget* owner, QPushButton* button);
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPushButton* button_;
};

}  // namespace quv::app
