/*
 * Builds the settings window's lower strip from three sections, updates, support and about,
 * stacked in one scrolling form. The text is set once, at construction; afterwards the privacy
 * link is what follows the model. Changes of the organisation key or the account mark
 * `coalescer_`, whose refresh signal runs refreshPrivacy(), and that works out the address and
 * picks between the link and its placeholder. The sections must exist before the first
 * refreshPrivacy(), because about() creates both widgets it switches. The licences are read only
 * on demand, through noticesText().
 */
#include "app/settings/settings_common_tail.h"

#include <QtCore/QFile>
#include <QtCore/QStringDecoder>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <map>
#include <utility>

#include "app/controls/scheme_bindings.h"
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/layered_settings.h"
#include "app/settings/settings_form.h"
#include "app/settings/settings_frame_texts.h"
#include "app/style/quv_colors.h"
#include "core/settings/app_info_links.h"
#include "core/settings/quv_strings.h"
#include "core/settings/setting_item.h"
#include "core/status/status_report.h"
#include "core/update/app_version.h"

// The notices are compiled into a static library: their initialiser must be named once at run time.
static void initNoticesResource() { Q_INIT_RESOURCE(quv_notices); }

namespace quv::app {
namespace {

namespace texts = settings_frame_texts;

QString t(std::string_view key, const std::map<std::string, std::string>& args = {}) {
  return QString::fromStdString(QuvStrings::t(key, args));
}

// A plain button whose whole rectangle answers clicks, drawn by its own layout's labels; pressed or under
// the mouse it is tinted.
class RowButton final : public QAbstractButton {
 public:
  explicit RowButton(QWidget* parent = nullptr) : QAbstractButton(parent) {
    // Makes Qt repaint the button when the mouse enters or leaves; without it the tint could lag
    // behind the pointer.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }
  // The size is that of the layout holding the labels; the base class answers only while no layout
  // is set.
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QAbstractButton::sizeHint(); }
  // The same as the preferred size, so a surrounding layout does not squeeze the labels.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // At rest nothing is painted and the background shows through.
    if (!isDown() && !underMouse()) return;
    QPainter painter(this);
    // Based on the text colour, so the tint darkens a light scheme and lightens a dark one. A
    // pressed button gets 12 % even though the mouse is also over it, where hovering alone gives 6
    // %.
    QColor tint = palette().color(QPalette::WindowText);
    tint.setAlphaF(isDown() ? 0.12f : 0.06f);
    painter.fillRect(rect(), tint);
  }
};

// A label inside the row button: clicks pass to the button, and it draws in its own text colour rather
// than the button's.
QLabel* passive(QLabel* label) {
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

// A row with the title on the left and its value on the right.
QWidget* labelledRow(const QString& title, QWidget* value) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 2);
  auto* label = new QLabel(title);
  label->setObjectName(QStringLiteral("title"));
  line->addWidget(label);
  line->addStretch(1);
  line->addWidget(value);
  return row;
}

}  // namespace

// The ":/" prefix makes QFile read the embedded resource, so noticesText() treats it and a file on
// disk alike.
const QString SettingsCommonTail::noticesResource = QStringLiteral(":/quv/ThirdPartyNotices.txt");

QString SettingsCommonTail::noticesText(const QString& path) {
  // Comes before the open, which could not find the embedded path while the resource is
  // unregistered.
  initNoticesResource();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return qtext(texts::noticesMissing);
  const QByteArray bytes = file.readAll();
  // readAll() reports a failure only through error(); what it returned may be empty or cut short.
  if (file.error() != QFileDevice::NoError) return qtext(texts::noticesMissing);
  // The whole file is decoded in one call. Stateless makes a character cut off at the end count as
  // an error instead of being held back for a next piece.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // decode() does its work when its result is turned into a QString, so the explicit type matters:
  // with `auto`, hasError() would be asked before anything was decoded.
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) return qtext(texts::noticesMissing);
  return text;
}

