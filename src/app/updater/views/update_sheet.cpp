/*
 * Builds all the widgets once and afterwards only shows, hides, enables or relabels them in
 * `refresh`. The buttons do not touch the widgets themselves: a click calls the updater through
 * `update_actions`, the updater changes its state and signals it, and `refresh` reads that state
 * back. Changes of the model and of the colour scheme lead to the same `refresh`, so it has to be
 * correct from any state and when run repeatedly. While the state is `working`, each way of
 * closing the sheet is refused.
 */
#include "app/updater/views/update_sheet.h"

#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/sheets/sheet_parts.h"
#include "app/style/quv_colors.h"
#include "app/updater/views/update_actions.h"
#include "core/settings/quv_strings.h"
#include "core/update/check/update_line.h"
#include "engine/goals/loop_restart.h"

namespace quv::app {
namespace {

QString t(std::string_view key, const std::map<std::string, std::string>& values = {}) {
  return QString::fromStdString(QuvStrings::t(key, values, "ko"));
}

QPushButton* button(const QString& title, const char* name) {
  auto* made = new QPushButton(title);
  made->setObjectName(QString::fromLatin1(name));
  // Buttons in a QDialog are auto-default otherwise, and Return could then press whichever has the
  // focus, such as Close or the check. With this off, Return is left to the default that `refresh`
  // sets.
  made->setAutoDefault(false);
  return made;
}

}  // namespace

UpdateSheet::UpdateSheet(AppModel& model, AppUpdater& updater, const ViewEnv& view, QWidget* parent)
    : QDialog(parent), model_(model), updater_(updater), view_(view) {
  setObjectName(QStringLiteral("updateSheet"));
  setWindowModality(Qt::WindowModal);
  setWindowTitle(t("common.update.title"));
  setFixedWidth(sheetWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  column->addWidget(sheet_parts::title(view_, "arrow.down.circle", QuvStrings::t("common.update.title", {}, "ko")));
  current_ = sheet_parts::label(view_, TextStyle::body, "currentVersion", false);
  current_->setText(t("common.update.current", {{"v", model_.version()}}));
  column->addWidget(current_);
  // `true` makes the rows show the running-session note for a prepared move too, since this sheet
  // has an install button for it.
  rows_ = new UpdateStateRows(view_, true);
  column->addWidget(rows_);
  noticeHint_ = sheet_parts::label(view_, TextStyle::caption, "noticeHint", true);
  noticeHint_->setText(t("desktop.update.noticeHint"));
  column->addWidget(noticeHint_);
  // The link's label is made from the running version, so without one there is no link and `move_`
  // stays null; `refresh` tests for that.
  if (const auto& current = updater_.current()) {
    move_ = button(QString::fromStdString(UpdateLine::moveLabel(*current)), "moveLink");
    move_->setFlat(true);
    move_->setCursor(Qt::PointingHandCursor);
    move_->setFont(view_.fonts.font(TextStyle::caption));
    QPalette palette = move_->palette();
    palette.setColor(QPalette::ButtonText, view_.appearance->resolve(QuvColors::accent));
    move_->setPalette(palette);
    connect(move_, &QPushButton::clicked, this, [this] { update_actions::checkMove(model_, updater_); });
    column->addWidget(move_, 0, Qt::AlignLeft);
  }
  loopNote_ = sheet_parts::label(view_, TextStyle::caption, "loopNote", true);
  column->addWidget(loopNote_);

  auto* buttons = new QHBoxLayout;
  close_ = button(t("desktop.dialog.close"), "closeButton");
  connect(close_, &QPushButton::clicked, this, &UpdateSheet::reject);
  buttons->addWidget(close_, 0, Qt::AlignVCenter);
  buttons->addStretch(1);
  check_ = button(t("common.update.check"), "checkButton");
  connect(check_, &QPushButton::clicked, this, [this] { update_actions::check(model_, updater_); });
  buttons->addWidget(check_, 0, Qt::AlignVCenter);
  install_ = button(t("desktop.update.install"), "installButton");
  connect(install_, &QPushButton::clicked, this, [this] { update_actions::install(model_, updater_); });
  buttons->addWidget(install_, 0, Qt::AlignVCenter);
  installVersion_ = button(QString(), "installVersionButton");
  connect(installVersion_, &QPushButton::clicked, this, [this] { update_actions::install(model_, updater_); });
  buttons->addWidget(installVersion_, 0, Qt::AlignVCenter);
  column->addLayout(buttons);

  // Model changes come through the coalescer, updater changes directly. Of the updater's fields
  // only `state` matters here; the notice and the sheet flag are not drawn.
  coalescer_.watch(model_.publisher());
  connect(&updater_, &AppUpdater::changed, this, [this](AppUpdater::Field field) {
    if (field == AppUpdater::Field::state) refresh();
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  connect(view_.appearance.get(), &Appearance::schemeChanged, this, [this] { refresh(); });
  // The signals tell only of later changes, so the first look has to be set here.
  refresh();
}

void UpdateSheet::refresh() {
  using Kind = AppUpdater::State::Kind;
  const AppUpdater::State& state = updater_.state();
  const bool running = update_actions::running(model_);
  const bool checking = state.is(Kind::checking);
  rows_->follow(state, running);
  // Neither a check nor a move may start during an install or another check. A running session
  // does not block them; it blocks only the two install buttons.
  if (move_) move_->setEnabled(!busy() && !checking);
  // Without a loops topic the count is 0 and the note stays hidden.
  const std::size_t loops = model_.topics().loops ? model_.topics().loops->loopCount() : 0;
  loopNote_->setVisible(loops > 0);
  // The prefix is a string_view, so its length is passed along instead of relying on a terminator.
  loopNote_->setText(QString::fromUtf8(loopNotePrefix.data(), static_cast<qsizetype>(loopNotePrefix.size())) +
                     QString::fromStdString(loop_restart::note(static_cast<std::int64_t>(loops))));
  close_->setEnabled(!busy());
  check_->setEnabled(!busy() && !checking);
  // At most one install button is visible, as the state has one kind at a time: `available` shows
  // this one, `moveReady` the other, and any other kind neither.
  install_->setVisible(state.is(Kind::available));
  install_->setEnabled(!running);
  // Return installs the available version; the move's install has no key.
  install_->setDefault(state.is(Kind::available));
  installVersion_->setVisible(state.is(Kind::moveReady));
  installVersion_->setEnabled(!running);
  // Set in every state, though `text` is a version only in some: during `working` it holds the
  // step. That does no harm, because the button is visible only in `moveReady`, where "1.4.0"
  // would give the label for 1.4.0.
  installVersion_->setText(t("desktop.update.installVersion", {{"v", state.text}}));
  sheet_parts::recolour(view_, this);
}

// Escape and the Close button both end up here. Disabling the button would not stop Escape, hence
// the test.
void UpdateSheet::reject() {
  if (busy()) return;
  QDialog::reject();
}

void UpdateSheet::closeEvent(QCloseEvent* event) {
  // A close asked of the window itself arrives as an event; ignoring it keeps the sheet open until
  // the install leaves `working`.
  if (busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void UpdateSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Showing the sheet again after a result or a failure starts nothing, because the state is then
  // no longer `idle`; the user has the check button for that.
  update_actions::checkWhileIdle(model_, updater_);
}

}  // namespace quv::app
