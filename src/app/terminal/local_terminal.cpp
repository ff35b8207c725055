#include "app/terminal/local_terminal.h"

namespace quv::app {

LocalTerminal::LocalTerminal(int rows, int columns, PtyProcess::Options options, QObject* parent)
    : QObject(parent), screen_(rows, columns), process_(options, this) {
  TerminalScreen::Events screenEvents;
  screenEvents.output = [this](std::string_view bytes) { process_.write(bytes); };
  screenEvents.titleChanged = [this](const std::string& title) {
    if (events_.titleChanged) events_.titleChanged(title);
  };
  screenEvents.bell = [this] {
    if (events_.bell) events_.bell();
  };
  screenEvents.damaged = [this](const ScreenDamage& damage) {
    if (events_.damaged) events_.damaged(damage);
  };
  screen_.setEvents(std::move(screenEvents));
  process_.onOutput = [this](std::string_view bytes) { screen_.feed(bytes); };
  process_.onEnd = [this](const PtyEnd& end) {
    screen_.feedOwnLine(TerminalLaunch::endedMessage(end.exitCode));
    if (events_.ended) events_.ended(end.exitCode);
  };
}

std::expected<void, LaunchError> LocalTerminal::start(const TerminalLaunch& launch) {
  PtySpec spec;
  spec.program = launch.shell;
  spec.arguments = launch.args;
  spec.environment = launch.environment;
  spec.directory = launch.directory;
  spec.rows = screen_.rows();
  spec.columns = screen_.columns();
  auto started = process_.start(spec);
  if (!started && events_.startFailed) events_.startFailed(started.error().describe());
  return started;
}

void LocalTerminal::resize(int rows, int columns) {
  screen_.resize(rows, columns);
  process_.resize(screen_.rows(), screen_.columns());
}

}  // namespace quv::app
