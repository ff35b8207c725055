/*
 * Drives four connection statuses along one fake clock until each has reached a different badge,
 * then draws them one per row beside a sample usage text. A line owns its own network, power and
 * focus objects, which feed its events, which feed its status. The differences between badges come
 * from the starting network state and from when the "models" result turns true or false.
 */
#include "connection_badges_window.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <functional>

#include "app/controls/connection_badge_view.h"
#include "app/model/runtime/connection_events.h"
#include "app/model/runtime/connection_status.h"
#include "app/style/quv_colors.h"
#include "support/app/fake_time.h"

namespace quv::scenarios {

// One status bar's connection: the desktop state (offline or not), its events and its status.
struct Line {
  // Members are initialised in declaration order, so the three sources must stay above events, and
  // events above status, which refer to them. Events are started before any result is recorded.
  Line(bool reachable, app::MainTimers& timers)
      : network(reachable), events(network, power, focus), status(events, timers) {
    events.startIfNeeded();
  }
  app::Reachability network;
  app::Power power;
  app::Focus focus;
  app::ConnectionEvents events;
  app::ConnectionStatus status;
};

// The clock comes first because the lines take its timers; it is also destroyed last.
struct ConnectionBadgesWindow::Rows {
  test::FakeTime time;
  Line connecting{true, time.timers()};
  Line reconnecting{true, time.timers()};
  Line offline{false, time.timers()};
  Line connected{true, time.timers()};
};

ConnectionBadgesWindow::ConnectionBadgesWindow(app::ViewEnv& view, QWidget* parent)
    : QWidget(parent), rows_(std::make_unique<Rows>()) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  // The colour is resolved once, here, so it stays as it was at construction.
  palette.setColor(QPalette::Window, view.appearance->resolve(app::QuvColors::paper));
  setPalette(palette);

  // One timeline: every status reaches its badge by 3.6 s.
  Rows& rows = *rows_;
  for (Line* line : {&rows.connecting, &rows.reconnecting, &rows.offline, &rows.connected}) {
    line->status.set("models", false);
  }
  // Times are absolute and must grow. The reconnecting line succeeds at 0.5 s and fails again at 1
  // s, so at 3.6 s it has been down for 2.6 s after a success. The connecting line has failed
  // since 0 with no success, and the connected one first succeeds at 3.5 s, 0.1 s before the end.
  rows.time.advanceTo(0.5);
  rows.reconnecting.status.set("models", true);
  rows.time.advanceTo(1);
  rows.reconnecting.status.set("models", false);
  rows.time.advanceTo(3.5);
  rows.connected.status.set("models", true);
  rows.time.advanceTo(3.6);

  auto* column = new QVBoxLayout(this);
  for (Line* line : {&rows.connecting, &rows.reconnecting, &rows.offline, &rows.connected}) {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(0);
    auto* usage = new QLabel(QStringLiteral("claude-sonnet-4-5 · 기본 · 12% 사용"));
    usage->setFont(view.fonts.font(app::TextStyle::caption));
    QPalette secondary = usage->palette();
    secondary.setColor(QPalette::WindowText, view.appearance->resolve(app::QuvColors::secondary));
    usage->setPalette(secondary);
    auto* badge = new app::ConnectionBadgeView(line->status, *view.appearance);
    badge->setFont(view.fonts.font(app::TextStyle::caption));
    row->addWidget(usage);
    row->addWidget(badge);
    row->addStretch(1);
    column->addWidget(bar);
  }
  column->addStretch(1);
}

ConnectionBadgesWindow::~ConnectionBadgesWindow() = default;

}  // namespace quv::scenarios
