// The language-server frame reader: 10,000 small frames read out of one buffer, and one 64 MiB frame
// arriving in 64 KiB pieces (each piece handed to the reader as it comes), each beside memcpy of the same
// bytes into a new buffer in the same iteration; the counter "ratio" is our time over memcpy's.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/lsp/lsp_frame.h"
#include "side_by_side.h"

namespace {

std::string smallFrames() {
  std::string out;
  for (int i = 0; i < 10'000; ++i) {
    const std::string body =
        R"({"jsonrpc":"2.0","method":"textDocument/publishDiagnostics","params":{"uri":"file:///src/f)" +
        std::to_string(i) + R"(.c","diagnostics":[]}})";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  return out;
}

void manySmallFrames(benchmark::State& state) {
  const std::string stream = smallFrames();
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        quv::LSPReceiveBuffer buffer;
        buffer.append(stream);
        std::size_t bytes = 0;
        while (auto body = quv::lsp_frame::next(buffer)) {
          if (!*body) break;
          bytes += (*body)->size();
        }
        return bytes;
      },
      [&] { return quv::bench::copyIntoNewBuffer(stream); });
  quv::bench::reportBytes(state, totals, stream.size(), "memcpy");
}

void oneLargeFrameInPieces(benchmark::State& state) {
  const std::size_t size = 64 << 20;
  std::string stream = "Content-Length: " + std::to_string(size) + "\r\n\r\n";
  stream.append(size, 'x');
  const std::size_t piece = 64 << 10;
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        quv::LSPReceiveBuffer buffer;
        std::size_t bytes = 0;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
          buffer.append(std::string_view(stream).substr(at, piece));
          if (auto body = quv::lsp_frame::next(buffer); body && *body) bytes += (*body)->size();
        }
        return bytes;
      },
      [&] { return quv::bench::copyIntoNewBuffer(stream); });
  quv::bench::reportBytes(state, totals, stream.size(), "memcpy");
}

BENCHMARK(manySmallFrames)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(oneLargeFrameInPieces)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
