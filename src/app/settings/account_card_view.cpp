/*
 * Shows one of five account states in a single content widget, to the left of a permanent details
 * button. Changes to the watched model fields are marked on the coalescer, whose refresh calls
 * redraw(); that works out the servers and the state, has the matching builder make a new widget
 * and swaps it for the old one. The buttons call into AccountModels, and the changes this causes
 * come back along the same path. Colours are fixed when the content is built, so a scheme change
 * needs a redraw too.
 */
#include "app/settings/account_card_view.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/elided_label.h"
#include "app/controls/text_colour.h"
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/settings/account_avatar.h"
#include "app/settings/account_card_texts.h"
#include "app/settings/account_details_sheet.h"
#include "app/style/quv_colors.h"
#include "core/settings/account_card_rows.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

namespace texts = account_card_texts;

QString t(std::string_view key) { return QString::fromStdString(QuvStrings::t(key)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Plain text stops the label from reading its string as markup: with Qt's automatic format a name
// such as "<b>x</b>" would come out as a bold x. The label has no parent until a layout takes it
// in.
QLabel* plain(const QString& text, const QString& name) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Gives the "#rrggbb" form that style sheets accept, without alpha: 0x14171A becomes "#14171a".
QString hex(const QColor& colour) { return colour.name(QColor::HexRgb); }

}  // namespace

const ColorPair AccountCardView::badgeText = QuvColors::dynamic(0x14171A, 0xEEF1F4);
const ColorPair AccountCardView::badgeFill = QuvColors::dynamic(0xE3E9F0, 0x27313B);

// The cast to AccountModels is by reference, so a model holding some other account topic makes the
// constructor throw std::bad_cast. The details button joins the row here once and is not rebuilt.
AccountCardView::AccountCardView(AppModel& model, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), account_(dynamic_cast<AccountModels&>(*model.topics().account)), view_(view) {
  setObjectName(QStringLiteral("AccountCardView"));
  line_ = new QHBoxLayout(this);
  line_->setContentsMargins(16, 12, 16, 12);
  details_ = new QPushButton(t(texts::details));
  details_->setObjectName(QStringLiteral("details"));
  connect(details_, &QPushButton::clicked, this, &AccountCardView::openDetails);
  line_->addWidget(details_, 0, Qt::AlignVCenter);
  connect(&account_.publisher, &Publisher::changed, this, [this](Field field) {
    // Only fields the card draws from are let through. The re-check flag is one of them because it
    // decides whether the re-check button is enabled.
    if (field.is(AccountField::session) || field.is(AccountField::account) || field.is(AccountField::pendingAccount) ||
        field.is(AccountField::pendingChecking)) {
      coalescer_.mark(field);
    }
  });
  // The organisation key belongs to the app model, not to the account topic, hence a second
  // subscription; a new key can change the list of servers.
  connect(&model_.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(ModelField::orgKey)) coalescer_.mark(field);
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { redraw(); });
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { redraw(); });
  // Draws at once, so content() is set as soon as the constructor is done.
  redraw();
}

QString AccountCardView::signInName(const std::string& serverID) { return QStringLiteral("signIn:") + qs(serverID); }

void AccountCardView::openDetails() {
  // While a sheet is open, further clicks do nothing.
  if (sheet_) return;
  sheet_ = new AccountDetailsSheet(model_, view_, window());
  connect(sheet_, &QDialog::finished, this, [this] {
    // The signal comes from the sheet itself, so it is deleted later, from the event loop, and not
    // in the middle of its own call. Clearing the pointer lets the next click open a new sheet.
    sheet_->deleteLater();
    sheet_ = nullptr;
  });
  sheet_->open();
}

