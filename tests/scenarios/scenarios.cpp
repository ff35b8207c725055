#include "scenario.h"

#include "connection_badges_window.h"
#include "demo_window.h"
#include "app/controls/yolo_alert.h"
#include "session_list_window.h"
#include "style_kit_window.h"

namespace quv::scenarios {

const std::vector<Scenario>& all() {
  static const std::vector<Scenario> table{
      {"demo", "the text styles in Korean and English, every icon and the named colours", QSize(1560, 860),
       [](Context& context) -> std::unique_ptr<QWidget> { return std::make_unique<DemoWindow>(context.view); }},
      {"style-kit", "every button state at both sizes, the mark at 44, 72 and 880, the title, the state icons",
       QSize(1700, 940),
       [](Context& context) -> std::unique_ptr<QWidget> { return std::make_unique<StyleKitWindow>(context.view); }},
      {"fonts-page", "the fonts page with a saved terminal family that is not installed", QSize(720, 640),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<FontsPageWindow>(context.view, *context.model.env.preferences);
       }},
      {"connection-badges", "the connection badge in a status bar: connecting, reconnecting, offline, connected",
       QSize(720, 220),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<ConnectionBadgesWindow>(context.view);
       }},
      {"yolo-alert", "the question before a session switches to yolo mode", QSize(560, 170),
       [](Context&) -> std::unique_ptr<QWidget> { return std::make_unique<app::YoloAlert>(); }},
      {"session-list", "1,000 sessions: open ones running, waiting and with 3 unread requests, a fork, one in use, "
       "\"지난 30일\" folded", QSize(260, 900), [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::busy);
       }},
      {"session-list-signed-out", "the session list while signed out", QSize(260, 400),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::signedOut);
       }},
      {"session-list-empty", "the session list with no sessions", QSize(260, 400),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::empty);
       }},
      {"session-delete", "the question before a session moves to the trash", QSize(760, 420),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::deleting);
       }},
      {"model-menu", "the model menu open with two sections", QSize(560, 420),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::modelMenu);
       }},
      {"mode-menu", "the mode menu with yolo mode locked by the managed settings", QSize(560, 420),
       [](Context& context) -> std::unique_ptr<QWidget> {
         return std::make_unique<SessionListWindow>(context, SessionListWindow::State::modeMenu);
       }},
  };
  return table;
}

}  // namespace quv::scenarios
