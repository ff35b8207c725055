// The bridge's request reader against a plain recv loop on one 64 MiB body over loopback, and the wrapped
// CLI's line queue against memchr over the same bytes: one 50 MB line and 1 M short lines, both
// fed in 64 KiB pieces as the output pipe delivers them, every line taken out again. Two references: memchr
// alone (finding the lines, keeping nothing) and memchr with every line gathered and copied out, the least
// any queue that hands out owned lines must do. And the Claude session's decoding of 20 MB of the CLI's
// stream-JSON lines (each line parsed, read as the session reads it and fed to a ClaudeTurn), against
// simdjson's DOM parser parsing the same lines.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <simdjson.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/agentcli/bridge_http.h"
#include "engine/agentcli/claude_lines.h"
#include "engine/json/json_view.h"
#include "engine/agentcli/line_queue.h"
#include "paired_runs.h"

namespace {

constexpr std::size_t kPiece = 64 * 1024;

std::string oneLongLine() {
  std::string body(50u * 1000 * 1000, 'x');
  body.back() = '\n';
  return body;
}

std::string shortLines() {
  const std::string line = R"({"type":"stream_event","event":{"delta":{"text":"hi"}}})"
                           "\n";
  std::string body;
  body.reserve(line.size() * 1'000'000);
  for (int i = 0; i < 1'000'000; ++i) body += line;
  return body;
}

// Each piece is fed, then the lines it completed are taken, as a reader that keeps up takes them.
std::size_t feedAndTake(std::string_view body) {
  quv::LineQueue queue;
  std::stop_source taken;
  taken.request_stop();  // a stopped reader takes what is queued and does not wait
  std::size_t bytes = 0;
  for (std::size_t at = 0; at < body.size(); at += kPiece) {
    queue.feed(body.substr(at, kPiece));
    while (auto line = queue.next(taken.get_token())) bytes += line->size();
  }
  queue.end();
  while (auto line = queue.next()) bytes += line->size();
  return bytes;
}

// The reference: memchr finding every newline in the same pieces, keeping nothing.
std::size_t memchrOnly(std::string_view body) {
  std::size_t lines = 0;
  for (std::size_t at = 0; at < body.size(); at += kPiece) {
    std::string_view piece = body.substr(at, kPiece);
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      ++lines;
      p = static_cast<const char*>(hit) + 1;
    }
  }
  return lines;
}

// The least any queue must do beyond memchr: gather the pieces and copy every line out.
std::size_t memchrAndCopy(std::string_view body) {
  std::string pending;
  std::size_t bytes = 0;
  for (std::size_t at = 0; at < body.size(); at += kPiece) {
    std::string_view piece = body.substr(at, kPiece);
    const char* p = piece.data();
    const char* end = p + piece.size();
    while (const void* hit = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
      const char* stop = static_cast<const char*>(hit);
      pending.append(p, stop);
      std::string line = std::move(pending);
      pending.clear();
      bytes += line.size();
      benchmark::DoNotOptimize(line.data());
      p = stop + 1;
    }
    pending.append(p, end);
  }
  return bytes;
}