void AccountCardView::redraw() {
  // The servers come first: whether the list is empty is one of the four facts that decide the
  // state, and signedOut() reads the list to make its buttons.
  servers_ = model_.state().buildSettings.with(model_.orgKey()).servers();
  state_ = account_card_state::resolve(account_.session->has_value(), *account_.pendingAccount != nullptr,
                                       *account_.account != nullptr, !servers_.empty());
  QWidget* made = nullptr;
  switch (state_) {
    case AccountCardState::signedIn: made = signedIn(); break;
    case AccountCardState::pending: made = pending(); break;
    case AccountCardState::loading: made = loading(); break;
    case AccountCardState::noServers: made = noServers(); break;
    case AccountCardState::signedOut: made = signedOut(); break;
  }
  if (made == nullptr) made = new QWidget;  // signed in, but one of the two went in between
  made->setObjectName(QStringLiteral("cardContent"));
  // The old content is deleted outright, with its buttons, so redraw() must not be called from one
  // of their click handlers. Model changes reach it through the coalescer instead.
  if (content_ != nullptr) {
    line_->removeWidget(content_);
    delete content_;
  }
  content_ = made;
  // Index 0 keeps the content to the left of the details button, and the stretch gives it the
  // spare width.
  line_->insertWidget(0, content_, 1);
}

// Returns null when the account or the session is missing, before anything is built; redraw() then
// shows an empty widget.
QWidget* AccountCardView::signedIn() {
  const auto& account = *account_.account;
  const std::optional<QuvSession>& session = *account_.session;
  if (account == nullptr || !session) return nullptr;
  const std::optional<QuvUserProfile>& profile = session->profile;
  // A profile's username is preferred, and the session's user stands in when the profile has none.
  // Without a profile only the session's user and the server's name are passed, and
  // AccountCardRows has to make its rows from those two.
  const AccountCardRows rows =
      profile ? AccountCardRows(profile->displayName, profile->username ? profile->username : session->user,
                                profile->email, account->server.name, profile->familyName, profile->givenName)
              : AccountCardRows(std::nullopt, session->user, std::nullopt, account->server.name, std::nullopt,
                                std::nullopt);
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(new AccountAvatar(qs(rows.initials), view_), 0, Qt::AlignVCenter);
  auto* lines = new QVBoxLayout;
  lines->setSpacing(2);
  auto* first = new QHBoxLayout;
  first->setSpacing(8);
  auto* name = new ElidedLabel(qs(rows.name), Qt::ElideRight);
  name->setObjectName(QStringLiteral("name"));
  name->setFont(view_.fonts.font(TextStyle::headline));
  // As wide as the name when there is room, so the badge follows it; narrower, elided, when there is not.
  name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  name->setAccessibleName(t(texts::name) + QLatin1Char(' ') + qs(rows.name));
  first->addWidget(name);
  QLabel* badge = plain(qs(rows.badge), QStringLiteral("badge"));
  badge->setFont(view_.fonts.font(TextStyle::caption, QFont::Medium));
  badge->setAccessibleName(t(texts::org) + QLatin1Char(' ') + qs(rows.badge));
  // Half the badge's final height, which makes the ends round. The size hint is taken after the
  // font is set but before the style adds 2 px of padding above and below, hence the 4: a hint of
  // 16 gives (16 + 4) / 2 = 10. Measured after the style, the padding would count twice.
  const int radius = (badge->sizeHint().height() + 4) / 2;
  badge->setStyleSheet(QStringLiteral("QLabel#badge { color: %1; background: %2; border-radius: %3px; padding: 2px 8px; }")
                           .arg(hex(view_.appearance->resolve(badgeText)), hex(view_.appearance->resolve(badgeFill)))
                           .arg(radius));
  first->addWidget(badge, 0, Qt::AlignVCenter);
  first->addStretch(1);
  lines->addLayout(first);
  // Adds one caption and value pair below the name. The value gets the object name as given and
  // the caption the same with "Label" added, so "email" also yields "emailLabel". Eliding in the
  // middle keeps both ends of a long value in view, such as the start and the domain of an
  // address.
  auto accountLine = [&](std::string_view key, const std::string& value, const QString& name) {
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    QLabel* label = plain(t(key), name + QStringLiteral("Label"));
    label->setFont(view_.fonts.font(TextStyle::caption));
    setTextColour(label, view_.appearance->resolve(QuvColors::secondary));
    line->addWidget(label);
    auto* text = new ElidedLabel(qs(value), Qt::ElideMiddle);
    text->setObjectName(name);
    text->setFont(view_.fonts.font(TextStyle::callout));
    line->addWidget(text, 1);
    lines->addLayout(line);
  };
  accountLine(texts::loginID, rows.loginID, QStringLiteral("loginID"));
  accountLine(texts::email, rows.email, QStringLiteral("email"));
  row->addLayout(lines, 1);
  return box;
}

