/*
 * Lists the trusted folders as rows and withdraws trust on request. Each change runs the same
 * path: a button calls remove() or removeAll(), the store's result goes to changed(), which sets
 * or clears the error, and reload() reads the list again before redraw() builds a new body. The
 * rows hold no state of their own, so what is drawn follows folders_ and error_ alone.
 */
#include "app/settings/trusted_folders_section.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/scheme_bindings.h"
#include "app/settings/permission_page_texts.h"
#include "app/settings/rule_row.h"
#include "app/style/quv_colors.h"

namespace quv::app {

namespace texts = permission_page_texts;

TrustedFoldersSection::TrustedFoldersSection(AppModel& model, const ViewEnv& view, QWidget* parent)
    : FormSection(qtext(texts::trustedHeader), *view.appearance, parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("trustedFolders"));
  setFooter(qtext(texts::trustedFooter));
  // Draws the empty list at first; the file is not read until showEvent() runs.
  redraw();
}

// The workspace root is taken from the state at each call, so a store made after the workspace
// changed works with the new root.
FolderTrust TrustedFoldersSection::store() const {
  return FolderTrust(model_.state().workspace->root(), model_.env().home);
}

void TrustedFoldersSection::showEvent(QShowEvent* event) {
  FormSection::showEvent(event);
  reload();
}

void TrustedFoldersSection::reload() {
  folders_ = store().list();
  redraw();
}

void TrustedFoldersSection::remove(const std::string& path) { changed(store().remove(path)); }

void TrustedFoldersSection::removeAll() { changed(store().removeAll()); }

void TrustedFoldersSection::changed(std::expected<void, files::FileError> result) {
  if (result) {
    error_.reset();
  } else {
    error_ = std::string(texts::trustSaveFailed) + result.error().describe();
  }
  // Reads the list again after a failure as well, so the rows show what the store holds and not
  // what the button asked for.
  reload();
}

void TrustedFoldersSection::redraw() {
  // The old rows may hold the button whose press got here.
  if (body_) {
    // Hidden at once so that old and new rows never show together, while deleteLater() keeps the
    // pressed button and its lambda alive until control is back in the event loop.
    body_->hide();
    body_->deleteLater();
  }
  // Cleared first, as the old button goes with the old body and a new one is made only when there
  // are folders.
  clearAll_ = nullptr;
  body_ = new QWidget;
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  if (folders_.empty()) {
    auto* none = new ToneLabel(qtext(texts::noTrusted), QuvColors::secondary, *view_.appearance);
    none->setObjectName(QStringLiteral("empty"));
    column->addWidget(none);
  }
  for (const std::string& path : folders_) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("folderRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 1, 0, 1);
    auto* text = new QLabel(QString::fromStdString(path));
    text->setObjectName(QStringLiteral("folder"));
    text->setFont(view_.fonts.fixed(TextStyle::callout));
    // A label guesses its format by default; plain text keeps a folder name such as "<b>x" from
    // being read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(text, 0, Qt::AlignVCenter);
    line->addStretch(1);
    auto* button = makeRemoveButton(view_, qtext(texts::untrust));
    // The path is captured by copy, because remove() ends in a reload that replaces the strings of
    // folders_.
    connect(button, &QToolButton::clicked, this, [this, path] { remove(path); });
    line->addWidget(button, 0, Qt::AlignVCenter);
    column->addWidget(row);
  }
  if (!folders_.empty()) {
    auto* line = new QHBoxLayout;
    line->addStretch(1);
    clearAll_ = new QPushButton(qtext(texts::clearAll));
    clearAll_->setObjectName(QStringLiteral("clearAll"));
    followTextColour(clearAll_, *view_.appearance, QuvColors::danger);
    connect(clearAll_, &QPushButton::clicked, this, [this] { removeAll(); });
    line->addWidget(clearAll_);
    column->addLayout(line);
  }
  if (error_) {
    auto* error = new ToneLabel(QString::fromStdString(*error_), QuvColors::danger, *view_.appearance);
    error->setObjectName(QStringLiteral("error"));
    error->setFont(view_.fonts.font(TextStyle::caption));
    error->setWordWrap(true);
    error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(error);
  }
  rows()->addWidget(body_);
}

}  // namespace quv::app
