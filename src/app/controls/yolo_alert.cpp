/*
 * Builds the consent dialog and returns the user's answer. ask() blocks in exec(), which runs its
 * own event loop until the dialog closes; a clicked button reaches choose(), which records the
 * answer and closes it. The answer is then read from the dialog itself, not from exec()'s result.
 */
#include "app/controls/yolo_alert.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace quv::app {
namespace {

QString text(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

}  // namespace

YoloAlert::YoloAlert(QWidget* parent) : QDialog(parent) {
  namespace texts = yolo_alert_texts;
  setObjectName(QStringLiteral("yoloAlert"));
  setWindowModality(Qt::ApplicationModal);
  setWindowTitle(text(texts::message));

  auto* row = new QHBoxLayout(this);
  auto* icon = new QLabel;
  icon->setObjectName(QStringLiteral("yoloAlert.icon"));
  // The size and the picture both come from the style, so the icon looks like the one in the
  // platform's message boxes.
  const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(side, side));
  row->addWidget(icon, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  auto* message = new QLabel(text(texts::message));
  message->setObjectName(QStringLiteral("yoloAlert.message"));
  QFont bold = message->font();
  bold.setBold(true);
  message->setFont(bold);
  auto* informative = new QLabel(text(texts::informative));
  informative->setObjectName(QStringLiteral("yoloAlert.informative"));
  informative->setWordWrap(true);
  column->addWidget(message);
  column->addWidget(informative);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new QPushButton(text(texts::cancel));
  once_ = new QPushButton(text(texts::once));
  always_ = new QPushButton(text(texts::always));
  for (auto* button : {cancel_, once_, always_}) {
    // Inside a dialog a push button answers Return by default; none of these may.
    button->setAutoDefault(false);
    button->setDefault(false);
    buttons->addWidget(button);
  }
  column->addLayout(buttons);
  // The labels and buttons were made without a parent. Joining the dialog's own layout makes them
  // its children, so they are deleted with it.
  row->addLayout(column, 1);

  connect(cancel_, &QPushButton::clicked, this, [this] { choose(Answer::cancel); });
  connect(once_, &QPushButton::clicked, this, [this] { choose(Answer::once); });
  connect(always_, &QPushButton::clicked, this, [this] { choose(Answer::always); });
}

YoloAlert::Answer YoloAlert::ask(QWidget* parent) {
  // Lives on the stack for one question, so its answer has to be copied out before the return.
  YoloAlert alert(parent);
  alert.exec();
  return alert.answer();
}

QPushButton* YoloAlert::button(Answer answer) const {
  switch (answer) {
    case Answer::cancel: return cancel_;
    case Answer::once: return once_;
    case Answer::always: return always_;
  }
  // Reached only for a value outside the enumeration.
  return cancel_;
}

void YoloAlert::choose(Answer answer) {
  // Once and always both end in accept(), so only this field tells them apart. Escape closes the
  // dialog without coming through here and leaves the field as it was.
  answer_ = answer;
  if (answer == Answer::cancel) {
    reject();
  } else {
    accept();
  }
}

}  // namespace quv::app
