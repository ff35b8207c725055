/*
 * Draws the sheet wholly from the account topic's sign-in state, building a new content widget on
 * each change instead of editing the old one. The constructor draws the state already there; later
 * draws come from the topic's publisher or from a change of colour scheme. The buttons do not
 * touch the drawing themselves: they go to the operations, the opener or the clipboard, and a new
 * state comes back through the publisher. The slots read the state again when clicked and do
 * nothing if the authorization has gone.
 */
#include "app/sheets/sign_in_sheet.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/text_colour.h"
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/sheets/sign_in_sheet_texts.h"
#include "app/sheets/wrapped_address.h"
#include "app/style/quv_colors.h"
#include "app/style/quv_mark.h"
#include "core/settings/login_screen.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

namespace texts = sign_in_sheet_texts;

constexpr int kAddressGap = 6;  // between the address and its copy button

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Outside text (server names, messages, codes) is never read as rich text.
QLabel* plainLabel(const QString& text, const QString& name) {
  // Made without a parent; the layout it is added to gives it one.
  auto* label = new QLabel(text);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  return label;
}

QProgressBar* spinner(const QString& name) {
  auto* busy = new QProgressBar;
  busy->setObjectName(name);
  // An empty range puts the bar in its busy mode, which shows movement and no share of work done.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(120, 6);
  return busy;
}

// The address the browser button opens, which the sheet also shows.
const std::string& addressOf(const DeviceAuthorization& authorization) {
  // The complete address is optional in the device sign-in standard and already carries the user
  // code; without it the user types the code on the plain page. The result refers into
  // `authorization`, so it must be used before the state changes.
  return authorization.verificationURIComplete ? *authorization.verificationURIComplete
                                               : authorization.verificationURI;
}

}  // namespace

