/*
 * Builds the about window top to bottom in its constructor: mark, name, version, optional detail
 * line, folding licences, then the privacy row and an OK button. What it shows comes in as a plain
 * Content value, gathered from the model by a separate static step, so the dialog itself never
 * touches the model. Optional parts decide which widgets exist, and the accessors of the absent
 * ones return null.
 */
#include "app/shell/about_box.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <utility>

#include "app/model/app_model.h"
#include "app/platform/view_env.h"
#include "app/controls/scheme_bindings.h"
#include "app/settings/settings_common_tail.h"
#include "app/settings/settings_frame_texts.h"
#include "app/shell/shell_texts.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"
#include "core/settings/quv_strings.h"

namespace quv::app {

namespace {

namespace texts = settings_frame_texts;

// Passes the length along because a string_view need not end in a null byte.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString t(std::string_view key) { return QString::fromStdString(QuvStrings::t(key)); }

constexpr int kWidth = 360;

}  // namespace

// Takes a snapshot: a box that is already open keeps the lines and the address it was built with.
AboutBox::Content AboutBox::content(AppModel& model) {
  return Content{StatusReport::bundleLines(model.env().info), SettingsCommonTail::privacyAddress(model)};
}

AboutBox::AboutBox(Content content, const ViewEnv& view, std::function<void(const std::string&)> open,
                   QWidget* parent, const QString& notices)
    : QDialog(parent) {
  setObjectName(QStringLiteral("aboutBox"));
  setWindowTitle(q(shell_texts::about));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(8);

  column->addWidget(new QuvMark(40, this), 0, Qt::AlignHCenter);
  auto* name = new QLabel(q(shell_texts::windowTitle), this);
  name->setFont(view.fonts.font(TextStyle::title2, QFont::DemiBold));
  column->addWidget(name, 0, Qt::AlignHCenter);

  // The build number is optional: version 1.2 with build 34 reads "1.2 (34)", and without a build
  // just "1.2".
  std::string version = content.lines.version;
  if (content.lines.build) version += " (" + *content.lines.build + ")";
  version_ = new QLabel(QString::fromStdString(QuvStrings::t(texts::version, {{"v", version}})), this);
  version_->setObjectName(QStringLiteral("aboutVersion"));
  // Plain text keeps Qt from guessing the format, so a value that happens to contain tags is shown
  // literally.
  version_->setTextFormat(Qt::PlainText);
  version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(version_, 0, Qt::AlignHCenter);
  // Without a detail line no label is made and detail() stays null.
  if (content.lines.detail) {
    detail_ = new QLabel(QString::fromStdString(*content.lines.detail), this);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setAlignment(Qt::AlignHCenter);
    detail_->setFont(view.fonts.font(TextStyle::caption));
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    followTextColour(detail_, *view.appearance, QuvColors::secondary);
    column->addWidget(detail_);
  }

  licences_ = new QToolButton(this);
  licences_->setObjectName(QStringLiteral("licences"));
  licences_->setText(t(texts::aboutLicenses));
  licences_->setCheckable(true);
  licences_->setAutoRaise(true);
  licences_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  followIcon(licences_, view, "chevron.right", QuvColors::secondary);
  column->addWidget(licences_, 0, Qt::AlignLeft);
  notices_ = new QPlainTextEdit(this);
  notices_->setObjectName(QStringLiteral("notices"));
  notices_->setReadOnly(true);
  notices_->setFont(view.fonts.fixed(TextStyle::caption));
  notices_->setFixedHeight(SettingsCommonTail::noticesHeight);
  notices_->hide();
  column->addWidget(notices_);
  // An empty argument means the built-in resource; a caller can name another file instead.
  const QString file = notices.isEmpty() ? SettingsCommonTail::noticesResource : notices;
  // The handler holds the view by reference, so the ViewEnv must outlive the box. The file name is
  // copied into it.
  connect(licences_, &QToolButton::toggled, this, [this, file, &view](bool unfolded) {
    // The licences are read on the first unfolding and not when the box opens. Later unfoldings
    // find the document filled and skip the read; a text that came back empty is asked for again.
    if (unfolded && notices_->document()->isEmpty()) notices_->setPlainText(SettingsCommonTail::noticesText(file));
    followIcon(licences_, view, unfolded ? "chevron.down" : "chevron.right", QuvColors::secondary);
    notices_->setVisible(unfolded);
    // The width is fixed, so this changes the height: the box grows for the unfolded text and
    // shrinks back after it is hidden.
    adjustSize();
  });

  // Exactly one of the two rows is made: a button when there is an address, else a grey label, so
  // one of privacy() and privacyPending() is null.
  if (content.privacy) {
    privacy_ = new QPushButton(t(texts::aboutPrivacy), this);
    privacy_->setObjectName(QStringLiteral("privacy"));
    privacy_->setFlat(true);
    privacy_->setCursor(Qt::PointingHandCursor);
    privacy_->setToolTip(QString::fromStdString(*content.privacy));
    followTextColour(privacy_, *view.appearance, QuvColors::accent);
    // The callback and the address move into the handler, which therefore needs nothing from the
    // constructor's arguments later. An empty callback makes the click do nothing.
    connect(privacy_, &QPushButton::clicked, this, [open = std::move(open), address = *content.privacy] {
      if (open) open(address);
    });
    column->addWidget(privacy_, 0, Qt::AlignLeft);
  } else {
    pending_ = new QLabel(t(texts::aboutPrivacy) + QStringLiteral(" · ") + t(texts::privacyPending), this);
    pending_->setObjectName(QStringLiteral("privacyPending"));
    followTextColour(pending_, *view.appearance, QuvColors::secondary);
    column->addWidget(pending_, 0, Qt::AlignLeft);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  column->addWidget(buttons);
}

}  // namespace quv::app
