// The pinned client's response parser on a 1 MiB chunked response fed in 64 KiB and in 1-byte pieces,
// and the pinned client's whole fetch of that response over loopback, each beside libcurl fetching the same
// response from the same loopback server in the same run. Reports MB/s of both and the ratio ours / libcurl.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <string>

#include "engine/net/http1_response_parser.h"
#include "engine/net/pinned_http_client.h"
#include "side_by_side.h"
#include "support/http_server.h"

namespace {

using quv::HTTP1ResponseParser;

// Puts one response of 64 chunks of 16 KiB through our code and through libcurl. ParseChunked
// feeds the raw bytes from memory to the parser alone, while libcurl's side still makes a whole
// fetch; in PinnedFetch both sides go over loopback. Each benchmark hands its two callables to
// sideBySide and passes the totals to report, which turns them into rates. A failed fetch or parse
// aborts the program, so no figures come from a broken run.
constexpr std::size_t chunkBytes = 16 * 1024;
constexpr std::size_t chunks = 64;  // 1 MiB of body
// Must stay equal to chunkBytes * chunks in MiB (16 KiB * 64 = 1 MiB), since the rates are
// computed from it.
constexpr double mebibytes = 1.0;

const std::string& chunkData() {
  // Built on the first call and shared by reference afterwards, so the raw bytes and the server's
  // answer carry the same data.
  static const std::string data = [] {
    std::string d(chunkBytes, '\0');
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<char>('a' + i % 26);
    return d;
  }();
  return data;
}

// The bytes the loopback server sends for the response below.
std::string chunkedWire() {
  std::string wire = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The size line is hexadecimal: 4000 is 16,384, which is chunkBytes. Changing one means changing
  // the other.
  for (std::size_t i = 0; i < chunks; ++i) wire += "4000\r\n" + chunkData() + "\r\n";
  return wire + "0\r\n\r\n";
}

struct Loopback {
  quv::test::HTTPServer server;
  Loopback() {
    server.setHandler([](const quv::test::RecordedRequest&) {
      return quv::test::Response{
          200, {{"Content-Type", "text/plain"}}, {quv::test::Repeat{chunkData(), chunks}}, quv::test::Framing::chunked};
    });
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/big"; }
};

Loopback& loopback() {
  // One server for all benchmarks, created on first use and kept until the program exits.
  static Loopback l;
  return l;
}

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  // libcurl takes any count other than the one it delivered as a write error and ends the
  // transfer.
  return size * count;
}

// libcurl's whole fetch: a fresh handle, connect, request, chunked body into memory.
std::size_t curlFetch(const std::string& url) {
  std::string body;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // Turns proxies off for every host, so a proxy set in the environment cannot divert the loopback
  // fetch.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // The size is checked as well because libcurl also reports success for an HTTP error status.
  if (code != CURLE_OK || body.size() != chunkBytes * chunks) std::abort();
  return body.size();
}

std::size_t parse(const std::string& wire, std::size_t piece) {
  HTTP1ResponseParser parser(HTTP1ResponseParser::Limits{32'768, 100, 2 * 1024 * 1024});
  // piece must not be 0, or the loop would not advance. The last piece may be shorter, as substr
  // stops at the end.
  for (std::size_t at = 0; at < wire.size(); at += piece) {
    auto progress = parser.feed(std::string_view(wire).substr(at, piece));
    if (!progress) std::abort();
    if (auto* done = std::get_if<HTTP1ResponseParser::Done>(&*progress)) return done->response.body.size();
  }
  // Reached only if the bytes run out before the parser reports the response as done.
  std::abort();
}

void report(benchmark::State& state, const quv::bench::SideBySide& totals) {
  const double n = static_cast<double>(state.iterations());
  // Each iteration handles one body, so 100 iterations in 0.05 s of our time give 2000 MB/s.
  state.counters["ours_MBps"] = mebibytes * n / totals.oursSeconds;
  state.counters["libcurl_MBps"] = mebibytes * n / totals.referenceSeconds;
  state.counters["ratio"] = totals.ratio();
}

void ParseChunked(benchmark::State& state) {
  const std::string wire = chunkedWire();
  const std::size_t piece = static_cast<std::size_t>(state.range(0));
  // The first use starts the server, here ahead of the timed work.
  const std::string url = loopback().url();
  report(state, quv::bench::sideBySide(
                    state, [&] { return parse(wire, piece); }, [&] { return curlFetch(url); }));
}
// Manual time makes the library report the time it is handed; its own clock would take in both
// sides of an iteration.
BENCHMARK(ParseChunked)->Arg(64 * 1024)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void PinnedFetch(benchmark::State& state) {
  const std::string url = loopback().url();
  // Made once outside the measured work, so each send is timed without the cost of building the
  // client.
  const quv::PinnedHTTPClient client(quv::default_pinned_connector::make(), quv::default_tls::make(), 30,
                                     HTTP1ResponseParser::Limits{32'768, 100, 2 * 1024 * 1024});
  const quv::ResolvedTarget target{"127.0.0.1", {"127.0.0.1"}};
  quv::HTTPRequest request;
  request.url = url;
  auto ours = [&] {
    auto answer = client.send(request, target);
    // The same length check as on libcurl's side, so both have to deliver the full body.
    if (!answer || answer->body.size() != chunkBytes * chunks) std::abort();
    return answer->body.size();
  };
  report(state, quv::bench::sideBySide(state, ours, [&] { return curlFetch(url); }));
}
BENCHMARK(PinnedFetch)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // libcurl's global setup comes before the benchmarks, and so before the server they create on
  // first use; the cleanup waits until they have finished.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
