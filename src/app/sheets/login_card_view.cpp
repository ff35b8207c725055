/*
 * Puts the sign-in card together and keeps it in line with two sources: the build settings
 * combined with the organisation key, which decide the server and the chips, and the account's
 * sign-in state, which decides the progress and error display. Changes in either are coalesced
 * into refresh(), which works out everything anew. It stores the first server in server_, and
 * signIn() later starts with that one. Without a server the button gives way to a notice and the
 * key file import; an imported key then comes back as a model change.
 */
#include "app/sheets/login_card_view.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QProgressBar>

#include "app/controls/text_colour.h"
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/style/quv_button.h"
#include "app/style/quv_colors.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

constexpr std::string_view subtitleKey = "common.login.subtitle";
constexpr std::string_view buttonKey = "common.login.button";
constexpr std::string_view workingKey = "common.login.working";
constexpr std::string_view noRealmKey = "common.login.noRealm";
// With no sign-in environment the organisation key file is the way in: importing it gives the card an
// organisation server.
constexpr std::string_view importOrgKeyTitle = "조직 키 파일 가져오기…";

QString message(std::string_view key) { return QString::fromStdString(QuvStrings::t(key, {}, "ko")); }
// Gives the #rrggbb form that style sheets read, for example #14171a; an alpha value would be
// dropped.
QString hex(const QColor& colour) { return colour.name(QColor::HexRgb); }

QLabel* centred(const char* name, const QFont& font) {
  auto* label = new QLabel;
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setFont(font);
  return label;
}

}  // namespace

// These pairs are resolved in fillChips() and written into style sheets as fixed colours, so a
// scheme change has to build the chips again.
const ColorPair LoginCardView::chipText = QuvColors::dynamic(0x14171A, 0xEEF1F4);
const ColorPair LoginCardView::chipFill = QuvColors::dynamic(0xE3E9F0, 0x27313B);

QString LoginCardView::label(LoginChip chip) {
  // Has no default case, so compilers can warn when a new chip is left out; the empty result after
  // the switch covers values outside the enumeration.
  switch (chip) {
    case LoginChip::personal: return message("common.login.envPersonal");
    case LoginChip::organization: return message("common.login.envOrg");
    case LoginChip::development: return message("common.login.envDev");
  }
  return {};
}

// account_ is null when the topic holds no AccountModels. The card is still built, but no sign-in
// state reaches it and signIn() returns at once.
LoginCardView::LoginCardView(AppModel& model, const ViewEnv& view, QWidget* parent)
    : LoginCardFrame(parent), model_(model), account_(dynamic_cast<AccountModels*>(model.topics().account.get())),
      view_(view) {
  setObjectName(QStringLiteral("LoginCardView"));
  // Lets the card itself take the focus, so Return works even when no child widget has it.
  setFocusPolicy(Qt::StrongFocus);
  QVBoxLayout* column = content();
  column->setSpacing(16);
  column->addWidget(new LoginLogo(card()), 0, Qt::AlignHCenter);
  subtitle_ = centred("subtitle", view_.fonts.font(TextStyle::body));
  subtitle_->setText(message(subtitleKey));
  column->addWidget(subtitle_);
  chipRow_ = new QWidget(card());
  chipRow_->setObjectName(QStringLiteral("chips"));
  chipLayout_ = new QHBoxLayout(chipRow_);
  chipLayout_->setContentsMargins(0, 0, 0, 0);
  chipLayout_->setSpacing(8);
  column->addWidget(chipRow_);
  error_ = centred("errorLine", view_.fonts.font(TextStyle::callout));
  column->addWidget(error_);

  button_ = new QuvButton(message(buttonKey), QuvButton::Kind::primary, QuvButton::Size::regular, card());
  button_->setObjectName(QStringLiteral("signInButton"));
  button_->setDefault(true);
  button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // This layout places the progress bar over the button's left end. The button paints its own
  // text, which is not part of the layout.
  auto* inside = new QHBoxLayout(button_);
  inside->setContentsMargins(16, 0, 0, 0);
  working_ = new QProgressBar(button_);
  working_->setObjectName(QStringLiteral("signInProgress"));
  // Equal limits of 0 make Qt show a busy indicator instead of a percentage.
  working_->setRange(0, 0);
  working_->setTextVisible(false);
  working_->setFixedSize(20, 6);
  inside->addWidget(working_, 0, Qt::AlignLeft | Qt::AlignVCenter);
  inside->addStretch(1);
  column->addWidget(button_);
  noRealm_ = centred("noRealm", view_.fonts.font(TextStyle::body));
  noRealm_->setText(message(noRealmKey));
  column->addWidget(noRealm_);
  importOrgKey_ = new QPushButton(QString::fromUtf8(importOrgKeyTitle.data(), static_cast<qsizetype>(importOrgKeyTitle.size())),
                                  card());
  importOrgKey_->setObjectName(QStringLiteral("importOrgKey"));
  importOrgKey_->setAutoDefault(false);
  column->addWidget(importOrgKey_, 0, Qt::AlignHCenter);
  importer_ = new OrgKeyImport(account_, this);

  auto* divider = new QFrame(card());
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  footer_ = new LoginFooter(model_, view_, card());
  column->addWidget(footer_);

  connect(button_, &QPushButton::clicked, this, &LoginCardView::signIn);
  // Asks for window() at the click, because the card may not yet be inside its final window while
  // it is being constructed.
  connect(importOrgKey_, &QPushButton::clicked, this, [this] { importer_->run(window()); });
  // Needs no member, as the card becomes its parent and deletes it.
  new LoginReturnKey(this, button_);
  if (account_ != nullptr) {
    connect(&account_->publisher, &Publisher::changed, this, [this](Field field) {
      if (field.is(AccountField::signIn)) coalescer_.mark(field);
    });
  }
  connect(&model_.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(ModelField::orgKey)) coalescer_.mark(field);
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  // Runs the full refresh and not just a recolouring, since the chips carry their colours in their
  // style sheets.
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { refresh(); });
  refresh();
}

