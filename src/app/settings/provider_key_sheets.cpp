/*
 * Both sheets keep their own copy of the group, pass the trimmed input to the account models and
 * read the result alike: an empty optional closes the sheet, a text is shown and keeps it open.
 * The key sheet waits for its result in a coroutine, with a busy state around the wait, while the
 * variable sheet has its result as soon as the call returns.
 */
#include "app/settings/provider_key_sheets.h"

#include <QtCore/QPointer>
#include <QtWidgets/QFormLayout>

#include "app/model/account/account_models.h"
#include "app/settings/model_sheet_texts.h"
#include "engine/base/text.h"

namespace quv::app {

namespace texts = model_sheet_texts;

ProviderKeySheet::ProviderKeySheet(AppModel& model, ProviderGroup group, const ViewEnv& view, QWidget* parent)
    : ModelSheet(440, view, parent), account_(accountOf(model)), group_(std::move(group)) {
  setObjectName(QStringLiteral("providerKeySheet"));
  addHeadline(QString::fromStdString(group_.baseURL) + qtext(texts::keyTitle));
  key_ = new QLineEdit;
  key_->setObjectName(QStringLiteral("key"));
  key_->setEchoMode(QLineEdit::Password);
  key_->setPlaceholderText(qtext(texts::apiKey));
  column()->addWidget(key_);
  note_ = addCaption(qtext(texts::keyNoteStart) + QString::number(group_.rows.size()) + qtext(texts::keyNoteEnd));
  note_->setObjectName(QStringLiteral("note"));
  addMessageLine();

  QHBoxLayout* foot = addFoot();
  forget_ = footButton(foot, texts::forgetKey);
  forget_->setObjectName(QStringLiteral("forget"));
  // Looked up once while building; forget() closes the sheet, so the button needs no later update.
  forget_->setVisible(account_.providerKeys().stored(group_.baseURL).has_value());
  connect(forget_, &QPushButton::clicked, this, &ProviderKeySheet::forget);
  foot->addStretch(1);
  progress_ = new QProgressBar;
  // A range of 0 to 0 makes Qt show a busy indicator without a percentage.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedSize(16, 16);
  progress_->hide();
  foot->addWidget(progress_);
  addCancel(foot);
  save_ = footButton(foot, texts::checkAndSave, true);
  save_->setObjectName(QStringLiteral("save"));
  connect(save_, &QPushButton::clicked, this, &ProviderKeySheet::save);
}

void ProviderKeySheet::save() {
  // Disabling the button only stops clicks. save() is public, and a second call during the wait
  // would start a second check.
  if (busy_) return;
  const std::string key(text::trim(key_->text().toStdString(), text::TrimSet::whitespacesAndNewlines));
  if (key.empty()) {
    setMessage(std::string(texts::emptyKey));
    return;
  }
  // Must come before saveKey(): the coroutine runs within this call up to its first suspension,
  // and if it never has to wait it ends with setBusy(false), which a later setBusy(true) would
  // undo.
  setBusy(true);
  saveKey(key);
}

void ProviderKeySheet::forget() {
  account_.forgetKey(group_);
  accept();
}

QCoro::Task<> ProviderKeySheet::saveKey(std::string key) {
  // The sheet can be destroyed during the wait, and its members with it; the pointer is then null
  // and the coroutine ends without touching them. The key is a by-value parameter, so it lives in
  // the coroutine's frame and still exists after the wait.
  QPointer self(this);
  std::optional<std::string> failed = co_await account_.setKey(key, group_);
  if (!self) co_return;
  // A failure passes through masked() with the key before it is shown. Success sets an empty
  // message, which the test before accept() reads.
  setMessage(failed ? std::optional(masked(std::move(*failed), key)) : std::nullopt);
  setBusy(false);
  if (!message()) accept();
}

void ProviderKeySheet::setBusy(bool busy) {
  busy_ = busy;
  progress_->setVisible(busy);
  save_->setEnabled(!busy);
}

KeyVariableSheet::KeyVariableSheet(AppModel& model, ProviderGroup group, const ViewEnv& view, QWidget* parent)
    : ModelSheet(440, view, parent), account_(accountOf(model)), group_(std::move(group)) {
  setObjectName(QStringLiteral("keyVariableSheet"));
  addHeadline(QString::fromStdString(group_.baseURL) + qtext(texts::variableTitle));
  // The first row speaks for the whole group, and front() requires that the group has at least
  // one.
  const UserModelRow& first = group_.rows.front();
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("name"));
  name_->setPlaceholderText(QString::fromStdString(first.keyVariable().value_or(std::string(texts::variablePrompt))));
  // Only a variable set explicitly is filled in as text; otherwise the field stays empty and the
  // placeholder shows.
  name_->setText(QString::fromStdString(first.envKey.value_or(std::string())));
  auto* form = new QFormLayout;
  form->addRow(qtext(texts::variableName), name_);
  column()->addLayout(form);
  addCaption(qtext(texts::variableNote))->setObjectName(QStringLiteral("note"));
  addMessageLine();

  save_ = addSaveFoot();
  connect(save_, &QPushButton::clicked, this, &KeyVariableSheet::save);
}

void KeyVariableSheet::save() {
  const std::string trimmed(text::trim(name_->text().toStdString(), text::TrimSet::spacesAndTabs));
  // Blank input becomes an empty optional, not an empty name: " MY_KEY " gives "MY_KEY", two
  // spaces give nothing.
  const std::optional<std::string> name = trimmed.empty() ? std::nullopt : std::optional(trimmed);
  setMessage(account_.setKeyVariable(name, group_));
  if (!message()) accept();
}

}  // namespace quv::app
