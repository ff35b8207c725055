/*
 * Draws the organisation key state as a grid of label and value rows above an import and a remove
 * button. Model changes are gathered by the coalescer and end in refresh(), which throws the rows
 * away and builds them again from the state. The buttons write nothing into the grid themselves:
 * they go through the importer or the account topic, and the rows follow when the model reports a
 * changed key. The enabled state of the button row doubles as the lock that pick() and askRemove()
 * check.
 */
#include "app/sheets/org_key_section.h"

#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/text_colour.h"
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/sheets/sheet_parts.h"
#include "app/style/quv_colors.h"
#include "core/settings/org_key_support.h"

namespace quv::app {
namespace {

using sheet_parts::text;

constexpr std::string_view header = "조직 키 파일";
constexpr std::string_view importTitle = "가져오기…";
// Used twice: on the section's own button and on the confirming button of the question.
constexpr std::string_view removeTitle = "지우기";
constexpr std::string_view footer =
    "관리자가 서명해 준 키 파일(quv-org-key/1)만 받습니다. 바꾸거나 지워서 로그인 서버가 달라지면 이전 조직 로그인은 "
    "지워집니다.";
constexpr std::string_view removeQuestion = "조직 키 파일을 지울까요?";
constexpr std::string_view removeMessage =
    "빌드 기본 조직 로그인으로 돌아갑니다. 지금 조직 계정으로 로그인했으면 로그아웃합니다.";

}  // namespace

// The cast gives null when the account topic is not an AccountModels. The section still draws its
// rows then, but the importer returns at once and askRemove() does not open its question.
OrgKeySection::OrgKeySection(AppModel& model, const ViewEnv& view, QWidget* parent, org_key::EmptyTrust emptyTrust)
    : QWidget(parent), model_(model), account_(dynamic_cast<AccountModels*>(model.topics().account.get())),
      view_(view), emptyTrust_(emptyTrust) {
  setObjectName(QStringLiteral("OrgKeySection"));
  importer_ = new OrgKeyImport(account_, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  QLabel* title = sheet_parts::label(view_, TextStyle::headline, "header", false);
  title->setText(text(header));
  column->addWidget(title);
  auto* rows = new QWidget;
  rows->setObjectName(QStringLiteral("orgKeyRows"));
  grid_ = new QGridLayout(rows);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(4);
  // The value column takes the spare width, which gives long values room before they wrap.
  grid_->setColumnStretch(1, 1);
  column->addWidget(rows);
  buttons_ = new QWidget;
  buttons_->setObjectName(QStringLiteral("orgKeyButtons"));
  auto* row = new QHBoxLayout(buttons_);
  row->setContentsMargins(0, 0, 0, 0);
  import_ = new QPushButton(text(importTitle));
  import_->setObjectName(QStringLiteral("importOrgKey"));
  import_->setAutoDefault(false);
  remove_ = new QPushButton(text(removeTitle));
  remove_->setObjectName(QStringLiteral("removeOrgKey"));
  remove_->setProperty("destructive", true);
  remove_->setAutoDefault(false);
  row->addWidget(import_);
  row->addWidget(remove_);
  row->addStretch(1);
  column->addWidget(buttons_);
  QLabel* note = sheet_parts::label(view_, TextStyle::caption, "footer", true);
  note->setText(text(footer));
  column->addWidget(note);

  connect(import_, &QPushButton::clicked, this, &OrgKeySection::pick);
  connect(remove_, &QPushButton::clicked, this, &OrgKeySection::askRemove);
  // The key decides the rows and the remove button, the runs decide whether the buttons are
  // enabled; other fields would cause needless rebuilding.
  connect(&model_.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(ModelField::orgKey) || field.is(SessionsField::runs)) coalescer_.mark(field);
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  // The row colours are resolved when the labels are made, so a new colour scheme needs the rows
  // built again.
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { refresh(); });
  refresh();
}

QFileDialog* OrgKeySection::makePicker(QWidget* parent, bool native) {
  return OrgKeyImport::makePicker(parent, native);
}

// Reads the texts back from the labels instead of the model, so the answer is what the user sees.
// The casts rely on refresh() putting nothing but QLabels into the two columns.
std::vector<std::pair<QString, QString>> OrgKeySection::shownRows() const {
  std::vector<std::pair<QString, QString>> out;
  for (int row = 0; row < grid_->rowCount(); ++row) {
    QLayoutItem* label = grid_->itemAtPosition(row, 0);
    QLayoutItem* value = grid_->itemAtPosition(row, 1);
    // A QGridLayout does not lower its row count when items are taken out. After four rows shrink
    // to two, rowCount() still gives four and the last two positions are null.
    if (label == nullptr || value == nullptr) continue;
    out.emplace_back(static_cast<QLabel*>(label->widget())->text(), static_cast<QLabel*>(value->widget())->text());
  }
  return out;
}

std::vector<QLabel*> OrgKeySection::values() const {
  std::vector<QLabel*> out;
  for (int row = 0; row < grid_->rowCount(); ++row) {
    if (QLayoutItem* value = grid_->itemAtPosition(row, 1)) out.push_back(static_cast<QLabel*>(value->widget()));
  }
  return out;
}

// Rebuilds all rows from the model's state. The old labels are deleted at once, so pointers
// obtained earlier from values() must not be used after this call.
void OrgKeySection::refresh() {
  const OrgKeyState& state = model_.orgKey();
  const bool broken = std::holds_alternative<OrgKeyState::Broken>(state.value);
  // takeAt(0) moves the remaining items down, so index 0 is right until the grid is empty. It also
  // hands over the layout item, and the widget is not deleted with it, hence the two deletes.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
  const QColor valueColour = view_.appearance->resolve(broken ? QuvColors::danger : QuvColors::ink);
  const QFont font = view_.fonts.font(TextStyle::body);
  int index = 0;
  for (const AccountSummary::Row& row : org_key_text::rows(state, emptyTrust_)) {
    auto* label = new QLabel(QString::fromStdString(row.label));
    label->setObjectName(QStringLiteral("rowLabel"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColour(label, secondary);
    auto* value = new QLabel(QString::fromStdString(row.value));
    value->setObjectName(QStringLiteral("rowValue"));
    // The values can come from an imported file, so they are shown literally and not read as
    // markup.
    value->setTextFormat(Qt::PlainText);
    value->setFont(font);
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setTextColour(value, valueColour);
    grid_->addWidget(label, index, 0, Qt::AlignLeft | Qt::AlignTop);
    grid_->addWidget(value, index, 1);
    ++index;
  }
  // A broken file counts as present here, so the user can still remove it.
  remove_->setVisible(!std::holds_alternative<OrgKeyState::None>(state.value));
  // Disabling the container turns off both buttons together; one running session is enough.
  buttons_->setEnabled(model_.state().runs->empty());
  sheet_parts::recolour(view_, this);
}

void OrgKeySection::pick() {
  // This method is public and can be called without a click, so the lock is checked here as well.
  if (!buttons_->isEnabled()) return;
  importer_->run(window());
}

void OrgKeySection::askRemove() {
  // confirm_ becomes null by itself once the box is deleted after closing, so a second question
  // cannot open over the first, yet a later one can.
  if (account_ == nullptr || !buttons_->isEnabled() || confirm_) return;
  confirm_ = OrgKeyImport::box(window(), removeQuestion, text(removeMessage), "orgKeyRemove");
  QPushButton* remove = confirm_->addButton(text(removeTitle), QMessageBox::DestructiveRole);
  remove->setObjectName(QStringLiteral("confirmRemove"));
  QAbstractButton* cancel = confirm_->addButton(QMessageBox::Cancel);
  // Cancel answers both Enter and Escape, so removing takes a deliberate choice of the other
  // button.
  confirm_->setDefaultButton(static_cast<QPushButton*>(cancel));
  confirm_->setEscapeButton(cancel);
  connect(remove, &QPushButton::clicked, this, [this] {
    if (account_ != nullptr) account_->removeOrgKey();
  });
  // open() returns immediately; the removal happens later in the click handler above.
  confirm_->open();
}

}  // namespace quv::app
