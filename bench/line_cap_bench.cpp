// The line transport's line cap: the peak memory of a call whose answer is one 300 MB line without a line
// feed, which is refused once the cap is passed, beside that of an answer whose one line is just the cap,
// which is read whole; each in a fresh process against a loopback server, as a multiple of the cap.
#include <chrono>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/net/line_transport.h"
#include "peak_memory.h"
#include "support/http_server.h"

namespace {

using namespace std::chrono_literals;

// Fetches an answer of `mebibytes` MiB of "x" (then a line feed when `ended`) and tells whether it ended as
// expected: refused with an invalid response, or read as one line of that size.
bool fetch(std::size_t mebibytes, bool ended) {
  quv::test::HTTPServer server;
  std::vector<quv::test::Step> body{quv::test::Repeat{std::string(1u << 20, 'x'), mebibytes}};
  if (ended) body.emplace_back(quv::test::Piece{"\n"});
  server.respond(quv::test::Response{200, {}, std::move(body), quv::test::Framing::chunked});
  quv::HTTPRequest request;
  request.url = server.url("/");
  request.timeout = 60s;
  quv::LineStream lines = quv::CurlLineTransport().lines(std::move(request));
  std::size_t longest = 0;
  while (auto line = lines.popFor(120s)) longest = std::max(longest, line.value->size());
  const auto error = lines.error();
  if (ended) return !error && longest == mebibytes << 20;
  return error && error->provider() && !error->provider()->describe().empty();
}

}  // namespace

int main(int argc, char** argv) {
  // The modes a measuring child runs in.
  if (argc > 1 && std::string_view(argv[1]).starts_with("--")) {
    const std::string_view mode = argv[1];
    if (mode == "--refused" && !fetch(300, false)) return 1;
    if (mode == "--cap" && !fetch(quv::CurlLineTransport::maxLineBytes >> 20, true)) return 1;
    fmt::print("{}\n", peakResidentBytes());
    return 0;
  }
  const double cap = static_cast<double>(quv::CurlLineTransport::maxLineBytes);
  fmt::print("line cap                                   {:8.0f} MiB\n", cap / (1 << 20));
  fmt::print("peak memory, a line of the cap read        {:8.2f} x the cap\n", peakBytesOf({"--cap"}) / cap);
  fmt::print("peak memory, a 300 MB line refused         {:8.2f} x the cap\n", peakBytesOf({"--refused"}) / cap);
  return 0;
}