// `model` and `view` are kept by reference and used by later clicks and refreshes, so both must
// outlive the widget.
SettingsCommonTail::SettingsCommonTail(AppModel& model, const ViewEnv& view, std::function<void()> openFeedback,
                                       QWidget* parent, const QString& notices)
    : QScrollArea(parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("SettingsCommonTail"));
  setFixedHeight(tailHeight);
  // The form follows the viewport's width, so long labels wrap instead of running out of sight
  // with the horizontal bar off.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("form"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(16, 4, 16, 8);
  column->setSpacing(4);
  const std::string version = StatusReport::bundleLines(model.env().info).version;
  column->addWidget(updates(version));
  column->addWidget(supportSection(std::move(openFeedback)));
  column->addWidget(about(notices));
  column->addStretch(1);
  // The scroll area takes ownership of the form. QScrollArea asks for the widget's layout to be
  // set before this call.
  setWidget(form);

  connect(&model_.publisher(), &Publisher::changed, this, [this](Field field) {
    // Other model fields are ignored here: the organisation key is one of the inputs of
    // privacyAddress().
    if (field.is(ModelField::orgKey)) coalescer_.mark(field);
  });
  // Account changes are followed only when the topic is an AccountModels; for another type the
  // cast gives null and no connection is made.
  if (auto* account = dynamic_cast<AccountModels*>(model_.topics().account.get())) {
    connect(&account->publisher, &Publisher::changed, this, [this](Field field) {
      if (field.is(AccountField::account)) coalescer_.mark(field);
    });
  }
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refreshPrivacy(); });
  // Sets the starting state, for which no change signal comes; until then neither the link nor the
  // placeholder has been hidden.
  refreshPrivacy();
}

QWidget* SettingsCommonTail::updates(const std::string& version) {
  auto* section = new FormSection(t(texts::updateTitle), *view_.appearance);
  section->setObjectName(QStringLiteral("updates"));
  current_ = new QLabel(t(texts::updateCurrent, {{"v", version}}));
  current_->setObjectName(QStringLiteral("currentVersion"));
  current_->setTextFormat(Qt::PlainText);
  section->rows()->addWidget(current_);
  // Left empty for the updater's view, which is put in through updateSlot(). Having no margins, it
  // adds no padding of its own around that view.
  updateSlot_ = new QWidget;
  updateSlot_->setObjectName(QStringLiteral("updateStatus"));
  auto* slot = new QVBoxLayout(updateSlot_);
  slot->setContentsMargins(0, 0, 0, 0);
  section->rows()->addWidget(updateSlot_);
  // The version parsed from the model decides which update settings are listed; the `version`
  // argument serves the label above.
  updateRows_ = new LayeredSettings(SettingItem::update(AppVersion::parse(model_.version())), true, model_, view_);
  updateRows_->setObjectName(QStringLiteral("updateRows"));
  section->rows()->addWidget(updateRows_);
  return section;
}

QWidget* SettingsCommonTail::supportSection(std::function<void()> openFeedback) {
  auto* section = new FormSection(t(texts::supportTitle), *view_.appearance);
  section->setObjectName(QStringLiteral("support"));
  auto* button = new RowButton;
  button->setObjectName(QStringLiteral("report"));
  // The button has no text of its own, only labels laid over it, so a screen reader needs the name
  // given here.
  button->setAccessibleName(t(texts::supportReport));
  auto* line = new QHBoxLayout(button);
  line->setContentsMargins(0, 4, 0, 4);
  auto* words = new QVBoxLayout;
  words->setSpacing(2);
  auto* title = passive(new QLabel(t(texts::supportReport)));
  title->setObjectName(QStringLiteral("reportTitle"));
  words->addWidget(title);
  auto* detail = new ToneLabel(t(texts::supportDetail), QuvColors::secondary, *view_.appearance);
  detail->setObjectName(QStringLiteral("reportDetail"));
  detail->setFont(view_.fonts.font(TextStyle::caption));
  detail->setWordWrap(true);
  words->addWidget(passive(detail));
  // The stretch gives the words all spare width and so keeps the chevron at the right edge.
  line->addLayout(words, 1);
  auto* chevron = passive(new QLabel);
  // The chevron is as tall as a line of caption text, so it grows with the font.
  const int side = QFontMetrics(view_.fonts.font(TextStyle::caption)).height();
  followPixmap(chevron, view_, "chevron.right", QSize(side, side), QuvColors::tertiary);
  line->addWidget(chevron, 0, Qt::AlignVCenter);
  connect(button, &QAbstractButton::clicked, this, [open = std::move(openFeedback)] {
    // With an empty function the button still reacts to the mouse, but a click does nothing.
    if (open) open();
  });
  support_ = button;
  section->rows()->addWidget(button);
  return section;
}

