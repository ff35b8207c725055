/*
 * Builds the sheet's frame once and refills the report between title and buttons on each refresh.
 * Changes from the model, and from the account models when there are such, pass through the
 * coalescer to refresh(), while a scheme change just recolours. refresh() also stores the memory
 * folder that a later click opens, so the button's state and its target come from the same
 * reading. Going on to compaction is a flag set in the model's state, not a call to another sheet.
 */
#include "app/sheets/context_sheet.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/model/account/account_models.h"
#include "app/sheets/context_sheet_texts.h"
#include "app/sheets/sheet_parts.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace texts = context_sheet_texts;

ContextSheet::ContextSheet(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QDialog(parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("contextSheet"));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(sheet_parts::text(texts::contextTitle));
  setFixedWidth(sheetWidth);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  column->setSizeConstraint(QLayout::SetMinAndMaxSize);
  column->addWidget(sheet_parts::title(view_, texts::contextSymbol, texts::contextTitle));
  // Holds the replaceable report alone, so the title above and the buttons below stay put when a
  // refresh swaps the sections.
  body_ = new QVBoxLayout;
  body_->setSpacing(14);
  column->addLayout(body_);

  auto* buttons = new QHBoxLayout;
  close_ = new QPushButton(sheet_parts::text(texts::close));
  close_->setObjectName(QStringLiteral("closeButton"));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then press
  // one of these three.
  close_->setAutoDefault(false);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close_);
  buttons->addStretch(1);
  memory_ = new QPushButton(sheet_parts::text(texts::openMemory));
  memory_->setObjectName(QStringLiteral("memoryButton"));
  memory_->setAutoDefault(false);
  connect(memory_, &QPushButton::clicked, this, &ContextSheet::openMemory);
  buttons->addWidget(memory_);
  compact_ = new QPushButton(sheet_parts::text(texts::compactMore));
  compact_->setObjectName(QStringLiteral("compactButton"));
  compact_->setAutoDefault(false);
  connect(compact_, &QPushButton::clicked, this, &ContextSheet::goCompact);
  buttons->addWidget(compact_);
  column->addLayout(buttons);

  coalescer_.watch(model_.publisher());
  // The cast yields null when the topic is absent or of another type; the sheet then follows the
  // main model alone.
  if (auto* account = dynamic_cast<AccountModels*>(model_.topics().account.get())) coalescer_.watch(account->publisher);
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { recolour(); });
  refresh();
}

void ContextSheet::refresh() {
  QVBoxLayout* stack = sheet_parts::freshReport(body_, content_);
  if (const std::optional<ContextReport> report = model_.contextReport()) {
    stack->addWidget(section(view_, "contextSection", texts::contextSection, report->context));
    stack->addWidget(section(view_, "usageSection", texts::usageSection, report->usage));
  } else {
    QLabel* none = sheet_parts::label(view_, TextStyle::body, "noSession", true);
    none->setText(sheet_parts::text(texts::noSession));
    stack->addWidget(none);
  }

  const std::optional<AppModel::MemoryInfo> memory = model_.memoryInfo();
  // Kept as a copy because openMemory() runs later, on a click; resetting it to nothing drops the
  // folder of a session shown before.
  memoryDir_ = memory ? std::optional(memory->dir) : std::nullopt;
  memory_->setVisible(memory.has_value());
  // A folder with 0 digests leaves the button visible but disabled; without a folder it is hidden
  // as well.
  memory_->setEnabled(memory && memory->digests > 0);
  memory_->setToolTip(memory ? QString::fromStdString(memory->dir.string()) : QString());
  compact_->setEnabled(model_.canCompact());
  // Comes after the sections are added, so that the new widgets are already under this sheet when
  // it is coloured.
  recolour();
}

QWidget* ContextSheet::section(const ViewEnv& view, const char* name, std::string_view title,
                               const std::vector<ContextReport::Row>& rows) {
  // Filled in by sheet_parts::section through the argument; it must be set on return, since the
  // next step uses it unchecked.
  QVBoxLayout* stack = nullptr;
  QWidget* box = sheet_parts::section(view, name, title, stack);
  stack->addLayout(sheet_parts::rowGrid(view, rows));
  return box;
}

void ContextSheet::recolour() { sheet_parts::recolour(view_, this); }

void ContextSheet::openMemory() {
  if (memoryDir_ && model_.env().opener) model_.env().opener->openFolder(*memoryDir_);
}

void ContextSheet::goCompact() {
  // Closes this window-modal sheet before raising the flag, so that it no longer blocks the window
  // when the compact sheet is asked for.
  reject();
  model_.state().showCompact = true;
}

}  // namespace quv::app
