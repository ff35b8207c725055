// The WebSocket frame codec: encoding and masking 1 MiB client frames, and reading 64 MiB of server frames
// (64 frames of 1 MiB) fed in 64 KiB and in 1 KiB pieces, each beside memcpy of the same bytes into a new
// buffer in the same iteration; the counter "ratio" is our time over memcpy's. The copy's buffer is made and
// touched once before timing: a fresh 64 MiB buffer would time the kernel's page faults, not the copy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "core/remote/websocket_frame.h"
#include "side_by_side.h"

namespace {

// memcpy of `bytes` into `into`, which the caller made the same size beforehand.
std::size_t copy(const std::string& bytes, std::string& into) {
  std::memcpy(into.data(), bytes.data(), bytes.size());
  benchmark::DoNotOptimize(into.data());
  benchmark::ClobberMemory();
  return bytes.size();
}

void encodeAndMask1MiB(benchmark::State& state) {
  const std::string payload(1 << 20, 'p');
  std::string into(payload.size(), '\0');
  const auto totals = quv::bench::sideBySide(
      state, [&] { return quv::websocket_frame::clientFrame(quv::WebSocketOpcode::binary, payload).size(); },
      [&] { return copy(payload, into); });
  quv::bench::reportBytes(state, totals, payload.size(), "memcpy");
}

void readFramesInPieces(benchmark::State& state) {
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  const std::string payload(1 << 20, 'r');
  std::string stream;
  for (int i = 0; i < 64; ++i) quv::websocket_frame::append(stream, quv::WebSocketOpcode::binary, payload, true, nullptr);
  std::string into(stream.size(), '\0');
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        quv::WebSocketFrameReader reader;
        std::size_t bytes = 0;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
          reader.feed(std::string_view(stream).substr(at, piece));
          while (reader.hasEvent()) bytes += std::get<quv::WebSocketMessage>(reader.take()).payload.size();
        }
        return bytes;
      },
      [&] { return copy(stream, into); });
  quv::bench::reportBytes(state, totals, stream.size(), "memcpy");
}

BENCHMARK(encodeAndMask1MiB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(readFramesInPieces)->Arg(64 << 10)->Arg(1 << 10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
