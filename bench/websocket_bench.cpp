// The WebSocket frame codec: encoding and masking 1 MiB client frames, and reading 64 MiB of server frames
// (64 frames of 1 MiB) fed in 64 KiB and in 1 KiB pieces, each beside memcpy of the same bytes into a new
// buffer in the same iteration; the counter "ratio" is our time over memcpy's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/remote/websocket_frame.h"
#include "side_by_side.h"

namespace {

std::size_t copy(const std::string& bytes) {
  std::unique_ptr<char[]> out(new char[bytes.size()]);
  std::memcpy(out.get(), bytes.data(), bytes.size());
  benchmark::DoNotOptimize(out.get());
  benchmark::ClobberMemory();
  return bytes.size();
}

void report(benchmark::State& state, const quv::bench::SideBySide& totals, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["ratio"] = totals.ratio();
  state.counters["memcpy_ms"] = 1000 * totals.referenceSeconds / static_cast<double>(state.iterations());
}

void encodeAndMask1MiB(benchmark::State& state) {
  const std::string payload(1 << 20, 'p');
  const auto totals = quv::bench::sideBySide(
      state, [&] { return quv::websocket_frame::clientFrame(quv::WebSocketOpcode::binary, payload).size(); },
      [&] { return copy(payload); });
  report(state, totals, payload.size());
}

void readFramesInPieces(benchmark::State& state) {
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  const std::string payload(1 << 20, 'r');
  std::string stream;
  for (int i = 0; i < 64; ++i) quv::websocket_frame::append(stream, quv::WebSocketOpcode::binary, payload, true, nullptr);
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
      [&] { return copy(stream); });
  report(state, totals, stream.size());
}

BENCHMARK(encodeAndMask1MiB)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(readFramesInPieces)->Arg(64 << 10)->Arg(1 << 10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
