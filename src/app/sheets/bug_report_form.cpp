/*
 * Builds the form for a new bug report and takes it from typing to sending. Each edit of the title
 * or body refreshes the counters and the warning about possible secrets; each change to the
 * attached pictures rebuilds the capture row from images_, the one list that the thumbnails, the
 * remove buttons and the draft rely on. Sending goes in two steps: check() has BugTools make a
 * draft of the fields, then a confirmation box shows its summary, and only its send button passes
 * the draft to the host. Errors, cancelling and the sending itself are left to the callbacks in
 * host_.
 */
#include "app/sheets/bug_report_form.h"

#include <QtCore/QLocale>
#include <QtGui/QPixmap>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/text_colour.h"
#include "app/sheets/bug_capture.h"
#include "app/sheets/sheet_parts.h"
#include "app/style/quv_colors.h"
#include "core/settings/feedback_kind.h"
#include "core/settings/quv_strings.h"
#include "engine/base/text.h"

namespace quv::app {
namespace {

constexpr int bodyMinHeight = 110;
constexpr int warnSymbolSize = 12;
constexpr QSize thumbSize(96, 64);
constexpr int captureRowMinHeight = 64;
constexpr QSize previewMin(640, 440);

QString t(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return QString::fromStdString(QuvStrings::t(key, values));
}

// Puts a comma between the parts and none before the first: "a" and "b" give "a, b", an empty list
// gives an empty text.
std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

// Counts what a reader sees as characters, not bytes, and leaves out white space at both ends: "
// abc " counts as 3, and an accented letter as 1 however it is encoded.
std::string trimmedCount(std::string_view text) {
  return std::to_string(text::graphemeCount(text::trim(text, text::TrimSet::whitespacesAndNewlines)));
}

}  // namespace

BugReportForm::BugReportForm(const ViewEnv& view, BugFormHost host, QWidget* parent)
    : QWidget(parent), view_(view), host_(std::move(host)) {
  setObjectName(QStringLiteral("bugReportForm"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* form = new QFormLayout;
  kind_ = new QComboBox;
  kind_->setObjectName(QStringLiteral("kindPicker"));
  for (FeedbackKind kind : feedback_kind::allCases) {
    // The item shows the translated label and carries the API's name for the kind as its data,
    // which check() reads back. fromUtf8 gets a bare pointer here, so that name must be
    // null-terminated.
    kind_->addItem(QString::fromStdString(feedback_kind::label(kind)),
                   QString::fromUtf8(feedback_kind::apiKind(kind).data()));
  }
  form->addRow(t("desktop.bug.kind"), kind_);
  product_ = new QComboBox;
  product_->setObjectName(QStringLiteral("productPicker"));
  for (const BugTools::Choice& choice : BugTools::products()) {
    // As with the kind, the label is for the eye and the value in the item data is what goes into
    // the draft.
    product_->addItem(QString::fromStdString(choice.label), QString::fromStdString(choice.value));
  }
  form->addRow(t("desktop.bug.product"), product_);
  title_ = new QLineEdit;
  title_->setObjectName(QStringLiteral("titleField"));
  title_->setPlaceholderText(t("desktop.mac.bug.titlePrompt", {{"max", std::to_string(BugTools::titleMax)}}));
  form->addRow(t("desktop.bug.titleLabel"), title_);
  column->addLayout(form);

  QLabel* help = sheet_parts::label(view_, TextStyle::caption, "bodyHelp", true);
  help->setText(t("desktop.mac.bug.bodyHelp"));
  column->addWidget(help);
  body_ = new QPlainTextEdit;
  body_->setObjectName(QStringLiteral("bodyField"));
  body_->setFont(view_.fonts.font(TextStyle::body));
  body_->setMinimumHeight(bodyMinHeight);
  column->addWidget(body_, 1);

  captureRow_ = new QHBoxLayout;
  captureRow_->setSpacing(8);
  captureRow_->setContentsMargins(0, 0, 0, 0);
  auto* captures = new QWidget;
  captures->setObjectName(QStringLiteral("captures"));
  captures->setMinimumHeight(captureRowMinHeight);
  captures->setLayout(captureRow_);
  column->addWidget(captures);

  auto* notes = new QHBoxLayout;
  // The warning is a widget of its own, not a bare layout, so that edited() can show or hide the
  // symbol and the text together.
  warningRow_ = new QWidget;
  warningRow_->setObjectName(QStringLiteral("secretWarning"));
  auto* warningLayout = new QHBoxLayout(warningRow_);
  warningLayout->setContentsMargins(0, 0, 0, 0);
  warningLayout->setSpacing(4);
  auto* symbol = new QLabel;
  symbol->setObjectName(QStringLiteral("warningSymbol"));
  // The icon source may be absent; the warning then consists of its text alone.
  if (view_.icons) {
    symbol->setPixmap(view_.icons->pixmap("exclamationmark.triangle.fill", QSize(warnSymbolSize, warnSymbolSize),
                                          view_.appearance->resolve(QuvColors::amber)));
  }
  warningLayout->addWidget(symbol);
  warning_ = sheet_parts::label(view_, TextStyle::caption, "warningText", false);
  warning_->setWordWrap(false);
  setTextColour(warning_, view_.appearance->resolve(QuvColors::amber));
  warningLayout->addWidget(warning_);
  notes->addWidget(warningRow_);
  notes->addStretch(1);
  counts_ = sheet_parts::label(view_, TextStyle::caption, "counts", true);
  counts_->setWordWrap(false);
  notes->addWidget(counts_);
  column->addLayout(notes);

  auto* buttons = new QHBoxLayout;
  cancel_ = new QPushButton(t("common.dialog.cancel"));
  cancel_->setObjectName(QStringLiteral("cancelButton"));
  // In a dialog, an auto-default button becomes the default one when it gets the focus. Switching
  // that off for Cancel leaves the Return key with Send.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, [this] { host_.cancel(); });
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  send_ = new QPushButton(t("desktop.bug.send"));
  send_->setObjectName(QStringLiteral("sendButton"));
  send_->setDefault(true);
  connect(send_, &QPushButton::clicked, this, &BugReportForm::check);
  buttons->addWidget(send_);
  column->addLayout(buttons);

  connect(title_, &QLineEdit::textChanged, this, &BugReportForm::edited);
  connect(body_, &QPlainTextEdit::textChanged, this, &BugReportForm::edited);
  sheet_parts::recolour(view_, this);
  // These two calls bring the form to its starting state: the warning hidden, the counters at zero
  // and the attach button in place. They write to the widgets made above, so they have to stay at
  // the end of the constructor.
  edited();
  imagesChanged();
}

// Title and body are searched in one pass. The line break between them keeps the end of the title
// from running into the start of the body and forming a match that is in neither.
std::vector<std::string> BugReportForm::hints(std::string_view title, std::string_view body) {
  return BugTools::secretHints(std::string(title) + "\n" + std::string(body));
}

std::string BugReportForm::counts(std::string_view title, std::string_view body) {
  return QuvStrings::t("desktop.bug.counts", {{"title", trimmedCount(title)},
                                              {"titleMax", std::to_string(BugTools::titleMax)},
                                              {"body", trimmedCount(body)},
                                              {"bodyMax", std::to_string(BugTools::bodyMax)}});
}

// Runs on every keystroke, so the warning appears while the user types and goes away once the
// suspicious text is removed. It does not block sending; the confirmation repeats it.
void BugReportForm::edited() {
  const std::string title = title_->text().toStdString();
  const std::string body = body_->toPlainText().toStdString();
  const std::vector<std::string> found = hints(title, body);
  warningRow_->setVisible(!found.empty());
  if (!found.empty()) warning_->setText(t("desktop.mac.bug.secretWarn", {{"hints", joined(found)}}));
  counts_->setText(QString::fromStdString(counts(title, body)));
}

// Blocks only the sending: the fields, the pictures and Cancel stay usable. check() looks at the
// button's state too, so a direct call is refused as well.
void BugReportForm::setBusy(bool busy) { send_->setEnabled(!busy); }

// Works from the draft rather than the widgets, so the user confirms the content that is going to
// be sent. The line about screenshots and the warning about secrets are added only when there is
// something to say.
std::string BugReportForm::confirmation(const BugDraft& draft, std::string_view appVersion) {
  const std::vector<std::string> found = hints(draft.title, draft.body);
  // The draft holds the product's value; its label is looked up for display, and a value that is
  // not in the list is shown as it is.
  std::string product = draft.product;
  for (const BugTools::Choice& choice : BugTools::products()) {
    if (choice.value == draft.product) {
      product = choice.label;
      break;
    }
  }
  std::string message = QuvStrings::t(
      "desktop.mac.bug.confirmSummary", {{"kind", feedback_kind::label(feedback_kind::fromAPIKind(draft.kind))},
                                         {"product", product},
                                         {"appVersion", std::string(appVersion)},
                                         {"title", draft.title},
                                         {"chars", std::to_string(text::graphemeCount(draft.body))}});
  if (!draft.images.empty()) {
    message += QuvStrings::t("desktop.mac.bug.confirmShots", {{"n", std::to_string(draft.images.size())}});
  }
  if (!found.empty()) message += "\n\n" + QuvStrings::t("desktop.bug.confirmWarn", {{"hints", joined(found)}});
  return message;
}

// The first half of sending: an invalid draft ends here with its error given to the host, a valid
// one opens the confirmation. open() returns at once, so the decision arrives later in the handler
// of `finished`.
void BugReportForm::check() {
  if (!send_->isEnabled()) return;
  auto draft = BugTools::draft(product_->currentData().toString().toStdString(),
                               kind_->currentData().toString().toStdString(), title_->text().toStdString(),
                               body_->toPlainText().toStdString(), images_);
  if (!draft) {
    host_.setError(draft.error().describe());
    return;
  }
  // Takes away the message of an earlier failed attempt before the confirmation appears.
  host_.setError(std::nullopt);
  confirm_ = new QMessageBox(this);
  confirm_->setObjectName(QStringLiteral("bugConfirm"));
  confirm_->setWindowModality(Qt::WindowModal);
  confirm_->setText(t("desktop.mac.bug.confirmTitle"));
  confirm_->setInformativeText(QString::fromStdString(confirmation(*draft, host_.appVersion)));
  confirm_->setTextFormat(Qt::PlainText);
  QPushButton* sendNow = confirm_->addButton(t("desktop.bug.sendNow"), QMessageBox::AcceptRole);
  sendNow->setObjectName(QStringLiteral("sendNowButton"));
  QPushButton* back = confirm_->addButton(t("desktop.bug.back"), QMessageBox::RejectRole);
  back->setObjectName(QStringLiteral("backButton"));
  confirm_->setDefaultButton(sendNow);
  // Escape and closing the box count as going back, so neither can send the report.
  confirm_->setEscapeButton(back);
  confirm_->setAttribute(Qt::WA_DeleteOnClose);
  // The handler keeps its own copy of the draft, so what is sent is what was confirmed, whatever
  // happens to the form in between. confirm_ is cleared before the host is called, as the box
  // deletes itself on closing and must not be reached through the member afterwards.
  connect(confirm_, &QMessageBox::finished, this, [this, sendNow, draft = *draft] {
    const bool go = confirm_ != nullptr && confirm_->clickedButton() == sendNow;
    confirm_ = nullptr;
    if (go) host_.send(draft);
  });
  confirm_->open();
}

// Every source of pictures ends here. An empty optional becomes an error for the user, whichever
// step of the capture failed; a usable image clears the previous error.
void BugReportForm::add(std::optional<BugImage> image) {
  if (!image) {
    host_.setError(QuvStrings::t("desktop.mac.bug.noImage"));
    return;
  }
  host_.setError(std::nullopt);
  // At the limit the picture is dropped and the list stays as it is. imagesChanged() offers no
  // attach button then, so this guards the calls that do not come from its menu.
  if (images_.size() >= BugTools::imagesMax) return;
  images_.push_back(std::move(*image));
  imagesChanged();
}

void BugReportForm::imagesChanged() {
  // takeAt hands over the layout item but not its widget, so both have to be released. The widgets
  // go through deleteLater because this often runs inside a click on one of them, such as a remove
  // button, which must survive until its signal has returned. The stretch at the end has no
  // widget.
  while (QLayoutItem* item = captureRow_->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // The old button is on its way out, and when the list is full no new one takes its place, so
  // null means that nothing more can be attached.
  attach_ = nullptr;
  for (std::size_t i = 0; i < images_.size(); ++i) {
    const BugImage& image = images_[i];
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("capture"));
    holder->setFixedSize(thumbSize);
    QPixmap picture;
    auto* thumb = new QPushButton(holder);
    thumb->setObjectName(QStringLiteral("thumbnail"));
    thumb->setFlat(true);
    thumb->setGeometry(QRect(QPoint(0, 0), thumbSize));
    thumb->setToolTip(t("desktop.mac.bug.enlargeHelp",
                        {{"size", QLocale().formattedDataSize(static_cast<qint64>(image.data.size())).toStdString()}}));
    if (picture.loadFromData(reinterpret_cast<const uchar*>(image.data.data()), static_cast<uint>(image.data.size()))) {
      // Scales the picture until it covers the whole thumbnail, then keeps the top left part. A
      // picture of 1920 by 1080 becomes about 113 by 64 and loses some 17 pixels on the right; a
      // tall one loses its bottom.
      thumb->setIcon(QIcon(picture.scaled(thumbSize, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                               .copy(QRect(QPoint(0, 0), thumbSize))));
      thumb->setIconSize(thumbSize);
    } else {
      thumb->setVisible(false);  // an image that does not decode keeps only its remove button
    }
    // The handlers hold a position, not the image. That works because add() and remove() both
    // rebuild the row after changing images_, which gives every button a fresh position.
    connect(thumb, &QPushButton::clicked, this, [this, i] { enlarge(i); });
    auto* remover = new QPushButton(holder);
    remover->setObjectName(QStringLiteral("removeCapture"));
    remover->setFlat(true);
    remover->setToolTip(t("desktop.mac.bug.removeShot"));
    if (view_.icons) {
      remover->setIcon(QIcon(view_.icons->pixmap("xmark.circle.fill", QSize(14, 14),
                                                 view_.appearance->resolve(QuvColors::secondary))));
    }
    // Made after the thumbnail, the button lies on top of it and gets the clicks in its area. At x
    // = 96 - 20 = 76 and 18 wide, it ends 2 pixels from the right edge, the same distance as from
    // the top.
    remover->setGeometry(thumbSize.width() - 20, 2, 18, 18);
    connect(remover, &QPushButton::clicked, this, [this, i] { remove(i); });
    captureRow_->addWidget(holder);
  }
  if (images_.size() < BugTools::imagesMax) {
    attach_ = new QPushButton(t("desktop.mac.bug.attachShots", {{"n", std::to_string(images_.size())},
                                                                {"max", std::to_string(BugTools::imagesMax)}}));
    attach_->setObjectName(QStringLiteral("attachMenu"));
    attach_->setAutoDefault(false);
    if (view_.icons) {
      attach_->setIcon(QIcon(view_.icons->pixmap("photo.badge.plus", QSize(14, 14), view_.appearance->resolve(QuvColors::ink))));
    }
    // The menu is a child of the button and goes with it at the next rebuild.
    auto* menu = new QMenu(attach_);
    menu->setObjectName(QStringLiteral("attachChoices"));
    menu->addAction(t("desktop.mac.bug.captureWindow"), this, [this] { add(bug_capture::window()); });
    menu->addAction(t("desktop.mac.bug.paste"), this, [this] { add(bug_capture::clipboard()); });
    menu->addAction(t("desktop.bug.fromFile"), this, [this] { pickFiles(); });
    attach_->setMenu(menu);
    captureRow_->addWidget(attach_);
  }
  captureRow_->addStretch(1);
}

// Goes through the layout instead of searching all children, since widgets dropped by
// imagesChanged() remain children of the form until the event loop deletes them. The result
// follows the order of images_, so the button at index i removes picture i.
std::vector<QPushButton*> BugReportForm::removeButtons() const {
  std::vector<QPushButton*> found;
  for (int i = 0; i < captureRow_->count(); ++i) {
    QWidget* widget = captureRow_->itemAt(i)->widget();
    if (widget == nullptr || widget->objectName() != QStringLiteral("capture")) continue;
    if (auto* button = widget->findChild<QPushButton*>(QStringLiteral("removeCapture"))) found.push_back(button);
  }
  return found;
}

void BugReportForm::remove(std::size_t position) {
  // A position past the end is ignored, as erasing there would be undefined behaviour.
  if (position >= images_.size()) return;
  images_.erase(images_.begin() + static_cast<std::ptrdiff_t>(position));
  imagesChanged();
}

// Opens the picture in a window-modal dialog and returns at once; the dialog deletes itself on
// closing, and its `finished` signal resets preview_. A position out of range or bytes that do not
// decode still open the dialog, with nothing but its close button.
void BugReportForm::enlarge(std::size_t position) {
  preview_ = new QDialog(this);
  preview_->setObjectName(QStringLiteral("capturePreview"));
  preview_->setWindowModality(Qt::WindowModal);
  preview_->setAttribute(Qt::WA_DeleteOnClose);
  preview_->setMinimumSize(previewMin);
  auto* column = new QVBoxLayout(preview_);
  column->setContentsMargins(16, 16, 16, 16);
  QPixmap picture;
  if (position < images_.size()) {
    const std::string& bytes = images_[position].data;
    if (picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()))) {
      auto* shown = new QLabel;
      shown->setObjectName(QStringLiteral("previewImage"));
      shown->setAlignment(Qt::AlignCenter);
      // The space for the picture is the minimum size less the two 16-pixel margins in width and
      // 72 in height: 608 by 368. A picture of 1920 by 1080 is shown at 608 by 342, and one
      // smaller than the space is enlarged.
      shown->setPixmap(picture.scaled(previewMin - QSize(32, 72), Qt::KeepAspectRatio, Qt::SmoothTransformation));
      shown->setProperty("imagePosition", static_cast<int>(position));
      column->addWidget(shown, 1);
    }
  }
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* close = new QPushButton(t("desktop.dialog.close"));
  close->setObjectName(QStringLiteral("closeButton"));
  connect(close, &QPushButton::clicked, preview_, &QDialog::reject);
  row->addWidget(close);
  column->addLayout(row);
  connect(preview_, &QDialog::finished, this, [this] { preview_ = nullptr; });
  preview_->open();
}

void BugReportForm::pickFiles() {
  std::vector<std::string> chosen;
  // A picker_ that is set replaces the system's file dialog; from there on both lists of paths are
  // treated alike.
  if (picker_) {
    chosen = picker_(this);
  } else {
    // TIFF and BMP may be offered because bug_capture::image converts what the preparation does
    // not recognise. Cancelling gives an empty list, and nothing changes.
    for (const QString& path : QFileDialog::getOpenFileNames(
             this, QString(), QString(), QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.tif *.tiff *.bmp)"))) {
      chosen.push_back(path.toStdString());
    }
  }
  // Sizes are unsigned, so min() keeps the difference from wrapping round: a full form leaves a
  // room of 0. Cutting the list first means that surplus files are not even read; the first ones
  // chosen are kept.
  const std::size_t room = BugTools::imagesMax - std::min(images_.size(), BugTools::imagesMax);
  if (chosen.size() > room) chosen.resize(room);
  for (const std::string& path : chosen) add(bug_capture::file(path));
}

}  // namespace quv::app