void LoginCardView::fillChips() {
  // The stretches at both ends are items without a widget; deleting the null pointer they return
  // does nothing, so one loop clears labels and stretches alike.
  while (QLayoutItem* item = chipLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  chipLayout_->addStretch(1);
  const QString style = QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 3px 10px; }");
  for (LoginChip chip : chips_) {
    auto* label = new QLabel(LoginCardView::label(chip));
    label->setObjectName(QStringLiteral("chip:") + QString::fromUtf8(login_chip::rawValue(chip).data()));
    label->setTextFormat(Qt::PlainText);
    label->setFont(view_.fonts.font(TextStyle::caption, QFont::Medium));
    // Measured before the style sheet is set, so the hint lacks the padding, and 6 stands for its
    // 3 pixels above and below. A hint of 16 gives (16 + 6) / 2 = 11, half the final height, which
    // makes the ends round. Measuring afterwards would count the padding twice.
    const int radius = (label->sizeHint().height() + 6) / 2;
    // The first call fills %1 and %2 together, and the second then fills the lowest marker left,
    // %3.
    label->setStyleSheet(style.arg(hex(view_.appearance->resolve(chipText)), hex(view_.appearance->resolve(chipFill)))
                             .arg(radius));
    chipLayout_->addWidget(label);
  }
  chipLayout_->addStretch(1);
}

void LoginCardView::refresh() {
  const BuildSettings build = model_.state().buildSettings.with(model_.orgKey());
  const std::vector<SignInServer> servers = build.servers();
  server_ = servers.empty() ? std::nullopt : std::optional(servers.front());
  chips_ = login_screen::chips(build.organization.has_value(), build.personal.has_value(),
                               !BuildSettings::isRelease(model_.env().info));
  fillChips();
  chipRow_->setVisible(!chips_.empty());

  // Stays empty without account models, which leaves starting false and the error line hidden.
  const std::optional<SignInState> state = account_ != nullptr ? *account_->signIn : std::nullopt;
  const bool starting = state && state->kind == SignInState::Kind::starting;
  const std::optional<std::string> line =
      state && state->kind == SignInState::Kind::failed ? login_screen::errorLine(state->text) : std::nullopt;
  error_->setText(line ? QString::fromStdString(*line) : QString());
  error_->setVisible(line.has_value());
  // At most two lines of the first line: the label is as tall as two and cuts what follows.
  error_->setMaximumHeight(2 * error_->fontMetrics().lineSpacing() + 2);
  setTextColour(error_, view_.appearance->resolve(QuvColors::danger));
  setTextColour(subtitle_, view_.appearance->resolve(QuvColors::secondary));
  setTextColour(noRealm_, view_.appearance->resolve(QuvColors::secondary));

  // server_ splits the card in two: with a server there is the button, without one the notice and
  // the import button.
  button_->setVisible(server_.has_value());
  noRealm_->setVisible(!server_.has_value());
  importOrgKey_->setVisible(!server_.has_value());
  // Disabling during the start also stops the Return key, because LoginReturnKey checks the same
  // state.
  button_->setEnabled(!starting);
  button_->setText(message(starting ? workingKey : buttonKey));
  working_->setVisible(starting);
}

void LoginCardView::signIn() {
  // The server check matters even though the button is hidden without one: hiding does not disable
  // it, so Return can still click it.
  if (!server_ || account_ == nullptr || !button_->isEnabled()) return;
  // Changes nothing on the card directly; progress or failure appears when the account publishes
  // its signIn field and refresh() reads it.
  account_->startSignIn(*server_);
}

}  // namespace quv::app
