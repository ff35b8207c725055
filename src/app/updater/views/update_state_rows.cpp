/*
 * Draws the updater's state as either a spinner with a text or a plain text line, with two
 * captions below. The widgets are made once, and `follow` sets each of them from its two arguments
 * alone, so nothing of the state shown before remains. It does not listen to the updater: the
 * owner has to call `follow` at each change of the state or of the running sessions.
 */
#include "app/updater/views/update_state_rows.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

#include "app/controls/scheme_bindings.h"
#include "app/sheets/sheet_parts.h"
#include "app/style/quv_colors.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

QString t(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return QString::fromStdString(QuvStrings::t(key, values, "ko"));
}

}  // namespace

UpdateStateRows::UpdateStateRows(const ViewEnv& view, bool noteOnMove, QWidget* parent)
    : QWidget(parent), view_(view), noteOnMove_(noteOnMove) {
  setObjectName(QStringLiteral("updateState"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  spinnerRow_ = new QWidget;
  spinnerRow_->setObjectName(QStringLiteral("spinnerRow"));
  auto* row = new QHBoxLayout(spinnerRow_);
  row->setContentsMargins(0, 0, 0, 0);
  auto* spinner = new QProgressBar;
  // An equal minimum and maximum makes Qt draw a busy bar without a percentage.
  spinner->setRange(0, 0);
  spinner->setTextVisible(false);
  spinner->setFixedSize(32, 8);
  row->addWidget(spinner, 0, Qt::AlignVCenter);
  spinnerText_ = sheet_parts::label(view_, TextStyle::body, "spinnerText", false);
  row->addWidget(spinnerText_, 1, Qt::AlignVCenter);
  column->addWidget(spinnerRow_);
  text_ = sheet_parts::label(view_, TextStyle::body, "stateText", false);
  column->addWidget(text_);
  hint_ = sheet_parts::label(view_, TextStyle::caption, "installHint", true);
  hint_->setText(t("desktop.update.installHint"));
  column->addWidget(hint_);
  // The sheet dims it; the settings window shows it in the plain caption.
  runningNote_ = sheet_parts::label(view_, TextStyle::caption, "runningNote", noteOnMove_);
  runningNote_->setText(t("desktop.update.runningBlock"));
  column->addWidget(runningNote_);
  // Gives the rows a consistent look before the owner's first call.
  follow(AppUpdater::State::idle(), false);
}

void UpdateStateRows::follow(const AppUpdater::State& state, bool running) {
  using Kind = AppUpdater::State::Kind;
  // `idle` counts as spinning, so a view that starts its check as it appears shows no empty line
  // first.
  const bool spinning = state.is(Kind::idle) || state.is(Kind::checking) || state.is(Kind::working);
  spinnerRow_->setVisible(spinning);
  // `working` names its own step; `idle` and `checking` share the checking text.
  spinnerText_->setText(state.is(Kind::working) ? QString::fromStdString(state.text) : t("common.update.checking"));
  QString text;
  switch (state.kind) {
    case Kind::upToDate: text = t("common.update.upToDate"); break;
    case Kind::available: text = t("common.update.available", {{"v", state.text}}); break;
    case Kind::moveReady: text = QString::fromStdString(state.confirmation); break;
    case Kind::failed: text = QString::fromStdString(state.text); break;
    // The spinning kinds leave the text empty, and the line is hidden for them below.
    default: break;
  }
  text_->setText(text);
  text_->setVisible(!spinning);
  const bool failed = state.is(Kind::failed);
  // Only a failure can be selected, so that its message can be copied. The flags are set each
  // time, which takes the selection away again after a later success.
  text_->setTextInteractionFlags(failed ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                        : Qt::NoTextInteraction);
  followTextColour(text_, *view_.appearance, failed ? QuvColors::red : QuvColors::ink);
  hint_->setVisible(state.is(Kind::available));
  // With a session running, `available` shows the note in every owner, `moveReady` only where
  // `noteOnMove_` is set, and `upToDate` nowhere, as there is no install to hold back.
  runningNote_->setVisible(running && (state.is(Kind::available) || (noteOnMove_ && state.is(Kind::moveReady))));
  sheet_parts::recolour(view_, this);
}

}  // namespace quv::app
