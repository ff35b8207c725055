// Streams 200 MB of server-sent-event lines over loopback through the line transport and, in the same
// run, through the curl command line tool: counting the lines (curl -s URL | wc -l, the transport's own
// job) and writing the body away (curl -s URL > /dev/null). Reports the times and the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/net/line_transport.h"
#include "support/http_server.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

constexpr std::size_t totalBytes = 200u << 20;
constexpr std::size_t pieceBytes = 1u << 20;

// One 1 MiB piece of SSE events, each "data: {...}" followed by a blank line.
std::string ssePiece(std::size_t& lines) {
  const std::string event =
      "data: {\"type\":\"content_block_delta\",\"index\":0,\"delta\":{\"type\":\"text_delta\",\"text\":\"Hello, world\"}}\n\n";
  std::string piece;
  lines = 0;
  while (piece.size() + event.size() <= pieceBytes) {
    piece += event;
    ++lines;
  }
  return piece;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `curl -s URL`, its output to /dev/null or, with `countLines`, through `wc -l`.
double runCurlCommand(const std::string& url, bool countLines = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"curl", "-s", url};
  if (countLines) args = {"sh", "-c", "curl -s '" + url + "' | wc -l"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  double seconds = secondsSince(start);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_SSELinesOverLoopback(benchmark::State& state) {
  std::size_t linesPerPiece = 0;
  std::string piece = ssePiece(linesPerPiece);
  const std::size_t pieces = totalBytes / piece.size();
  quv::test::HTTPServer server;
  server.setHandler([&](const quv::test::RecordedRequest&) {
    return quv::test::Response{200, {{"Content-Type", "text/event-stream"}}, {quv::test::Repeat{piece, pieces}},
                               quv::test::Framing::chunked};
  });
  const std::string url = server.url("/v1/messages");

  double transportSeconds = 0, curlSeconds = 0, wcSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    quv::HTTPRequest request;
    request.url = url;
    auto stream = quv::CurlLineTransport().lines(request);
    std::size_t lines = 0, bytes = 0;
    while (auto popped = stream.pop()) {
      ++lines;
      bytes += popped.value->size();
    }
    transportSeconds += secondsSince(start);
    if (stream.error() || lines != pieces * linesPerPiece * 1) {
      state.SkipWithError("the transport lost lines or failed");
      return;
    }
    benchmark::DoNotOptimize(bytes);

    const double curl = runCurlCommand(url);
    const double wc = runCurlCommand(url, true);
    if (curl < 0 || wc < 0) {
      state.SkipWithError("curl command failed");
      return;
    }
    curlSeconds += curl;
    wcSeconds += wc;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pieces * piece.size()));
  state.counters["transport_s"] = transportSeconds / static_cast<double>(state.iterations());
  state.counters["curl_cli_s"] = curlSeconds / static_cast<double>(state.iterations());
  state.counters["curl_wc_s"] = wcSeconds / static_cast<double>(state.iterations());
  state.counters["ratio"] = transportSeconds / curlSeconds;
  state.counters["ratio_wc"] = transportSeconds / wcSeconds;
}

BENCHMARK(BM_SSELinesOverLoopback)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
