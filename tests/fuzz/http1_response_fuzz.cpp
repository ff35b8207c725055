// The HTTP/1.1 response parser gives the same answer however the bytes are cut into pieces, keeps its
// limits, and stays done once done.
//
// The first byte picks the set-up: whether a plausible status line and framing header come first (so that
// random bytes reach the body phases), whether lone LFs in the rest become CR LF, small or standard limits,
// and a HEAD request. The second byte picks a Content-Length and the piece sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "engine/net/http1_response_parser.h"

namespace {

using Parser = quv::HTTP1ResponseParser;
using Result = std::expected<Parser::Response, quv::PinnedHTTPError>;

// Feeds `wire` in pieces of 1 to `most` bytes (sizes from `seed`), then finishes if it is still open.
Result parse(std::string_view wire, const Parser::Limits& limits, bool head, std::size_t most, unsigned seed) {
  Parser parser(limits, head);
  std::minstd_rand rng(seed);
  for (std::size_t at = 0; at < wire.size();) {
    const std::size_t n = std::min(wire.size() - at, 1 + rng() % most);
    auto progress = parser.feed(wire.substr(at, n));
    if (!progress) return std::unexpected(progress.error());
    if (auto* done = std::get_if<Parser::Done>(&*progress)) {
      // Done stays done, whatever comes next.
      auto again = parser.feed("HTTP/1.1 500 Oops\r\n\r\n");
      if (!again || !std::holds_alternative<Parser::Done>(*again) ||
          std::get<Parser::Done>(*again).response != done->response || parser.finish() != done->response) {
        std::abort();
      }
      return done->response;
    }
    at += n;
  }
  return parser.finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned flags = data[0], second = data[1];
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

  std::string wire;
  if (flags & 1) {
    wire = "HTTP/1.1 200 OK\r\n";
    switch ((flags >> 1) & 3) {
      case 1:
        wire += "Transfer-Encoding: chunked\r\n";
        break;
      case 2:
        wire += "Content-Length: " + std::to_string(second % 64) + "\r\n";
        break;
      default:
        break;
    }
  }
  if (flags & 8) {
    for (char c : rest) {
      if (c == '\n') wire += '\r';
      wire += c;
    }
  } else {
    wire += rest;
  }
  const Parser::Limits limits = (flags & 0x40) ? Parser::Limits{48, 3, 16} : Parser::Limits::standard;
  const bool head = (flags & 0x80) != 0;

  const Result whole = parse(wire, limits, head, wire.size() + 1, 0);
  const Result bytes = parse(wire, limits, head, 1, 0);
  const Result pieces = parse(wire, limits, head, 1 + second % 13, second);
  if (whole != bytes || whole != pieces) std::abort();

  if (whole) {
    if (whole->status < 200 || whole->status > 999) std::abort();
    if (static_cast<std::int64_t>(whole->body.size()) > limits.maxBodyBytes) std::abort();
    if (whole->truncated && static_cast<std::int64_t>(whole->body.size()) != limits.maxBodyBytes) std::abort();
    if (static_cast<std::int64_t>(whole->headers.size()) > limits.maxHeaderCount) std::abort();
  }
  return 0;
}
