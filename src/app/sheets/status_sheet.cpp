/*
 * Keeps three lists of rows and draws the whole report from them each time. load() fills the
 * checks and memory rows straight away and draws, then starts readStatus(), a coroutine that draws
 * a second time once the session's events have arrived. Copying uses the same lists, not the
 * widgets. The scroll area and the buttons are made once in the constructor; redraw() replaces the
 * report inside the scroll area and brings the memory and copy buttons up to date.
 */
#include "app/sheets/status_sheet.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <filesystem>

#include "app/sheets/sheet_parts.h"
#include "app/sheets/status_sheet_texts.h"
#include "app/style/quv_colors.h"

namespace quv::app {
namespace {

namespace texts = status_sheet_texts;
constexpr int checkSymbolSize = 14;

QPushButton* button(std::string_view text, const char* name) {
  auto* made = new QPushButton(sheet_parts::text(text));
  made->setObjectName(QString::fromLatin1(name));
  // Keeps Return from pressing one of these buttons, which in a dialog would otherwise be
  // auto-default.
  made->setAutoDefault(false);
  return made;
}

}  // namespace

StatusSheet::StatusSheet(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QDialog(parent), model_(model), view_(view) {
  QVBoxLayout* column = sheet_parts::sheetColumn(this, view_, "statusSheet", sheetWidth, texts::symbol, texts::title);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("statusScroll"));
  // The inner widget follows the viewport's width, so long values wrap; with the horizontal bar
  // off, anything wider would be out of reach.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setMaximumHeight(scrollMaxHeight);
  auto* inner = new QWidget;
  sections_ = new QVBoxLayout(inner);
  sections_->setContentsMargins(0, 0, 0, 0);
  sections_->setSpacing(0);
  // Stays the last item: redraw() inserts the report at position 0, before it, and spare height
  // collects below the report.
  sections_->addStretch(1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  close_ = button(texts::close, "closeButton");
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(close_);
  buttons->addStretch(1);
  memoryFolder_ = button(texts::openMemory, "memoryButton");
  connect(memoryFolder_, &QPushButton::clicked, this, &StatusSheet::openMemory);
  buttons->addWidget(memoryFolder_);
  refresh_ = button(texts::refresh, "refreshButton");
  connect(refresh_, &QPushButton::clicked, this, &StatusSheet::load);
  buttons->addWidget(refresh_);
  copy_ = button(texts::copy, "copyButton");
  connect(copy_, &QPushButton::clicked, this, &StatusSheet::copy);
  buttons->addWidget(copy_);
  column->addLayout(buttons);

  // Check symbols and dimmed labels are coloured while drawing, so a new scheme needs a new
  // drawing.
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { redraw(); });
  resize(sheetWidth, 640);
  // Comes last because load() draws at once, and drawing uses the section column and the buttons
  // made above.
  load();
}

// The status rows are not cleared: on a refresh the earlier ones stay on show until the new ones
// arrive, and on the first load the placeholder stands in for them.
void StatusSheet::load() {
  doctor_ = model_.doctorChecks();
  memory_ = model_.memoryRows();
  copied_ = false;
  redraw();
  // The returned task is dropped on purpose: a QCoro task starts running when called and goes on
  // after its task object is gone.
  readStatus();
}

QCoro::Task<> StatusSheet::readStatus() {
  // Must be taken before the wait. The sheet can be destroyed while the events are read, and the
  // pointer then turns null, so the coroutine stops before it touches a member.
  QPointer self(this);
  std::vector<SessionEvent> events = co_await model_.statusEvents();
  if (!self) co_return;
  status_ = model_.statusRows(events);
  redraw();
}

void StatusSheet::copy() {
  // Copies what the lists hold now; if the first status reading is still going on, the status part
  // has no rows yet.
  QGuiApplication::clipboard()->setText(QString::fromStdString(StatusReport::text(status_, doctor_, memory_)));
  // Keeps the button's changed text through later redraws, until load() resets it.
  copied_ = true;
  redraw();
}

void StatusSheet::redraw() {
  QVBoxLayout* stack = sheet_parts::freshReport(sections_, content_, 0);
  stack->addWidget(section("statusSection", texts::statusSection, rowsOrPlaceholder(status_, texts::noStatus)));
  stack->addWidget(section("doctorSection", texts::doctorSection, checks()));
  stack->addWidget(section("memorySection", texts::memorySection, rowsOrPlaceholder(memory_, texts::noMemory)));
  // Has to follow the three sections, because only labels already under the report are found.
  sheet_parts::recolour(view_, content_);

  // Whether the memory folder's button shows, and whether its folder exists, is worked out each time.
  const std::optional<AppModel::MemoryInfo> memory = model_.memoryInfo();
  // With an error code exists() does not throw; a folder that cannot be examined counts as missing
  // and the button is disabled. Without memory information the button is hidden.
  std::error_code error;
  memoryFolder_->setVisible(memory.has_value());
  memoryFolder_->setEnabled(memory && std::filesystem::exists(memory->dir, error));
  memoryFolder_->setToolTip(memory ? QString::fromStdString(memory->dir.string()) : QString());
  copy_->setText(sheet_parts::text(copied_ ? texts::copied : texts::copy));
}

QWidget* StatusSheet::section(const char* name, std::string_view title, QWidget* content) {
  QVBoxLayout* stack = nullptr;
  QWidget* box = sheet_parts::section(view_, name, title, stack);
  stack->addWidget(content);
  return box;
}

QWidget* StatusSheet::rowsOrPlaceholder(const std::vector<StatusReport::Row>& rows, std::string_view placeholder) {
  auto* box = new QWidget;
  auto* stack = new QVBoxLayout(box);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(4);
  // With no rows the placeholder is shown, and the grid added after it has no cells.
  if (rows.empty()) {
    QLabel* none = sheet_parts::label(view_, TextStyle::callout, "placeholder", true);
    none->setText(sheet_parts::text(placeholder));
    stack->addWidget(none);
  }
  stack->addLayout(sheet_parts::rowGrid(view_, rows));
  return box;
}

// One grid row per check, symbol beside text; the symbol and its colour both follow `ok`. The row
// after the last takes the spare height: four checks fill rows 0 to 3 and row 4 stretches.
QWidget* StatusSheet::checks() {
  auto* box = new QWidget;
  auto* grid = new QGridLayout(box);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);
  grid->setColumnStretch(1, 1);
  for (std::size_t i = 0; i < doctor_.size(); ++i) {
    const StatusReport::Check& check = doctor_[i];
    const int row = static_cast<int>(i);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("checkSymbol"));
    const std::string_view symbol = check.ok ? texts::passedSymbol : texts::failedSymbol;
    icon->setProperty("symbol", sheet_parts::text(symbol));
    if (view_.icons) {
      icon->setPixmap(view_.icons->pixmap(symbol, QSize(checkSymbolSize, checkSymbolSize),
                                          view_.appearance->resolve(check.ok ? QuvColors::green : QuvColors::red)));
    }
    grid->addWidget(icon, row, 0, Qt::AlignTop);
    QLabel* text = sheet_parts::label(view_, TextStyle::callout, "checkText", false);
    text->setText(QString::fromStdString(check.text));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    grid->addWidget(text, row, 1, Qt::AlignTop);
  }
  grid->setRowStretch(static_cast<int>(doctor_.size()), 1);
  return box;
}

void StatusSheet::openMemory() {
  // Asked again at the click, so the folder is the one the model gives now and not the one of the
  // last drawing.
  const std::optional<AppModel::MemoryInfo> memory = model_.memoryInfo();
  if (memory && model_.env().opener) model_.env().opener->openFolder(memory->dir);
}

}  // namespace quv::app
