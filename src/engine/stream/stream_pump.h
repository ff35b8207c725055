// StreamPump: the providers' generic line pump. It reads a response's lines, feeds them to the stream's
// line parser and hands the parser's events to the provider's event stream, under an idle watch that
// cuts a stream which carries no content for the idle limit once its first line has arrived.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/clock.h"
#include "engine/foundation/model_provider.h"
#include "engine/net/line_transport.h"

namespace quv {

// A provider's parser of one response, driven line by line by the pump.
class StreamLineParser {
 public:
  virtual ~StreamLineParser() = default;
  // The events of one line, in order; an error ends the stream with it.
  virtual std::expected<std::vector<ProviderEvent>, ModelError> consume(std::string_view line) = 0;
  // The same events appended to `out`, which an error leaves as it was: the pump's way in, which spares
  // a vector per line. By default through consume().
  virtual std::expected<void, ModelError> consumeInto(std::string_view line, std::vector<ProviderEvent>& out);
  // The closing events, once the lines are over and the stream is complete.
  virtual std::vector<ProviderEvent> finish() = 0;
  // The parser holds model output (the idle watch arms).
  virtual bool hasOutput() const = 0;
  // The stream's end marker was read (reading stops).
  virtual bool done() const = 0;
  // The stream may be closed with finish().
  virtual bool complete() const = 0;
  // The stream ended complete but its output is unusable.
  virtual bool cut() const = 0;
  // How many pieces of content (text, thinking, tool input, usage, the end) the lines carried so far;
  // keep-alive pings, comments and empty pieces are none. The idle watch takes only these as progress.
  std::uint64_t contentSeen() const { return contentSeen_; }
  // Whether the lines given are known to be well-formed UTF-8 (their transport repaired them), so that the
  // strings cut out of them need no check of their own. The pump says so for the line streams that promise it.
  void setLinesWellFormed(bool wellFormed) { linesWellFormed_ = wellFormed; }

 protected:
  bool linesWellFormed() const { return linesWellFormed_; }
  // consume() for a parser whose work is in consumeInto().
  std::expected<std::vector<ProviderEvent>, ModelError> consumeThroughInto(std::string_view line);
  // The line at hand carried a piece of content.
  void noteContent() { ++contentSeen_; }

 private:
  std::uint64_t contentSeen_ = 0;
  bool linesWellFormed_ = false;
};

namespace stream_pump {

// Pumps `lines` through `parser` into `into` on the calling thread and ends `into`: closed after a
// complete stream, failed with streamCut(idle_timeout, model, idle) when the watch fired, with
// streamCut(truncated, model, 0) when the lines ended early, or with the line stream's or the parser's
// own error. `idle` is the limit in seconds (0 switches the watch off). Dropping the consumer's end of
// `into`, or stopping `quit`, stops the pump (the stream then fails with a cancellation).
void run(LineStream lines, StreamLineParser& parser, const std::string& model, double idle,
         const std::shared_ptr<Clock>& clock, const ProviderSink& into, std::stop_token quit = {});
// The same, leaving `into` open: gives the error run() would fail it with, nothing after a complete stream.
// A caller that may go on with another attempt on the same thread ends `into` itself.
std::optional<ModelError> pump(LineStream lines, StreamLineParser& parser, const std::string& model, double idle,
                               const std::shared_ptr<Clock>& clock, const ProviderSink& into,
                               std::stop_token quit = {});

// The same on a worker thread of the process-wide run registry; returns the event stream at once. The stream
// holds at most providerEventBound events: behind a reader that stops taking them, the pump stops reading
// lines, and the transport in turn holds its answer back.
ProviderStream start(LineStream lines, std::unique_ptr<StreamLineParser> parser, std::string model, double idle,
                     std::shared_ptr<Clock> clock);

}  // namespace stream_pump
}  // namespace quv
