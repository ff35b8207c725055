/*
 * Builds the parts a sign-in screen is put together from. The frame and the logo are laid out once
 * and then left alone, while the footer follows the model: an organisation key change or a new
 * colour scheme leads to its refresh(), which works out the privacy address again and shows either
 * the link or the pending text. The click handler reads the address stored by the latest refresh.
 * The Return key helper is an event filter that works on whatever owner and button it is given.
 */
#include "app/sheets/login_card.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QHBoxLayout>

#include "app/controls/text_colour.h"
#include "app/model/app_model.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"
#include "core/settings/app_info_links.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

constexpr std::string_view versionKey = "common.settings.version";
constexpr std::string_view privacyKey = "common.about.privacy";
constexpr std::string_view privacyPendingKey = "common.settings.about.privacyPending";

// Looks the text up in Korean whatever the system language is; values fills named places, such as
// v with the version number.
QString message(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return QString::fromStdString(QuvStrings::t(key, values, "ko"));
}

}  // namespace

LoginCardFrame::LoginCardFrame(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("loginCardFrame"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  // This stretch and the equal one after the card share the spare height, which centres the card
  // vertically.
  outer->addStretch(1);
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("loginCard"));
  card_->setFrameShape(QFrame::StyledPanel);
  card_->setFixedWidth(cardWidth);
  // Never shorter than its content: wrapped lines would otherwise be squeezed over one another.
  card_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
  content_ = new QVBoxLayout(card_);
  content_->setContentsMargins(28, 28, 28, 20);
  content_->setSpacing(14);
  outer->addWidget(card_, 0, Qt::AlignHCenter);
  outer->addStretch(1);
}

LoginLogo::LoginLogo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("loginLogo"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* mark = new QuvMark(markSize, this);
  // Clipped to a circle; a picture only, nothing to read out.
  mark->setMask(QRegion(0, 0, markSize, markSize, QRegion::Ellipse));
  mark->setAccessibleName(QString());
  mark->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(mark, 0, Qt::AlignHCenter);
  auto* name = new QLabel(QStringLiteral("quv"), this);
  name->setObjectName(QStringLiteral("loginProductName"));
  QFont font = name->font();
  // Scales the default size instead of fixing one: 10 points become 16.
  font.setPointSizeF(font.pointSizeF() * 1.6);
  font.setWeight(QFont::DemiBold);
  name->setFont(font);
  // Has to follow setFont(), since the metrics are those of the label's current font.
  name->setMinimumHeight(name->fontMetrics().height());
  layout->addWidget(name, 0, Qt::AlignHCenter);
}

LoginFooter::LoginFooter(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), view_(view) {
  setObjectName(QStringLiteral("loginFooter"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addStretch(1);
  const QFont caption = view_.fonts.font(TextStyle::caption);
  version_ = new QLabel(message(versionKey, {{"v", model_.version()}}), this);
  version_->setObjectName(QStringLiteral("footerVersion"));
  version_->setTextFormat(Qt::PlainText);
  version_->setFont(caption);
  row->addWidget(version_);
  auto* dot = new QLabel(QStringLiteral("·"), this);
  dot->setObjectName(QStringLiteral("footerSeparator"));
  dot->setFont(caption);
  row->addWidget(dot);
  link_ = new QPushButton(message(privacyKey), this);
  link_->setObjectName(QStringLiteral("privacyLink"));
  link_->setFlat(true);
  link_->setCursor(Qt::PointingHandCursor);
  link_->setFont(caption);
  link_->setAutoDefault(false);
  link_->setStyleSheet(QStringLiteral("QPushButton#privacyLink { border: none; padding: 0; text-decoration: underline; }"));
  row->addWidget(link_);
  pending_ = new QLabel(message(privacyKey) + QLatin1Char(' ') + message(privacyPendingKey), this);
  pending_->setObjectName(QStringLiteral("privacyPending"));
  pending_->setTextFormat(Qt::PlainText);
  pending_->setFont(caption);
  // A disabled label is drawn from the palette's Disabled group, which is why refresh() sets its
  // colour in that group.
  pending_->setEnabled(false);
  row->addWidget(pending_);
  row->addStretch(1);
  // Looks at address_ when clicked, not when connected, so the link opens what the last refresh
  // found.
  connect(link_, &QPushButton::clicked, this, [this] {
    if (address_ && model_.env().opener) model_.env().opener->openUrl(QUrl(QString::fromStdString(*address_)));
  });
  connect(&model_.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(ModelField::orgKey)) coalescer_.mark(field);
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { refresh(); });
  refresh();
}

void LoginFooter::refresh() {
  const BuildSettings build = model_.state().buildSettings.with(model_.orgKey());
  const std::vector<SignInServer> servers = build.servers();
  // The first server decides; with an empty list no server id is passed, and privacyURL() settles
  // what that means for the address.
  const std::optional<std::string> server = servers.empty() ? std::nullopt : std::optional(servers.front().id);
  address_ = app_info_links::privacyURL(server, build.privacyURLs);
  // Link and pending text get opposite conditions, so exactly one of them is shown in the row.
  link_->setVisible(address_.has_value());
  link_->setToolTip(address_ ? QString::fromStdString(*address_) : QString());
  pending_->setVisible(!address_.has_value());
  const QColor secondary = view_.appearance->resolve(QuvColors::secondary);
  setTextColour(version_, secondary);
  // The dot has no member and is found by its object name, so the name here must match the one set
  // in the constructor.
  setTextColour(findChild<QLabel*>(QStringLiteral("footerSeparator")), secondary);
  setTextColour(link_, view_.appearance->resolve(QuvColors::accent));
  QPalette dimmed = pending_->palette();
  dimmed.setColor(QPalette::Disabled, QPalette::WindowText, view_.appearance->resolve(QuvColors::tertiary));
  pending_->setPalette(dimmed);
}

// The owner is the filter's parent and deletes it. The button is a plain pointer and must live as
// long as the owner can receive keys. Key presses that a child widget does not accept travel up to
// the owner and are seen here; a child that handles Return itself keeps it.
LoginReturnKey::LoginReturnKey(QWidget* owner, QPushButton* button) : QObject(owner), button_(button) {
  owner->installEventFilter(this);
}

bool LoginReturnKey::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // Enter on the number pad carries the keypad modifier, so that one is masked out before the
  // comparison. Shift+Return still has a modifier left and is passed on.
  if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  if (button_->isEnabled()) button_->click();
  // Consumes the key even when the button is disabled, so that no other default action takes it
  // up.
  return true;
}

}  // namespace quv::app
