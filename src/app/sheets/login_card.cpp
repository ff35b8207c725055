#include "app/sheets/login_card.h"

#include "app/style/quv_mark.h"

namespace quv::app {

LoginCardFrame::LoginCardFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("loginCardFrame"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addStretch(1);
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("loginCard"));
  card_->setFrameShape(QFrame::StyledPanel);
  card_->setFixedWidth(cardWidth);
  content_ = new QVBoxLayout(card_);
  content_->setContentsMargins(28, 28, 28, 20);
  content_->setSpacing(14);
  outer->addWidget(card_, 0, Qt::AlignHCenter);
  outer->addStretch(1);
}

LoginLogo::LoginLogo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("loginLogo"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(new QuvMark(56, this), 0, Qt::AlignHCenter);
  auto* name = new QLabel(QStringLiteral("quv"), this);
  name->setObjectName(QStringLiteral("loginProductName"));
  QFont font = name->font();
  font.setPointSizeF(font.pointSizeF() * 1.6);
  font.setBold(true);
  name->setFont(font);
  layout->addWidget(name, 0, Qt::AlignHCenter);
}

LoginFooter::LoginFooter(const std::string& version, QWidget* parent)
    : QLabel(QStringLiteral("quv ") + QString::fromStdString(version), parent) {
  setObjectName(QStringLiteral("loginFooter"));
  setAlignment(Qt::AlignCenter);
  setEnabled(false);
}

}  // namespace quv::app
