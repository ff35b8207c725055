// The push stream's reading: 10 MB of small server-sent events arriving in 16 KiB pieces, cut into lines
// and read into events, beside a memchr pass that finds every line feed of the same bytes in the same
// iteration; the counter "ratio" is our time over memchr's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/dispatch/push_lines.h"
#include "side_by_side.h"

namespace {

std::string smallEvents() {
  std::string out;
  for (int i = 0; out.size() < 10'000'000; ++i) {
    if (i % 50 == 0) out += ": keep-alive\n\n";
    out += "event: message.created\ndata: {\"id\":\"msg-" + std::to_string(i) +
           "\",\"to\":{\"kind\":\"workgroup\",\"workgroup_id\":\"g1\"},\"kind\":\"request\"}\r\n\r\n";
  }
  return out;
}

std::size_t lineFeeds(const std::string& bytes) {
  std::size_t count = 0;
  const char* at = bytes.data();
  const char* end = at + bytes.size();
  while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
    ++count;
    ++at;
  }
  return count;
}

void smallEventsInPieces(benchmark::State& state) {
  const std::string stream = smallEvents();
  const std::size_t piece = 16 << 10;
  const auto totals = quv::bench::sideBySide(
      state,
      [&] {
        quv::PushLineCutter cutter;
        quv::PushEventReader reader;
        quv::LineBatch batch;
        std::size_t events = 0;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
          batch.bytes.clear();
          batch.ends.clear();
          cutter.feed(std::string_view(stream).substr(at, piece), batch);
          for (std::size_t i = 0; i < batch.size(); ++i) {
            if (auto event = reader.line(batch.line(i))) events += event->data.size() > 0 ? 1 : 0;
          }
        }
        return events;
      },
      [&] { return lineFeeds(stream); });
  quv::bench::reportBytes(state, totals, stream.size(), "memchr");
}

BENCHMARK(smallEventsInPieces)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
