// Main-thread delivery of engine events: a scripted stream of 1 M events from an engine thread, carried by a
// channel and a main-thread stream into a published counter, beside the bare way (one queued
// QMetaObject::invokeMethod per event). A watchdog timer on the main thread measures the longest time the
// main thread went without turning its loop while our side ran (the target: under 16 ms).
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/model/runtime/async_stream.h"
#include "app/model/runtime/published.h"
#include "engine/session/engine_event.h"
#include "side_by_side.h"

namespace {

using namespace quv;

constexpr int eventCount = 1'000'000;

EngineEvent scripted(int i) { return EngineEvent{EngineEvent::TextDelta{i % 64 == 0 ? "line\n" : "tok"}}; }

enum class CounterField { events };

class Counter : public QObject {
 public:
  app::Publisher publisher;
  app::Published<int> events{publisher, CounterField::events};
  bool done = false;

  QCoro::Task<> consume(app::AsyncStream<EngineEvent>& stream) {
    QPointer self(this);
    while (auto event = co_await stream.next()) {
      if (!self) co_return;
      events = *events + 1;
    }
    done = true;
  }
};

// Turns the loop until `finished`; the watchdog keeps the longest gap between its firings.
template <class Done>
void turnUntil(Done finished) {
  while (!finished()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

struct Watchdog {
  QTimer timer;
  QElapsedTimer since;
  qint64 longestMs = 0;
  Watchdog() {
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      longestMs = std::max(longestMs, since.restart());
    });
  }
  void start() {
    since.start();
    timer.start();
  }
  void stop() { timer.stop(); }
};

void BM_EngineEventsToMainThread(benchmark::State& state) {
  Watchdog watchdog;
  qint64 longest = 0;
  auto totals = bench::sideBySide(
      state,
      [&] {
        auto [sender, receiver] = makeChannel<EngineEvent>();
        auto stream = app::bridge(std::move(receiver));
        Counter counter;
        counter.consume(stream);
        watchdog.longestMs = 0;
        watchdog.start();
        std::jthread engine([sender = std::move(sender)] {
          for (int i = 0; i < eventCount; ++i) sender.push(scripted(i));
          sender.close();
        });
        turnUntil([&] { return counter.done; });
        watchdog.stop();
        longest = std::max(longest, watchdog.longestMs);
        return *counter.events;
      },
      [&] {
        QObject context;
        int events = 0;
        std::jthread engine([&context, &events] {
          for (int i = 0; i < eventCount; ++i) {
            QMetaObject::invokeMethod(
                &context, [event = scripted(i), &events] { benchmark::DoNotOptimize(event); ++events; },
                Qt::QueuedConnection);
          }
        });
        turnUntil([&] { return events == eventCount; });
        return events;
      });
  state.counters["ratio"] = totals.ratio();
  state.counters["longest_block_ms"] = static_cast<double>(longest);
}
BENCHMARK(BM_EngineEventsToMainThread)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