// Lays out an hourglass, the title and two buttons in one row. The icon is coloured here, at build
// time.
QWidget* AccountCardView::pending() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  auto* glass = new QLabel;
  glass->setObjectName(QStringLiteral("hourglass"));
  glass->setPixmap(view_.icons->icon("hourglass", view_.appearance->resolve(QuvColors::secondary)).pixmap(16, 16));
  row->addWidget(glass, 0, Qt::AlignVCenter);
  QLabel* title = plain(t(texts::pendingTitle), QStringLiteral("pendingTitle"));
  title->setFont(view_.fonts.font(TextStyle::callout));
  title->setWordWrap(true);
  // Room for two lines and 2 px to spare: a line spacing of 15 gives 32. It must follow setFont,
  // since the metrics are those of the label's current font.
  title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
  row->addWidget(title, 1);
  auto* recheck = new QPushButton(t(texts::recheck));
  recheck->setObjectName(QStringLiteral("recheck"));
  // Set once and not updated in place: when a re-check starts or ends, the field's change rebuilds
  // the row.
  recheck->setEnabled(!*account_.pendingChecking);
  connect(recheck, &QPushButton::clicked, this, [this] { account_.recheckPending(); });
  row->addWidget(recheck);
  auto* signOut = new QPushButton(t(texts::pendingSignOut));
  signOut->setObjectName(QStringLiteral("pendingSignOut"));
  connect(signOut, &QPushButton::clicked, this, [this] { account_.signOutPending(); });
  row->addWidget(signOut);
  return box;
}

QWidget* AccountCardView::loading() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  auto* busy = new QProgressBar;
  busy->setObjectName(QStringLiteral("progress"));
  // Equal minimum and maximum turn a Qt progress bar into a busy indicator with no percentage.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(60, 6);
  row->addWidget(busy, 0, Qt::AlignVCenter);
  row->addWidget(plain(t(texts::loading), QStringLiteral("loading")), 1);
  return box;
}

QWidget* AccountCardView::noServers() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* label = plain(t(texts::noServers), QStringLiteral("noServers"));
  label->setWordWrap(true);
  setTextColour(label, view_.appearance->resolve(QuvColors::secondary));
  row->addWidget(label, 1);
  return box;
}

// Makes a button for each entry of servers_, which redraw() has refreshed just before.
QWidget* AccountCardView::signedOut() {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  QLabel* label = plain(t(texts::signedOut), QStringLiteral("signedOut"));
  setTextColour(label, view_.appearance->resolve(QuvColors::secondary));
  row->addWidget(label);
  const QString button = t(texts::signInButton);
  for (const SignInServer& server : servers_) {
    // A button reads "&" as a mnemonic mark; the server's name is shown as it is.
    QString name = qs(server.name);
    // "R&D" becomes "R&&D", which Qt draws as "R&D".
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // With a single server there is nothing to tell apart, so its name is left out.
    auto* signIn = new QPushButton(servers_.size() == 1 ? button : name + QLatin1Char(' ') + button);
    signIn->setObjectName(signInName(server.id));
    // The server is captured by value because redraw() replaces servers_; a reference into the
    // list would be left dangling.
    connect(signIn, &QPushButton::clicked, this, [this, server] { account_.startSignIn(server); });
    row->addWidget(signIn);
  }
  // Takes up the spare width, so the buttons stay next to the text.
  row->addStretch(1);
  return box;
}

}  // namespace quv::app
