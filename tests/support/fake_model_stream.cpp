/*
 * Turns ready-made event strings into a scripted HTTP answer that sends them one by one, with a
 * last step that decides what the connection does afterwards.
 */
#include "support/fake_model_stream.h"

#include "engine/json/json_value.h"

namespace quv::test::fake_stream {

std::string jsonText(std::string_view text) {
  std::string out;
  appendJSONString(out, text);
  return out;
}

Response answer(const std::vector<std::string>& events, std::string contentType, Ending ending,
                std::chrono::milliseconds gap) {
  Response r{200, {{"Content-Type", std::move(contentType)}, {"Cache-Control", "no-cache"}}, {}, Framing::chunked};
  if (ending == Ending::cut) r.framing = Framing::close;
  for (std::size_t i = 0; i < events.size(); ++i) {
    // The gap falls only between events: three events with a 10 ms gap wait 20 ms in all.
    if (i > 0 && gap > 0ms) r.body.emplace_back(Delay{gap});
    r.body.emplace_back(Piece{events[i]});
  }
  if (ending == Ending::stall) r.body.emplace_back(Stall{"stall"});
  if (ending == Ending::cut) r.body.emplace_back(Close{});
  return r;
}

}  // namespace quv::test::fake_stream
