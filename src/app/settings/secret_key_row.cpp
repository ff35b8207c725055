/*
 * Builds a row for one secret key and keeps its buttons in step with the field's text and the
 * state last given to showSource(). Typing runs typed(), and so does showSource(), so the rule for
 * the save button stands in one place. Clicks go to the callbacks in `actions_`; the row shows a
 * stored or removed key only once showSource() is called again.
 */
#include "app/settings/secret_key_row.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/settings/settings_form.h"
#include "app/settings/web_search_page_texts.h"
#include "engine/base/text.h"

namespace quv::app {

namespace texts = web_search_page_texts;

SecretKeyRow::SecretKeyRow(const QString& title, const QString& fieldTitle, const ViewEnv& view, Actions actions,
                           QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 2, 0, 2);
  column->setSpacing(4);
  auto* named = new QHBoxLayout;
  auto* titleLabel = new QLabel(title);
  titleLabel->setObjectName(QStringLiteral("title"));
  named->addWidget(titleLabel);
  named->addStretch(1);
  source_ = new ToneLabel({}, QuvColors::secondary, *view.appearance);
  source_->setObjectName(QStringLiteral("source"));
  named->addWidget(source_);
  column->addLayout(named);

  auto* line = new QHBoxLayout;
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("keyField"));
  // Masked; a password field also refuses to copy or cut its text.
  field_->setEchoMode(QLineEdit::Password);
  field_->setPlaceholderText(fieldTitle);
  field_->setAccessibleName(fieldTitle);
  line->addWidget(field_, 1, Qt::AlignVCenter);
  save_ = new QPushButton(qtext(texts::saveKey));
  save_->setObjectName(QStringLiteral("saveKey"));
  // In a dialog, Enter could otherwise press an auto-default button.
  save_->setAutoDefault(false);
  // `ready_` starts false, so text typed before the first ready showSource() does not enable
  // saving.
  save_->setEnabled(false);
  line->addWidget(save_, 0, Qt::AlignVCenter);
  forget_ = new QPushButton(qtext(texts::forgetKey));
  forget_->setObjectName(QStringLiteral("forgetKey"));
  forget_->setAutoDefault(false);
  forget_->hide();
  line->addWidget(forget_, 0, Qt::AlignVCenter);
  column->addLayout(line);

  connect(field_, &QLineEdit::textChanged, this, &SecretKeyRow::typed);
  connect(save_, &QPushButton::clicked, this, [this] {
    // A failed save leaves the typed text for another try. Clearing it after a success fires
    // textChanged, and typed() then disables the button again.
    if (actions_.save && actions_.save(field_->text().toStdString())) field_->clear();
  });
  connect(forget_, &QPushButton::clicked, this, [this] {
    if (actions_.forget) actions_.forget();
  });
}

void SecretKeyRow::typed() { save_->setEnabled(ready_ && !text::isBlank(field_->text().toStdString())); }

void SecretKeyRow::showSource(const std::string& source, bool stored, bool ready) {
  // Set before typed() below, which reads it: text typed while the row was not ready enables
  // saving here.
  ready_ = ready;
  source_->setText(QString::fromStdString(source));
  forget_->setVisible(stored);
  forget_->setEnabled(ready);
  typed();
}

}  // namespace quv::app