void run(benchmark::State& state, const std::string& body) {
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(
        5, [&] { benchmark::DoNotOptimize(feedAndTake(body)); }, [&] { benchmark::DoNotOptimize(memchrOnly(body)); });
    state.SetIterationTime(medians.ours);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
  state.counters["queue_ms"] = medians.ours * 1e3;
  state.counters["memchr_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
  const auto copying = quv::bench::pairedMedians(
      5, [&] { benchmark::DoNotOptimize(feedAndTake(body)); }, [&] { benchmark::DoNotOptimize(memchrAndCopy(body)); });
  state.counters["memchr_copy_ms"] = copying.reference * 1e3;
  state.counters["ratio_to_copy"] = copying.ratio;
}

void BM_LineQueueOneLongLine(benchmark::State& state) {
  static const std::string body = oneLongLine();
  run(state, body);
}

void BM_LineQueueShortLines(benchmark::State& state) {
  static const std::string body = shortLines();
  run(state, body);
}

// One 64 MiB request body sent over a loopback TCP connection, read by the bridge's request reader, and in
// the same run the same bytes read by a plain recv loop into a buffer of the right size (the reference).
struct LoopbackPair {
  int listener = -1;
  std::uint16_t port = 0;
  LoopbackPair() {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 4);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~LoopbackPair() { ::close(listener); }

  // Connects, sends `bytes` from another thread and gives the accepted socket to `read`.
  template <class Read>
  void transfer(const std::string& bytes, Read&& read) {
    std::thread sender([&] {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      quv::bridge_http::writeAll(fd, bytes);
      ::shutdown(fd, SHUT_WR);
      char byte;
      (void)::recv(fd, &byte, 1, 0);  // until the reader is done
      ::close(fd);
    });
    int socket = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    read(socket);
    ::close(socket);
    sender.join();
  }
};

void BM_BridgeBodyOverLoopback(benchmark::State& state) {
  constexpr std::size_t body = std::size_t{1} << 26;
  std::string request = "POST /mcp HTTP/1.1\r\nContent-Length: " + std::to_string(body) + "\r\n\r\n";
  request.append(body, 'x');
  LoopbackPair pair;
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(
        5,
        [&] {
          pair.transfer(request, [](int socket) {
            std::string buffer;
            auto read = quv::bridge_http::readRequest(socket, buffer);
            if (!read || read->body.size() != body) std::abort();
          });
        },
        [&] {
          pair.transfer(request, [&](int socket) {
            std::string all(request.size(), '\0');
            std::size_t got = 0;
            while (got < all.size()) {
              ssize_t n = ::recv(socket, all.data() + got, all.size() - got, 0);
              if (n <= 0) std::abort();
              got += static_cast<std::size_t>(n);
            }
            benchmark::DoNotOptimize(all.data());
          });
        });
    state.SetIterationTime(medians.ours);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
  state.counters["reader_ms"] = medians.ours * 1e3;
  state.counters["recv_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
}

// Model messages as the CLI prints them with partial messages on: stream events around twenty text deltas,
// the "assistant" line, usage, the stop; a run's result every tenth message. Every line carries the CLI's
// session and line ids.
std::vector<std::string> claudeLines(std::size_t bytes) {
  const std::string tail = R"(,"session_id":"1d93574d-214f-4f52-8684-1142a065569b","parent_tool_use_id":null,)"
                           R"("uuid":"7201aaf6-9c98-44b0-bd90-9fcbaca9bcda"})";
  auto event = [&](const std::string& json) { return R"({"type":"stream_event","event":)" + json + tail; };
  std::vector<std::string> lines;
  std::size_t total = 0;
  auto add = [&](std::string line) {
    total += line.size() + 1;
    lines.push_back(std::move(line));
  };
  for (int message = 0; total < bytes; ++message) {
    const std::string id = "msg_" + std::to_string(message);
    add(event(R"({"type":"message_start","message":{"id":")" + id +
              R"(","type":"message","role":"assistant","content":[],"usage":{"input_tokens":5,"output_tokens":1}}})"));
    add(event(R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"));
    std::string text;
    for (int piece = 0; piece < 20; ++piece) {
      const std::string words = "word " + std::to_string(piece) + " of a streamed answer, \"quoted\" — ";
      text += words;
      add(event(R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + words + R"("}})"));
    }
    add(R"({"type":"assistant","message":{"id":")" + id + R"(","type":"message","role":"assistant","content":[)" +
        R"({"type":"text","text":")" + text + R"("}],"stop_reason":null})" + tail);
    add(event(R"({"type":"content_block_stop","index":0})"));
    add(event(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"input_tokens":5,)"
              R"("cache_read_input_tokens":100,"output_tokens":60}})"));
    add(event(R"({"type":"message_stop"})"));
    if (message % 10 == 9) add(R"({"type":"result","subtype":"success","is_error":false,"total_cost_usd":0.5)" + tail);
  }
  return lines;
}

// As a session decodes its output: every line read, a step's lines fed to its turn, a result ending the run.
std::size_t decodeClaudeLines(const std::vector<std::string>& lines) {
  quv::ClaudeLines reader;
  quv::ClaudeTurn step;
  std::size_t streamed = 0;
  const quv::WrapperEvents onEvent = [&](quv::ProviderEvent event) {
    if (const auto* delta = std::get_if<quv::ProviderEvent::TextDelta>(&event.value)) streamed += delta->text.size();
  };
  const quv::ClaudeTurn::Announce announce = [](const std::string&, const std::string&, const quv::JSONValue&) {};
  for (const std::string& line : lines) {
    auto object = reader.read(line);
    if (!object) continue;
    if (quv::json::stringAt(*object, "type") == "result") {
      streamed += step.blocks.size();
      step = quv::ClaudeTurn();
      continue;
    }
    if (quv::ClaudeLines::feed(step, *object, onEvent, announce)) step = step.continuation();
  }
  return streamed;
}

std::size_t simdjsonClaudeLines(const std::vector<std::string>& lines, simdjson::dom::parser& parser) {
  std::size_t parsed = 0;
  for (const std::string& line : lines) {
    simdjson::dom::element root;
    if (parser.parse(line.data(), line.size()).get(root) == simdjson::SUCCESS) ++parsed;
  }
  return parsed;
}

void BM_ClaudeStreamDecoding(benchmark::State& state) {
  static const std::vector<std::string> lines = claudeLines(20u * 1000 * 1000);
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size() + 1;
  simdjson::dom::parser parser;
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(
        5, [&] { benchmark::DoNotOptimize(decodeClaudeLines(lines)); },
        [&] { benchmark::DoNotOptimize(simdjsonClaudeLines(lines, parser)); });
    state.SetIterationTime(medians.ours);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["decode_ms"] = medians.ours * 1e3;
  state.counters["simdjson_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
}

BENCHMARK(BM_ClaudeStreamDecoding)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BridgeBodyOverLoopback)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineQueueOneLongLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineQueueShortLines)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
