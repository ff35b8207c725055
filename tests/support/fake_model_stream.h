// Pieces shared by the fake model APIs: JSON text written in the servers' own member order, and the
// answers a fake sends (a streamed body in one piece per event, or the same events cut or stalled).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/http_server.h"

namespace quv::test::fake_stream {

// A JSON string literal with the usual escaping.
std::string jsonText(std::string_view text);

// How an answer ends after its events.
enum class Ending {
  complete,  // the body ends properly (last chunk)
  cut,       // the server closes the connection where the events stop (the body ends early)
  stall,     // the server sends nothing more until released ("stall") or the client leaves
};

// Status 200 with `contentType`, one chunk per event (or, for `cut`, an unframed body ended by a close).
Response answer(const std::vector<std::string>& events, std::string contentType, Ending ending,
                std::chrono::milliseconds gap = 0ms);

}  // namespace quv::test::fake_stream
