// The Codex session's reading of a turn: 200,000 answer-delta lines as the CLI writes them (and the turn's end),
// each routed as the reader thread routes it and read by turn() as the pool reads it, against one JSONValue parse
// of each of the same lines. Target: within 2.5 times the reference.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/agentcli/codex_session.h"
#include "engine/json/json_value.h"
#include "paired_runs.h"

namespace {

constexpr int kDeltas = 200'000;

std::vector<std::string> deltaLines() {
  std::vector<std::string> lines;
  lines.reserve(kDeltas + 1);
  for (int i = 0; i < kDeltas; ++i) {
    lines.push_back(R"({"method":"item/agentMessage/delta","params":{"threadId":"01a28107-e5cb-7a92-92b8-cb799c62e3c3",)"
                    R"("turnId":"01a28107-fc19-7701-98da-cc1114278e7f","itemId":"msg_1","delta":"word )" +
                    std::to_string(i % 100) + R"( \"of\" an answer"}})");
  }
  lines.push_back(R"({"method":"turn/completed","params":{"threadId":"01a28107-e5cb-7a92-92b8-cb799c62e3c3",)"
                  R"("turn":{"id":"01a28107-fc19-7701-98da-cc1114278e7f","items":[],"status":"completed","error":null}}})");
  return lines;
}

// A session over a CLI that only answers the opening (sed, which every machine has); the lines are routed by hand.
struct Session {
  std::filesystem::path dir;
  std::shared_ptr<quv::CodexSession> session;
  Session() {
    char folder[] = "/tmp/quv-codex-bench-XXXXXX";
    dir = ::mkdtemp(folder);
    const auto cli = dir / "cli";
    std::ofstream(cli) << "#!/bin/sh\nexec /bin/sed -u"
                          " -e '/\"method\":\"thread\\/start\"/{s/^{\"id\":\\([0-9]*\\),.*$/"
                          "{\"id\":\\1,\"result\":{\"thread\":{\"id\":\"t\"}}}/;b}'"
                          " -e 's/,\"method\".*$/}/'\n";
    ::chmod(cli.c_str(), 0755);
    quv::OllamaLaunch launch;
    launch.path = cli.string();
    launch.model = "m";
    launch.ollamaBase = "http://127.0.0.1:1";
    auto started = quv::CodexSession::start(launch, {}, false);
    if (!started) std::abort();
    session = *started;
  }
  ~Session() {
    session->kill();
    std::filesystem::remove_all(dir);
  }
};

std::size_t routeAndTurn(quv::CodexSession& session, const std::vector<std::string>& lines) {
  std::size_t streamed = 0;
  const quv::WrapperEvents onEvent = [&](quv::ProviderEvent event) {
    if (const auto* delta = std::get_if<quv::ProviderEvent::TextDelta>(&event.value)) streamed += delta->text.size();
  };
  for (const auto& line : lines) session.route(line);
  auto step = session.turn(onEvent, {});
  if (!step || step->blocks.size() != 1) std::abort();
  return streamed;
}

std::size_t parseEach(const std::vector<std::string>& lines) {
  std::size_t objects = 0;
  for (const auto& line : lines) {
    auto value = quv::JSONValue::parse(line);
    if (value && value->isObject()) ++objects;
  }
  return objects;
}

void BM_CodexDeltaLines(benchmark::State& state) {
  static const std::vector<std::string> lines = deltaLines();
  Session rig;
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(
        5, [&] { benchmark::DoNotOptimize(routeAndTurn(*rig.session, lines)); },
        [&] { benchmark::DoNotOptimize(parseEach(lines)); });
    state.SetIterationTime(medians.ours);
  }
  state.counters["session_ms"] = medians.ours * 1e3;
  state.counters["jsonvalue_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
  state.counters["target"] = 2.5;
}

}  // namespace

BENCHMARK(BM_CodexDeltaLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
