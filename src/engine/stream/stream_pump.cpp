#include "engine/stream/stream_pump.h"

#include "engine/stream/idle_watch.h"
#include "engine/stream/run_registry.h"

namespace quv {

std::expected<void, ModelError> StreamLineParser::consumeInto(std::string_view line, std::vector<ProviderEvent>& out) {
  auto events = consume(line);
  if (!events) return std::unexpected(std::move(events.error()));
  out.insert(out.end(), std::make_move_iterator(events->begin()), std::make_move_iterator(events->end()));
  return {};
}

std::expected<std::vector<ProviderEvent>, ModelError> StreamLineParser::consumeThroughInto(std::string_view line) {
  std::vector<ProviderEvent> events;
  auto read = consumeInto(line, events);
  if (!read) return std::unexpected(std::move(read.error()));
  return events;
}

namespace stream_pump {

namespace {

// The events of the lines at hand go onward together, when the next line has to be waited for, when this
// many are held, or when the stream ends, so the reader wakes once per batch rather than once per event. A
// reader that keeps up sleeps between batches, and waking it cost more than a few hundred events: a quarter of
// the channel's bound goes at once.
constexpr std::size_t kHeldEvents = providerEventBound / 4;

// The idle watch is told of content once per this many lines handled without a wait, and before each wait
// (it never fires while lines are handled): reading the clock for every line cost more than the line.
constexpr std::size_t kLinesPerProgress = 64;

// Hands the held events on, waiting while the reader's stream holds its bound. Time spent so is the reader's,
// not the server's: the quiet time of the idle watch starts again after it.
void handOn(const ProviderSink& into, std::vector<ProviderEvent>& held, IdleWatch& watch, const std::stop_token& stop) {
  bool waited = false;
  into.pushAll(held, stop, &waited);
  if (waited) watch.progress();
}

std::expected<void, ModelError> readLines(LineStream& lines, StreamLineParser& parser, const std::string& model,
                                          IdleWatch& watch, const std::stop_token& stop, const ProviderSink& into,
                                          std::vector<ProviderEvent>& held) {
  bool armed = false;
  // Content read since the watch was last told, and the lines handled since then.
  bool progressed = false;
  std::size_t linesSinceProgress = 0;
  for (;;) {
    if (stop.stop_requested()) return std::unexpected(ModelError(Cancellation{}));
    // A line already queued is taken without a wait (and without handing on the events held).
    Popped<std::string_view> line;
    if (auto ready = lines.tryPop()) {
      line = {PopStatus::value, ready};
    } else {
      if (progressed) watch.progress();
      progressed = false;
      linesSinceProgress = 0;
      handOn(into, held, watch, stop);
      watch.beginWait();
      line = lines.pop(stop);
      watch.endWait();
    }
    if (line.status == PopStatus::cancelled || stop.stop_requested()) {
      return std::unexpected(ModelError(Cancellation{}));
    }
    if (line.status != PopStatus::value) {
      if (auto failure = lines.error()) return std::unexpected(std::move(*failure));
      break;
    }
    // The watch runs from the answer's first line; from then on only content holds it off.
    if (!armed) {
      watch.arm();
      armed = true;
    }
    const std::size_t before = held.size();
    const std::uint64_t contentBefore = parser.contentSeen();
    if (auto read = parser.consumeInto(*line.value, held); !read) {
      held.erase(held.begin() + static_cast<std::ptrdiff_t>(before), held.end());
      return std::unexpected(std::move(read.error()));
    }
    progressed = progressed || parser.contentSeen() != contentBefore;
    if (progressed && ++linesSinceProgress >= kLinesPerProgress) {
      watch.progress();
      progressed = false;
      linesSinceProgress = 0;
    }
    if (held.size() >= kHeldEvents) handOn(into, held, watch, stop);
    if (parser.done()) break;
  }
  if (stop.stop_requested()) return std::unexpected(ModelError(Cancellation{}));
  if (parser.complete() && !parser.cut()) {
    for (ProviderEvent& event : parser.finish()) held.push_back(std::move(event));
    return {};
  }
  return std::unexpected(ModelError(ProviderError::streamCut(StreamEnd::truncated, model, 0)));
}

}  // namespace

std::optional<ModelError> pump(LineStream lines, StreamLineParser& parser, const std::string& model, double idle,
                               const std::shared_ptr<Clock>& clock, const ProviderSink& into, std::stop_token quit) {
  parser.setLinesWellFormed(lines.wellFormedUTF8());
  IdleWatch watch(idle, clock);
  std::stop_source reader;
  std::stop_callback consumerGone(into.stopToken(), [&reader] { reader.request_stop(); });
  std::stop_callback quitting(quit, [&reader] { reader.request_stop(); });
  watch.setReader(reader);
  std::vector<ProviderEvent> held;
  auto outcome = readLines(lines, parser, model, watch, reader.get_token(), into, held);
  watch.stop();
  // What was read before an end of any kind still goes first (unless the reader is gone or the program quits).
  into.pushAll(held, quit);
  if (outcome) return std::nullopt;
  if (watch.fired()) return ModelError(ProviderError::streamCut(StreamEnd::idleTimeout, model, watch.idle()));
  return std::move(outcome.error());
}

void run(LineStream lines, StreamLineParser& parser, const std::string& model, double idle,
         const std::shared_ptr<Clock>& clock, const ProviderSink& into, std::stop_token quit) {
  if (auto failure = pump(std::move(lines), parser, model, idle, clock, into, std::move(quit))) {
    into.fail(std::move(*failure));
  } else {
    into.close();
  }
}

ProviderStream start(LineStream lines, std::unique_ptr<StreamLineParser> parser, std::string model, double idle,
                     std::shared_ptr<Clock> clock) {
  auto [sink, stream] = makeProviderChannel();
  auto shared = std::make_shared<LineStream>(std::move(lines));
  RunRegistry::shared().start([sink, shared, parser = std::shared_ptr<StreamLineParser>(std::move(parser)),
                               model = std::move(model), idle, clock = std::move(clock)](std::stop_token quit) {
    run(std::move(*shared), *parser, model, idle, clock, sink, quit);
  });
  return std::move(stream);
}

}  // namespace stream_pump
}  // namespace quv
