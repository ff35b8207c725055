/*
 * Wires a TerminalView to a PtyProcess in both directions. Typed bytes and new sizes go to the
 * process, and its output comes back to the view. At the end the closing line is written before
 * the owner's callback runs.
 */
#include "app/terminal/local_terminal.h"

#include "app/terminal/terminal_view.h"

namespace quv::app {

LocalTerminal::LocalTerminal(TerminalView& view, PtyProcess::Options options)
    : QObject(&view), view_(view), process_(options, this) {
  connect(&view, &TerminalView::typed, this,
          [this](const QByteArray& bytes) { process_.write(std::string_view(bytes.constData(), bytes.size())); });
  // The signal gives columns first, while resize takes rows first.
  connect(&view, &TerminalView::sizeChanged, this, [this](int columns, int rows) { process_.resize(rows, columns); });
  process_.onOutput = [this](std::string_view bytes) { view_.feed(bytes); };
  process_.onEnd = [this](const PtyEnd& end) {
    view_.feedOwnLine(TerminalLaunch::endedMessage(end.exitCode));
    if (events_.ended) events_.ended(end.exitCode);
  };
}

LocalTerminal::~LocalTerminal() {
  // Both callbacks reach view_, whose own part is already destroyed when QObject deletes its
  // children.
  process_.onOutput = nullptr;
  process_.onEnd = nullptr;
}

std::expected<void, LaunchError> LocalTerminal::start(const TerminalLaunch& launch) {
  PtySpec spec;
  spec.program = launch.shell;
  spec.arguments = launch.args;
  spec.environment = launch.environment;
  spec.directory = launch.directory;
  spec.rows = view_.rows();
  spec.columns = view_.columns();
  auto started = process_.start(spec);
  if (!started && events_.startFailed) events_.startFailed(started.error().describe());
  return started;
}

}  // namespace quv::app
