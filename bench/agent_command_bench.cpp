// The agent's command terminal under a flood: the coloured log (see terminal_log.h), as the pty hands it on in
// 64 KiB reads, through AgentCommand (the view, the three captures and the silence timer's restart per read)
// beside the same bytes fed to a TerminalView alone, in the same run. Target: the captures add under 10 %.
// Also the result text of a full capture: terminal_text::plain on 4 MiB of the log beside `col -b` on the same
// bytes (a program that also replays carriage returns and backspaces onto lines).
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>

#include "app/model/runtime/main_timers.h"
#include "app/panes/agent_command.h"
#include "app/terminal/terminal_view.h"
#include "engine/foundation/terminal_text.h"
#include "paired_runs.h"
#include "terminal_log.h"

namespace {

using namespace quv;
using namespace bench::terminal_log;

constexpr std::size_t readSize = app::PtyProcess::readPiece;

double megabytesPerSecond(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / (1 << 20) / seconds; }

void intoCommand() {
  static app::MainTimers timers(Clock::system());
  app::AgentCommandOptions options;
  options.timers = &timers;
  app::AgentCommand command("cat log", TerminalLaunch{}, options, nullptr);
  const std::string& bytes = theLog().asDelivered;
  for (std::size_t at = 0; at < bytes.size(); at += readSize) command.received(std::string_view(bytes).substr(at, readSize));
  benchmark::DoNotOptimize(command.rawSize());
}

void intoView() {
  app::TerminalView view;
  view.resize(app::TerminalView::firstFrame);
  const std::string& bytes = theLog().asDelivered;
  for (std::size_t at = 0; at < bytes.size(); at += readSize) view.feed(std::string_view(bytes).substr(at, readSize));
  benchmark::DoNotOptimize(view.rows());
}

void BM_AgentCommand_vs_ViewAlone(benchmark::State& state) {
  theLog();
  for (auto _ : state) {
    const bench::PairedMedians m = bench::pairedMedians(3, intoCommand, intoView);
    state.SetIterationTime(m.ours);
    state.counters["MB_s"] = megabytesPerSecond(theLog().asDelivered.size(), m.ours);
    state.counters["view_alone_MB_s"] = megabytesPerSecond(theLog().asDelivered.size(), m.reference);
    state.counters["ratio"] = m.ratio;
  }
}

const std::string& fullCapture() {
  static const std::string bytes = theLog().asDelivered.substr(0, app::AgentCommand::rawLimit);
  return bytes;
}

void colB() {
  static const std::string file = [] {
    std::string path = (std::filesystem::temp_directory_path() / "quv-agent-command-bench.txt").string();
    std::ofstream(path, std::ios::binary) << fullCapture();
    return path;
  }();
  std::FILE* pipe = ::popen(("col -b < '" + file + "' > /dev/null").c_str(), "r");
  if (pipe) ::pclose(pipe);
}

void BM_PlainText_vs_ColB(benchmark::State& state) {
  for (auto _ : state) {
    const bench::PairedMedians m =
        bench::pairedMedians(5, [] { benchmark::DoNotOptimize(terminal_text::plain(fullCapture())); }, colB);
    state.SetIterationTime(m.ours);
    state.counters["MB_s"] = megabytesPerSecond(fullCapture().size(), m.ours);
    state.counters["col_b_MB_s"] = megabytesPerSecond(fullCapture().size(), m.reference);
    state.counters["ratio"] = m.ratio;
  }
}

BENCHMARK(BM_AgentCommand_vs_ViewAlone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainText_vs_ColB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(theLog().file);
  return 0;
}
