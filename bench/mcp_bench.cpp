// The two hot paths of the MCP transports, each beside a reference on the same input in the same run:
// reading the JSON-RPC values out of a 32 MiB event-stream body (beside simdjson's DOM parse of the same
// payloads), and cutting one 30 MB line out of a pipe read in 64 KiB pieces (beside a reader that runs
// memchr over the same pieces).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <simdjson.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "best_seconds.h"
#include "engine/json/json_value.h"
#include "engine/mcp/json_rpc.h"
#include "engine/mcp/stdio_lines.h"

namespace {

using quv::JSONArray;
using quv::JSONObject;
using quv::JSONValue;
using quv::bench::bestSeconds;

constexpr std::size_t MiB = 1024 * 1024;
constexpr int kRounds = 5;

class Payloads {
 public:
  std::string words(std::size_t count) {
    static const char* kWords[] = {"read",   "the",   "file",  "at",     "path",  "and",        "return",
                                   "its",    "lines", "한글",  "schema", "value", "\"quoted\"", "tab\t",
                                   "line\n", "🎉",     "naïve", "{x}",    "über"};
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) s.push_back(' ');
      s += kWords[rng_() % std::size(kWords)];
    }
    return s;
  }

  // A page of "tools/list": names, descriptions and input schemas.
  JSONValue toolsPage(int id) {
    JSONArray tools;
    for (int t = 0; t < 40; ++t) {
      JSONObject properties;
      for (int p = 0; p < 5; ++p) {
        properties.emplace(fmt::format("arg{}", p),
                           JSONObject{{"type", p % 2 ? "string" : "integer"}, {"description", words(12)}});
      }
      tools.push_back(JSONObject{{"name", fmt::format("tool_{}_{}", id, t)},
                                 {"description", words(60)},
                                 {"inputSchema", JSONObject{{"type", "object"},
                                                            {"properties", std::move(properties)},
                                                            {"required", JSONArray{"arg0", "arg1"}}}}});
    }
    return JSONObject{{"jsonrpc", "2.0"}, {"id", id}, {"result", JSONObject{{"tools", std::move(tools)}}}};
  }

  // A "tools/call" result carrying a long text.
  JSONValue callResult(int id) {
    std::string text;
    for (int line = 0; line < 400; ++line) text += fmt::format("{:>5}\t{}\n", line + 1, words(10));
    return JSONObject{{"jsonrpc", "2.0"},
                      {"id", id},
                      {"result", JSONObject{{"content", JSONArray{JSONObject{{"type", "text"}, {"text", text}}}},
                                            {"isError", false}}}};
  }

 private:
  std::mt19937_64 rng_{7};
};

// An event stream of about 32 MiB: progress notifications, tool pages and call results, each event with an
// "event:" and "id:" line, CRLF line ends on every other event.
std::string eventStream(std::vector<std::string>& payloads) {
  Payloads make;
  std::string body;
  int id = 0;
  while (body.size() < 32 * MiB) {
    ++id;
    JSONValue value = id % 3 == 0 ? make.toolsPage(id) : make.callResult(id);
    std::string json = value.jsonString();
    const char* end = id % 2 ? "\r\n" : "\n";
    body += fmt::format(": keep-alive{}event: message{}id: {}{}data: {}{}{}", end, end, id, end, json, end, end);
    payloads.push_back(std::move(json));
  }
  return body;
}

}  // namespace

int main() {
  {
    std::vector<std::string> payloads;
    const std::string body = eventStream(payloads);
    std::vector<simdjson::padded_string> padded;
    for (const auto& p : payloads) padded.emplace_back(p);
    const double mb = static_cast<double>(body.size()) / MiB;

    simdjson::dom::parser reference;
    const double simdjsonSeconds = bestSeconds(kRounds, [&] {
      std::size_t objects = 0;
      for (const auto& document : padded) {
        simdjson::dom::element root;
        if (reference.parse(document).get(root) != simdjson::SUCCESS) std::abort();
        objects += root.is_object();
      }
      benchmark::DoNotOptimize(objects);
    });
    // The values are freed after each timed call, outside the timing, as the caller frees them.
    std::size_t count = 0;
    double eventsSeconds = 1e30;
    for (int round = 0; round < kRounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      auto values = quv::json_rpc::events(body);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      eventsSeconds = std::min(eventsSeconds, took.count());
      count = values.size();
    }
    if (count != payloads.size()) fmt::print("warning: {} events read, {} written\n", count, payloads.size());
    fmt::print("event stream: {:.1f} MiB, {} events\n", mb, payloads.size());
    fmt::print("  simdjson DOM parse of the payloads  {:7.3f} s  {:8.1f} MB/s\n", simdjsonSeconds,
               mb / simdjsonSeconds);
    fmt::print("  json_rpc::events                    {:7.3f} s  {:8.1f} MB/s\n", eventsSeconds, mb / eventsSeconds);
    fmt::print("  ratio events / simdjson: {:.2f}\n", eventsSeconds / simdjsonSeconds);
  }
  {
    // A child's standard output: one 30 MB line written into a pipe in 64 KiB writes, read back in 64 KiB
    // pieces, by the line cutter (which reads into its own buffer) and by a reader that only looks for the
    // line feed in each piece.
    const std::size_t lineBytes = 30'000'000;
    std::string output(lineBytes, 'a');
    output += '\n';
    const std::size_t piece = 64 * 1024;
    const double mb = static_cast<double>(output.size()) / MiB;
    auto throughPipe = [&](auto&& readAll) {
      int fds[2];
      if (::pipe(fds) != 0) std::abort();
      std::thread writer([&] {
        for (std::size_t at = 0; at < output.size();) {
          ssize_t n = ::write(fds[1], output.data() + at, std::min(piece, output.size() - at));
          if (n <= 0) std::abort();
          at += static_cast<std::size_t>(n);
        }
        ::close(fds[1]);
      });
      readAll(fds[0]);
      writer.join();
      ::close(fds[0]);
    };

    std::size_t found = 0;
    const double memchrSeconds = bestSeconds(kRounds, [&] {
      throughPipe([&](int fd) {
        std::vector<char> buffer(piece);
        for (ssize_t n; (n = ::read(fd, buffer.data(), piece)) > 0;) {
          found += std::memchr(buffer.data(), '\n', static_cast<std::size_t>(n)) != nullptr;
        }
      });
    });
    std::size_t longest = 0;
    const double linesSeconds = bestSeconds(kRounds, [&] {
      throughPipe([&](int fd) {
        quv::StdioLines lines(32 * MiB);
        for (;;) {
          std::span<char> space = lines.space(piece);
          ssize_t n = ::read(fd, space.data(), space.size());
          if (n <= 0) break;
          lines.commit(static_cast<std::size_t>(n), [&](std::string_view line) { longest = line.size(); });
        }
      });
    });
    if (longest != lineBytes) fmt::print("warning: the line read has {} bytes\n", longest);
    fmt::print("one {:.1f} MB line through a pipe in 64 KiB pieces\n", mb);
    fmt::print("  read + memchr           {:7.4f} s  {:8.1f} MB/s\n", memchrSeconds, mb / memchrSeconds);
    fmt::print("  read into StdioLines    {:7.4f} s  {:8.1f} MB/s\n", linesSeconds, mb / linesSeconds);
    fmt::print("  ratio lines / memchr: {:.2f}\n", linesSeconds / memchrSeconds);
  }
  return 0;
}
