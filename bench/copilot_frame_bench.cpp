// The Copilot CLI's frame reader on 64 MiB: 100,000 small frames handed over in one chunk, and one frame arriving
// in 64 KiB chunks (each handed to the reader as it comes), each beside memcpy of the same bytes into a new buffer
// in the same iteration; the counter "ratio" is our time over memcpy's.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/agentcli/frame_reader.h"
#include "side_by_side.h"

namespace {

constexpr std::size_t kTotal = 64 << 20;
constexpr int kFrames = 100'000;

std::string smallFrames() {
  std::string out;
  out.reserve(kTotal + 4096);
  const std::size_t each = kTotal / kFrames;
  for (int i = 0; i < kFrames; ++i) {
    std::string body = R"({"jsonrpc":"2.0","method":"session.event","params":{"sessionId":"s","event":{"type":)"
                       R"("assistant.message_delta","data":{"deltaContent":")" +
                       std::to_string(i);
    const std::size_t header = 16 + 3 + 4;
    body.append(each > body.size() + header + 5 ? each - body.size() - header - 5 : 1, 'x');
    body += "\"}}}}";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  return out;
}

void manySmallFramesInOneChunk(benchmark::State& state) {
  const std::string stream = smallFrames();
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        quv::FrameReader reader;
        std::size_t bytes = 0;
        for (const auto& body : reader.feed(stream)) bytes += body.size();
        return bytes;
      },
      [&] { return quv::bench::copyIntoNewBuffer(stream); });
  quv::bench::reportBytes(state, totals, stream.size(), "memcpy");
}

void oneFrameInSmallChunks(benchmark::State& state) {
  std::string stream = "Content-Length: " + std::to_string(kTotal) + "\r\n\r\n";
  stream.append(kTotal, 'x');
  const std::size_t chunk = 64 << 10;
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        quv::FrameReader reader;
        std::size_t bytes = 0;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
          for (const auto& body : reader.feed(std::string_view(stream).substr(at, chunk))) bytes += body.size();
        }
        return bytes;
      },
      [&] { return quv::bench::copyIntoNewBuffer(stream); });
  quv::bench::reportBytes(state, totals, stream.size(), "memcpy");
}

BENCHMARK(manySmallFramesInOneChunk)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(oneFrameInSmallChunks)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
