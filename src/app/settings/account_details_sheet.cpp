/*
 * Shows the account rows above the organisation key section in a scroll area, with a close button
 * below. The constructor builds the lasting parts once; rebuild() throws away and remakes only the
 * rows, first at construction and then when the coalescer reports a change. shownRows() reads the
 * texts back from the live labels, so it gives what is on screen and not what the model holds now.
 */
#include "app/settings/account_details_sheet.h"

#include <QtCore/QTimeZone>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/account_card_texts.h"
#include "app/sheets/org_key_section.h"
#include "core/settings/account_summary.h"
#include "core/settings/quv_strings.h"

namespace quv::app {

// The zone is settled once, here, and reused by each rebuild. As on the card, the cast throws if
// the account topic is of another type.
AccountDetailsSheet::AccountDetailsSheet(AppModel& model, const ViewEnv& view, QWidget* parent, std::string timeZone)
    : QDialog(parent), model_(model), account_(dynamic_cast<AccountModels&>(*model.topics().account)), view_(view),
      timeZone_(timeZone.empty() ? QTimeZone::systemTimeZoneId().toStdString() : std::move(timeZone)) {
  setObjectName(QStringLiteral("AccountDetailsSheet"));
  // Blocks input to the window the sheet belongs to, not to the whole app.
  setWindowModality(Qt::WindowModal);
  setFixedSize(sheetWidth, sheetHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* form = new QWidget;
  form_ = new QVBoxLayout(form);
  form_->setContentsMargins(0, 0, 0, 0);
  form_->setSpacing(16);
  // The organisation key section comes last; its own view fills this slot.
  orgKeySlot_ = new QWidget;
  orgKeySlot_->setObjectName(QStringLiteral("orgKeySlot"));
  auto* slot = new QVBoxLayout(orgKeySlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  orgKeySection_ = new OrgKeySection(model_, view_, orgKeySlot_);
  slot->addWidget(orgKeySection_);
  form_->addWidget(orgKeySlot_);
  // Takes the spare height, so the sections stay at the top when they are short.
  form_->addStretch(1);
  scroll->setWidget(form);
  column->addWidget(scroll, 1);
  auto* bar = new QHBoxLayout;
  bar->addStretch(1);
  close_ = new QPushButton(QString::fromStdString(QuvStrings::t(account_card_texts::close)));
  close_->setObjectName(QStringLiteral("close"));
  // Push buttons in a Qt dialog are auto-default, so without this Return pressed in a text field
  // could close the sheet.
  close_->setAutoDefault(false);
  // Escape also ends in reject(), so both ways of closing give the same result.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  bar->addWidget(close_);
  column->addLayout(bar);
  connect(&account_.publisher, &Publisher::changed, this, [this](Field field) {
    // The model list counts because its ids go into the summary.
    if (field.is(AccountField::session) || field.is(AccountField::account) || field.is(AccountField::models)) {
      coalescer_.mark(field);
    }
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { rebuild(); });
  rebuild();
}

void AccountDetailsSheet::rebuild() {
  if (rows_ != nullptr) {
    form_->removeWidget(rows_);
    delete rows_;
    // Needed because the function may return below without making new rows; rows() and shownRows()
    // would then use a deleted widget.
    rows_ = nullptr;
  }
  const auto& account = *account_.account;
  const std::optional<QuvSession>& session = *account_.session;
  if (account == nullptr || !session) return;
  std::vector<std::string> ids;
  for (const QuvModel& m : *account_.modelList) ids.push_back(m.id);
  const AccountSummary summary(*session, account->server.name, ids, model_.env().clock->now(), timeZone_);
  rows_ = new QWidget;
  rows_->setObjectName(QStringLiteral("accountRows"));
  auto* grid = new QFormLayout(rows_);
  grid->setContentsMargins(0, 0, 0, 0);
  for (const AccountSummary::Row& row : summary.rows) {
    auto* label = new QLabel(QString::fromStdString(row.label));
    label->setTextFormat(Qt::PlainText);
    auto* value = new QLabel(QString::fromStdString(row.value));
    // The value is named after its row's label, so it can be found by that text.
    value->setObjectName(QString::fromStdString(row.label));
    // Values are shown letter for letter, even if they contain markup.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    grid->addRow(label, value);
  }
  // Index 0 puts the rows above the organisation key slot, which the constructor adds before the
  // first rebuild.
  form_->insertWidget(0, rows_);
}

std::vector<std::pair<QString, QString>> AccountDetailsSheet::shownRows() const {
  std::vector<std::pair<QString, QString>> shown;
  if (rows_ == nullptr) return shown;
  // The cast holds because rebuild() gives rows_ a QFormLayout. The loop likewise relies on each
  // row being a pair of QLabels; a row of another kind would yield a null pointer here.
  auto* grid = static_cast<QFormLayout*>(rows_->layout());
  for (int i = 0; i < grid->rowCount(); ++i) {
    auto* label = qobject_cast<QLabel*>(grid->itemAt(i, QFormLayout::LabelRole)->widget());
    auto* value = qobject_cast<QLabel*>(grid->itemAt(i, QFormLayout::FieldRole)->widget());
    shown.emplace_back(label->text(), value->text());
  }
  return shown;
}

}  // namespace quv::app
