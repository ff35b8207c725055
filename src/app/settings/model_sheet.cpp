/*
 * Supplies the building blocks from which derived dialogs put themselves together. The add
 * functions append to one column, so a derived constructor decides the layout by the order in
 * which it calls them. Message state is held both as text and in a label, and setMessage() keeps
 * the two in step; addMessageLine() has to run before it.
 */
#include "app/settings/model_sheet.h"

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/model_sheet_texts.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace texts = model_sheet_texts;

// The column becomes the dialog's own layout, so widgets added to it are owned by the dialog.
ModelSheet::ModelSheet(int width, const ViewEnv& view, QWidget* parent) : QDialog(parent), view_(view) {
  setWindowModality(Qt::WindowModal);
  setFixedWidth(width);
  column_ = new QVBoxLayout(this);
  column_->setSpacing(12);
  column_->setContentsMargins(20, 20, 20, 20);
}

// The mask has the same length for any secret, so it does not reveal how long the secret was.
std::string ModelSheet::masked(std::string text, std::string_view secret) {
  if (secret.empty()) return text;
  static constexpr std::string_view mask = "••••";
  // The search goes on behind the inserted mask, counted in bytes. Starting again at the same
  // place would loop forever for a secret such as "•", which occurs in the mask itself.
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + mask.size())) {
    text.replace(at, secret.size(), mask);
  }
  return text;
}

// A cast to a reference throws std::bad_cast if the account topic has another type, so callers
// have no null to check.
AccountModels& ModelSheet::accountOf(AppModel& model) {
  return dynamic_cast<AccountModels&>(*model.topics().account);
}

QLabel* ModelSheet::addHeadline(const QString& text, bool fixedPitch) {
  auto* label = new QLabel(text);
  label->setObjectName(QStringLiteral("headline"));
  label->setFont(fixedPitch ? view_.fonts.fixed(TextStyle::headline) : view_.fonts.font(TextStyle::headline));
  label->setWordWrap(true);
  column_->addWidget(label);
  return label;
}

ToneLabel* ModelSheet::addCaption(const QString& text) {
  auto* label = new ToneLabel(text, QuvColors::secondary, *view_.appearance);
  label->setFont(view_.fonts.font(TextStyle::caption));
  label->setWordWrap(true);
  column_->addWidget(label);
  return label;
}

// messageLabel_ is null until this has run. The label starts hidden and then takes no room in the
// column.
void ModelSheet::addMessageLine() {
  messageLabel_ = new ToneLabel({}, QuvColors::danger, *view_.appearance);
  messageLabel_->setObjectName(QStringLiteral("message"));
  messageLabel_->setFont(view_.fonts.font(TextStyle::caption));
  messageLabel_->setWordWrap(true);
  messageLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  messageLabel_->hide();
  column_->addWidget(messageLabel_);
}

QHBoxLayout* ModelSheet::addFoot() {
  auto* foot = new QHBoxLayout;
  foot->setSpacing(8);
  column_->addLayout(foot);
  return foot;
}

void ModelSheet::addCancel(QHBoxLayout* foot) {
  cancel_ = footButton(foot, texts::cancel);
  cancel_->setObjectName(QStringLiteral("cancel"));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// The returned button is not connected to anything; the derived sheet attaches its own save
// action.
QPushButton* ModelSheet::addSaveFoot() {
  QHBoxLayout* foot = addFoot();
  foot->addStretch(1);
  addCancel(foot);
  QPushButton* save = footButton(foot, texts::save, true);
  save->setObjectName(QStringLiteral("save"));
  return save;
}

QPushButton* ModelSheet::footButton(QHBoxLayout* foot, std::string_view text, bool isDefault) {
  auto* button = new QPushButton(qtext(text));
  // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would then
  // take Return away from the default button.
  button->setAutoDefault(false);
  button->setDefault(isDefault);
  foot->addWidget(button);
  return button;
}

// Passing nothing clears the text and hides the line. A present but empty string still counts as a
// message, so callers must use an empty optional for success.
void ModelSheet::setMessage(std::optional<std::string> text) {
  message_ = std::move(text);
  messageLabel_->setText(message_ ? QString::fromStdString(*message_) : QString());
  messageLabel_->setVisible(message_.has_value());
  adjustSize();  // the width stays fixed; the height follows the message
}

}  // namespace quv::app
