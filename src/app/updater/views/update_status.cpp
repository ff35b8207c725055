/*
 * Builds the widgets once, then sends both the updater's state changes and the coalesced model
 * updates into one refresh(). That method derives the rows and buttons afresh from the updater and
 * the model and keeps nothing between calls, so it may run at any time. Clicks and showing the
 * widget only call into update_actions.
 */
#include "app/updater/views/update_status.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "app/updater/views/update_actions.h"
#include "core/settings/quv_strings.h"

namespace quv::app {
namespace {

QString t(std::string_view key) { return QString::fromStdString(QuvStrings::t(key, {}, "ko")); }

}  // namespace

UpdateStatus::UpdateStatus(AppModel& model, AppUpdater& updater, const ViewEnv& view, QWidget* parent)
    : QWidget(parent), model_(model), updater_(updater), view_(view) {
  setObjectName(QStringLiteral("updateStatusRows"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSizeConstraint(QLayout::SetMinimumSize);
  // Created without a parent: adding it to this widget's layout makes this widget its owner.
  rows_ = new UpdateStateRows(view_, false);
  column->addWidget(rows_);
  auto* buttons = new QHBoxLayout;
  check_ = new QPushButton(t("common.update.check"));
  check_->setObjectName(QStringLiteral("checkButton"));
  connect(check_, &QPushButton::clicked, this, [this] { update_actions::check(model_, updater_); });
  buttons->addWidget(check_);
  install_ = new QPushButton(t("desktop.update.install"));
  install_->setObjectName(QStringLiteral("installButton"));
  connect(install_, &QPushButton::clicked, this, [this] { update_actions::install(model_, updater_); });
  buttons->addWidget(install_);
  buttons->addStretch(1);
  column->addLayout(buttons);

  coalescer_.watch(model_.publisher());
  connect(&updater_, &AppUpdater::changed, this, [this](AppUpdater::Field field) {
    // The rows and buttons read nothing else from the updater, so its other fields need no
    // refresh.
    if (field == AppUpdater::Field::state) refresh();
  });
  connect(&coalescer_, &RefreshCoalescer::refresh, this, [this] { refresh(); });
  // The connections report only later changes, so the current state is filled in here.
  refresh();
}

void UpdateStatus::refresh() {
  using Kind = AppUpdater::State::Kind;
  const AppUpdater::State& state = updater_.state();
  const bool running = update_actions::running(model_);
  rows_->follow(state, running);
  check_->setEnabled(!state.is(Kind::checking) && !state.is(Kind::working));
  // With a version available during a session, the button is visible but disabled.
  install_->setVisible(state.is(Kind::available));
  install_->setEnabled(!running);
}

void UpdateStatus::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events can repeat; the idle condition keeps them from starting another check.
  update_actions::checkWhileIdle(model_, updater_);
}

}  // namespace quv::app
