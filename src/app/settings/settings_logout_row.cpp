/*
 * Runs the sign-out from button to confirmation. refresh() derives the button and the refusal text
 * from the model's runs, the session and signingOut_; changes of runs or session reach it through
 * the coalescer. A click goes to ask(), which opens the box, and the box's finished signal leads
 * to confirmed() if its sign-out button was clicked.
 */
#include "app/settings/settings_logout_row.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/text_colour.h"
#include "app/model/account/account_models.h"
#include "app/model/app_model.h"
#include "app/model/sessions/state/sessions_runs.h"
#include "app/settings/settings_form.h"
#include "app/settings/settings_frame_texts.h"
#include "app/style/quv_colors.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

namespace texts = settings_frame_texts;

QString t(std::string_view key) { return QString::fromStdString(QuvStrings::t(key)); }

}  // namespace

const ColorPair SettingsLogoutRow::labelColour = QuvColors::dynamic(0xA5342D, 0xE58A84);

// The account topic must be an AccountModels: the cast is to a reference and throws std::bad_cast
// otherwise.
SettingsLogoutRow::SettingsLogoutRow(AppModel& model, const ViewEnv& view, QWidget* parent,
                                     std::function<void()> signOut)
    : QWidget(parent), model_(model), account_(dynamic_cast<AccountModels&>(*model.topics().account)), view_(view),
      signOut_(std::move(signOut)) {
  setObjectName(QStringLiteral("SettingsLogoutRow"));
  if (!signOut_) signOut_ = [this] { account_.signOut(); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 10, 16, 10);
  column->setSpacing(4);
  button_ = new QPushButton;
  button_->setObjectName(QStringLiteral("logout"));
  button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  button_->setMinimumHeight(32);
  connect(button_, &QPushButton::clicked, this, &SettingsLogoutRow::ask);
  column->addWidget(button_);
  blocked_ = new ToneLabel(t(texts::runningBlock), QuvColors::secondary, *view_.appearance);
  blocked_->setObjectName(QStringLiteral("runningBlock"));
  blocked_->setFont(view_.fonts.font(TextStyle::caption));
  column->addWidget(blocked_, 0, Qt::AlignHCenter);
  // Taken before the first refresh(), so that one sees no change of presence.
  sessionAbsent_ = !account_.session->has_value();
  connect(&model_.publisher(), &Publisher::changed, this, [this](Field field) {
    if (field.is(SessionsField::runs)) coalescer_.mark(field);
  });
  connect(&account_.publisher, &Publisher::changed, this, [this](Field field) {
    if (field.is(AccountField::session)) coalescer_.mark(field);
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  // The button's colour is resolved in refresh(), so a scheme change has to run it too.
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { refresh(); });
  refresh();
}

void SettingsLogoutRow::refresh() {
  // A confirmed sign-out lasts until the session comes or goes.
  const bool absent = !account_.session->has_value();
  // Suppose a session is present and sign-out was confirmed: a change of runs finds absent still
  // false and the button stays busy. When the session goes, absent turns true, differs from the
  // stored false, and the busy state ends.
  if (absent != sessionAbsent_) signingOut_ = false;
  sessionAbsent_ = absent;
  const bool running = !model_.state().runs->empty();
  button_->setText(t(signingOut_ ? texts::logoutBusy : texts::logout));
  button_->setEnabled(!running && !signingOut_);
  setTextColour(button_, view_.appearance->resolve(labelColour));
  blocked_->setVisible(running);
}

void SettingsLogoutRow::ask() {
  // One question at a time: a second call while the box is open does nothing.
  if (box_) return;
  confirm_.request();
  auto* box = new QMessageBox(window());
  box->setObjectName(QStringLiteral("logoutConfirm"));
  box->setWindowModality(Qt::WindowModal);
  box->setIcon(QMessageBox::NoIcon);
  box->setWindowTitle(t(texts::confirmTitle));
  box->setText(t(texts::confirmTitle));
  box->setInformativeText(t(texts::confirmMessage));
  QPushButton* yes = box->addButton(t(texts::logout), QMessageBox::DestructiveRole);
  QPushButton* no = box->addButton(t(texts::cancel), QMessageBox::RejectRole);
  // Cancel is both the default and the Escape button, so neither Enter on the default nor Escape
  // signs out.
  box->setDefaultButton(no);
  box->setEscapeButton(no);
  // However the box closes, the question ends; only its sign-out button signs out first.
  connect(box, &QDialog::finished, this, [this, box, yes] {
    if (box->clickedButton() == yes) confirmed();
    confirm_.cancel();
    // The box is still emitting its signal here, so it must not be deleted directly. box_ is
    // cleared at once, which lets ask() open a new box before the old one is gone.
    box->deleteLater();
    if (box_ == box) box_ = nullptr;
  });
  box_ = box;
  confirmButton_ = yes;
  // Returns immediately; the answer arrives through the finished signal.
  box->open();
}

void SettingsLogoutRow::confirmed() {
  // Only the first activation of an open question signs out.
  if (!confirm_.confirm()) return;
  // The busy state is set before signOut_ runs, so a session change caused by the call finds it
  // set and can clear it.
  signingOut_ = true;
  refresh();
  signOut_();
}

}  // namespace quv::app