// Requires the account topic to be an AccountModels: the cast is to a reference and throws
// std::bad_cast otherwise.
SignInSheet::SignInSheet(AppModel& model, const ViewEnv& view, QWidget* parent, Ops ops)
    : QDialog(parent), account_(dynamic_cast<AccountModels&>(*model.topics().account)), view_(view),
      opener_(model.env().opener.get()), ops_(std::move(ops)) {
  setObjectName(QStringLiteral("SignInSheet"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(sheetWidth);
  // Filling the empty operations here lets reject() and the retry button call them unchecked;
  // calling an empty std::function would throw.
  if (!ops_.cancel) ops_.cancel = [this] { account_.cancelSignIn(); };
  if (!ops_.retry) ops_.retry = [this] { account_.signInRetry(); };
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(16);
  // The sheet takes the size its layout asks for, so its height follows each state's content. The
  // width agrees with sheetWidth: 332 of content plus two margins of 24 make 380.
  column_->setSizeConstraint(QLayout::SetFixedSize);
  column_->addWidget(new QuvMark(48, this), 0, Qt::AlignHCenter);
  // With the sheet as context object the connection ends when the sheet is destroyed. Changes to
  // other account fields cause no redraw.
  connect(&account_.publisher, &Publisher::changed, this, [this](Field field) {
    if (field.is(AccountField::signIn)) redraw();
  });
  // Label colours and the copy icons are resolved while drawing, so a new scheme needs a new
  // drawing.
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { redraw(); });
  redraw();
}

void SignInSheet::reject() {
  // Whichever way the user closes the sheet, a sign-in still under way ends with it.
  if (account_.signIn->has_value()) ops_.cancel();
  QDialog::reject();
}

// Builds the new content completely, then swaps it for the old. The kind of state picks the part
// above the last button: progress, code and address, or failure with a retry. With no state, or a
// code state that has no authorization, that part stays empty and just the last button is drawn.
void SignInSheet::redraw() {
  const std::optional<SignInState>& state = *account_.signIn;
  // A child of the sheet from the start, so that a button inside can find its dialog when it is
  // made the default.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("signInContent"));
  content->setFixedWidth(sheetWidth - 48);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);
  auto headline = [&](const QString& text) {
    QLabel* label = plainLabel(text, QStringLiteral("headline"));
    label->setFont(view_.fonts.font(TextStyle::headline));
    stack->addWidget(label);
  };
  auto copyButton = [&](const QString& name, const QString& help, void (SignInSheet::*copy)()) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(view_.icons->icon("doc.on.doc", view_.appearance->resolve(QuvColors::secondary)));
    button->setToolTip(help);
    button->setAccessibleName(help);
    connect(button, &QToolButton::clicked, this, copy);
    return button;
  };
  auto secondary = [&](const QString& text, const QString& name) {
    QLabel* label = plainLabel(text, name);
    setTextColour(label, view_.appearance->resolve(QuvColors::secondary));
    stack->addWidget(label);
  };
  // Stays null where there is nothing to confirm, as while connecting; then no default is set and
  // the focus is not moved.
  QPushButton* byDefault = nullptr;
  if (state && state->kind == SignInState::Kind::starting) {
    headline(QString::fromStdString(state->server) + qs(texts::headlineEnd));
    auto* row = new QVBoxLayout;
    row->setSpacing(6);
    row->addWidget(spinner(QStringLiteral("progress")), 0, Qt::AlignHCenter);
    QLabel* label = plainLabel(qs(texts::connecting), QStringLiteral("progressLabel"));
    row->addWidget(label);
    stack->addLayout(row);
  } else if (state && state->kind == SignInState::Kind::code && state->authorization) {
    headline(QString::fromStdString(state->server) + qs(texts::headlineEnd));
    secondary(qs(texts::checkCode), QStringLiteral("instruction"));
    auto* row = new QHBoxLayout;
    // The equal stretches on both sides centre the code and its copy button as a pair.
    row->addStretch(1);
    QLabel* code = plainLabel(QString::fromStdString(state->authorization->userCode), QStringLiteral("userCode"));
    QFont mono = view_.fonts.fixed(TextStyle::body);
    mono.setPointSizeF(28);
    mono.setWeight(QFont::DemiBold);
    code->setFont(mono);
    // plainLabel() turned wrapping on; the code has to stay on one line to be compared with the
    // browser's.
    code->setWordWrap(false);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(code, 0, Qt::AlignVCenter);
    row->addWidget(copyButton(QStringLiteral("copyCode"), qs(texts::copyCode), &SignInSheet::copyCode), 0,
                   Qt::AlignVCenter);
    row->addStretch(1);
    stack->addLayout(row);
    auto* addressRow = new QHBoxLayout;
    addressRow->setSpacing(kAddressGap);
    // Whole in the sheet's fixed width, in as many lines as it takes; read-only, so it can be selected whole.
    auto* address = new WrappedAddress(QString::fromStdString(addressOf(*state->authorization)));
    address->setObjectName(QStringLiteral("verificationAddress"));
    address->setAccessibleName(address->toPlainText());
    QToolButton* copy = copyButton(QStringLiteral("copyAddress"), qs(texts::copyAddress), &SignInSheet::copyAddress);
    // The fixed width is read through minimumWidth() because the content has not been laid out yet
    // and width() would not tell it. With a button 24 wide the address gets 332 - 6 - 24 = 302.
    address->fitTo(content->minimumWidth() - kAddressGap - copy->sizeHint().width());
    addressRow->addWidget(address, 0, Qt::AlignVCenter);
    addressRow->addWidget(copy, 0, Qt::AlignVCenter);
    stack->addLayout(addressRow);
    QLabel* warning = plainLabel(qs(sign_in_text::codeWarning), QStringLiteral("codeWarning"));
    warning->setFont(view_.fonts.font(TextStyle::caption));
    setTextColour(warning, view_.appearance->resolve(QuvColors::dynamic(0x8A5A12, 0xD4A95E)));
    stack->addWidget(warning);
    byDefault = new QPushButton(qs(texts::openBrowser));
    byDefault->setObjectName(QStringLiteral("openBrowser"));
    connect(byDefault, &QPushButton::clicked, this, &SignInSheet::openBrowser);
    stack->addWidget(byDefault, 0, Qt::AlignHCenter);
    stack->addWidget(spinner(QStringLiteral("progress")), 0, Qt::AlignHCenter);
  } else if (state && state->kind == SignInState::Kind::failed) {
    headline(qs(texts::failed));
    secondary(QString::fromStdString(state->text), QStringLiteral("message"));
  }
  if (state && state->kind == SignInState::Kind::failed) {
    byDefault = new QPushButton(QString::fromStdString(QuvStrings::t(texts::retryKey)));
    byDefault->setObjectName(QStringLiteral("retry"));
    connect(byDefault, &QPushButton::clicked, this, [this] { ops_.retry(); });
    stack->addWidget(byDefault, 0, Qt::AlignHCenter);
  }
  // Connecting and waiting with a code read as cancel; a failure or no state reads as close. The
  // button ends in reject() either way.
  const bool underWay = state && state->kind != SignInState::Kind::failed;
  auto* cancel = new QPushButton(qs(underWay ? texts::cancel : texts::close));
  cancel->setObjectName(QStringLiteral("cancel"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Return could then end the
  // sign-in.
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &SignInSheet::reject);
  stack->addWidget(cancel, 0, Qt::AlignHCenter);
  if (byDefault != nullptr) {
    byDefault->setDefault(true);
  }
  if (content_ != nullptr) {
    column_->removeWidget(content_);
    // Not deleted directly, since a redraw may be running inside the click of a button in this
    // very content, as when a retry publishes a new state.
    content_->deleteLater();
  }
  content_ = content;
  column_->addWidget(content_);
  // The default button answers Return wherever the focus is in the sheet.
  if (byDefault != nullptr) byDefault->setFocus(Qt::OtherFocusReason);
}

void SignInSheet::openBrowser() {
  const std::optional<SignInState>& state = *account_.signIn;
  // The state may have changed since the button was drawn, and an environment may have no opener;
  // either way the click does nothing.
  if (!state || !state->authorization || opener_ == nullptr) return;
  opener_->openUrl(QUrl(QString::fromStdString(addressOf(*state->authorization))));
}

void SignInSheet::copyAddress() {
  const std::optional<SignInState>& state = *account_.signIn;
  if (!state || !state->authorization) return;
  // Taken from the state and not from the widget, so it is the same address the browser button
  // opens, without the line breaks of the display.
  QGuiApplication::clipboard()->setText(QString::fromStdString(addressOf(*state->authorization)), QClipboard::Clipboard);
}

void SignInSheet::copyCode() {
  const std::optional<SignInState>& state = *account_.signIn;
  if (!state || !state->authorization) return;
  // setText replaces every format the clipboard held.
  QGuiApplication::clipboard()->setText(QString::fromStdString(state->authorization->userCode), QClipboard::Clipboard);
}

}  // namespace quv::app