QWidget* SettingsCommonTail::about(const QString& notices) {
  auto* section = new FormSection(t(texts::aboutTitle), *view_.appearance);
  section->setObjectName(QStringLiteral("about"));
  const StatusReport::BundleLines lines = StatusReport::bundleLines(model_.env().info);
  QString version = QString::fromStdString(lines.version);
  // The build number is optional: version 1.2.0 with build 45 reads "1.2.0 (45)", without one just
  // "1.2.0".
  if (lines.build) version += QStringLiteral(" (") + QString::fromStdString(*lines.build) + QLatin1Char(')');
  aboutVersion_ = new QLabel(version);
  aboutVersion_->setObjectName(QStringLiteral("aboutVersion"));
  aboutVersion_->setTextFormat(Qt::PlainText);
  section->rows()->addWidget(labelledRow(t(texts::aboutVersion), aboutVersion_));
  if (lines.detail) {
    detail_ = new ToneLabel(QString::fromStdString(*lines.detail), QuvColors::secondary, *view_.appearance);
    detail_->setObjectName(QStringLiteral("detail"));
    // Plain text, so a "<" in the build details is shown and not taken for markup.
    detail_->setTextFormat(Qt::PlainText);
    detail_->setFont(view_.fonts.font(TextStyle::caption));
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    section->rows()->addWidget(detail_);
  }

  licences_ = new QToolButton;
  licences_->setObjectName(QStringLiteral("licences"));
  licences_->setText(t(texts::aboutLicenses));
  licences_->setCheckable(true);
  licences_->setAutoRaise(true);
  licences_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  followIcon(licences_, view_, "chevron.right", QuvColors::secondary);
  section->rows()->addWidget(licences_, 0, Qt::AlignLeft);
  notices_ = new QPlainTextEdit;
  notices_->setObjectName(QStringLiteral("notices"));
  notices_->setReadOnly(true);
  notices_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  notices_->setFont(view_.fonts.fixed(TextStyle::caption));
  notices_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  notices_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  notices_->setFixedHeight(noticesHeight);
  notices_->setVisible(false);
  section->rows()->addWidget(notices_);
  // `notices` is captured by value because the constructor's argument may be gone by the first
  // click. The button's checked state drives the text, the arrow and the visibility together.
  connect(licences_, &QToolButton::toggled, this, [this, notices](bool open) {
    // Read when first opened: most visits never look at the licences.
    if (open && notices_->document()->isEmpty()) notices_->setPlainText(noticesText(notices));
    followIcon(licences_, view_, open ? "chevron.down" : "chevron.right", QuvColors::secondary);
    notices_->setVisible(open);
  });

  privacyLink_ = new QPushButton(t(texts::aboutPrivacy));
  privacyLink_->setObjectName(QStringLiteral("privacy"));
  privacyLink_->setFlat(true);
  privacyLink_->setCursor(Qt::PointingHandCursor);
  followTextColour(privacyLink_, *view_.appearance, QuvColors::accent);
  connect(privacyLink_, &QPushButton::clicked, this, [this] {
    // The address is read at the click, so the link opens the one found by the latest refresh.
    if (privacyAddress_ && model_.env().opener) {
      // StrictMode turns a malformed address into an invalid QUrl, where the default mode would
      // try to repair it.
      model_.env().opener->openUrl(QUrl(QString::fromStdString(*privacyAddress_), QUrl::StrictMode));
    }
  });
  section->rows()->addWidget(privacyLink_, 0, Qt::AlignLeft);
  auto* pending = new ToneLabel(t(texts::privacyPending), QuvColors::secondary, *view_.appearance);
  pending->setObjectName(QStringLiteral("privacyPendingValue"));
  privacyPending_ = labelledRow(t(texts::aboutPrivacy), pending);
  privacyPending_->setObjectName(QStringLiteral("privacyPending"));
  privacyPending_->setEnabled(false);
  section->rows()->addWidget(privacyPending_);
  return section;
}

// The organisation key is laid over the build's settings first; the address is then chosen by
// server, with no server passed when nobody is signed in.
std::optional<std::string> SettingsCommonTail::privacyAddress(AppModel& model) {
  const BuildSettings build = model.state().buildSettings.with(model.orgKey());
  const std::optional<std::string> server =
      model.topics().account->hasAccount() ? model.topics().account->accountServerID() : std::nullopt;
  return app_info_links::privacyURL(server, build.privacyURLs);
}

// The stored address, the tooltip and both visibilities change here together, so exactly one of
// the link and the placeholder is set visible.
void SettingsCommonTail::refreshPrivacy() {
  privacyAddress_ = privacyAddress(model_);
  privacyLink_->setToolTip(privacyAddress_ ? QString::fromStdString(*privacyAddress_) : QString());
  privacyLink_->setVisible(privacyAddress_.has_value());
  privacyPending_->setVisible(!privacyAddress_.has_value());
}

}  // namespace quv::app
