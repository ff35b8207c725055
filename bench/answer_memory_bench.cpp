// The memory a long answer costs: one run of the agent whose model, a loopback Anthropic-style server,
// answers with 200 MiB of text in 64 KiB deltas, through the line transport, the stream parser, the run
// loop and the transcript, with a consumer that reads every event and keeps none (what it keeps is its own). The peak is measured in a
// fresh process and shown as a multiple of the answer the transcript keeps, beside the transcript line's
// own size in the same run.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/agent/agent.h"
#include "engine/net/line_transport.h"
#include "engine/providers/anthropic_provider.h"
#include "peak_memory.h"
#include "support/fake_tools.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPiece = 64 << 10;

std::string event(std::string_view type, std::string_view data) {
  return fmt::format("event: {}\ndata: {}\n\n", type, data);
}

// An answer of `pieces` deltas of kPiece bytes of text each.
quv::test::Response answer(std::size_t pieces) {
  const std::string head =
      event("message_start",
            R"({"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","content":[],)"
            R"("model":"m","stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":5,"output_tokens":1}}})") +
      event("content_block_start", R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
  std::string text;
  while (text.size() < kPiece) text += "the quick brown fox jumps over the lazy dog. ";
  text.resize(kPiece);
  const std::string delta = event(
      "content_block_delta", R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" + text + "\"}}");
  const std::string tail =
      event("content_block_stop", R"({"type":"content_block_stop","index":0})") +
      event("message_delta",
            R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":9}})") +
      event("message_stop", R"({"type":"message_stop"})");
  return quv::test::Response{200,
                             {{"content-type", "text/event-stream"}},
                             {quv::test::Piece{head}, quv::test::Repeat{delta, pieces}, quv::test::Piece{tail}},
                             quv::test::Framing::chunked};
}

// Runs the agent over an answer of `mebibytes` MiB; the size of the transcript it wrote, or 0 when the run
// did not succeed with the whole answer.
std::uintmax_t run(std::size_t mebibytes) {
  quv::test::TempDir dir;
  quv::test::HTTPServer server;
  server.respond(answer((mebibytes << 20) / kPiece));
  auto provider = std::make_shared<quv::AnthropicProvider>(server.url(""), quv::AnthropicProvider::Auth::apiKey("k"),
                                                           false, std::vector<std::string>{},
                                                           std::make_shared<quv::CurlLineTransport>());
  quv::SessionStore store(dir.path());
  auto meta = store.create(dir.path().string(), "m", "default", std::chrono::system_clock::now());
  if (!meta) return 0;
  std::uintmax_t transcript = 0;
  {
    // With a tool, as a real run has: an answer that offers tools is also looked at for tool-call markup.
    const quv::Agent agent(quv::AgentConfig{.store = store,
                                            .sessionID = meta->id,
                                            .provider = provider,
                                            .tools = {std::make_shared<quv::test::FakeTool>("Read")}});
    quv::EngineStream events = agent.run("go");
    std::size_t text = 0;
    bool success = false;
    while (auto e = events.pop()) {
      if (const auto* d = std::get_if<quv::EngineEvent::TextDelta>(&e.value->value)) text += d->text.size();
      if (const auto* r = std::get_if<quv::EngineEvent::Result>(&e.value->value)) {
        success = r->result().subtype == quv::RunResult::Subtype::success;
      }
    }
    if (!success || text != mebibytes << 20) return 0;
  }
  std::error_code ec;
  transcript = std::filesystem::file_size(*store.transcriptPath(meta->id), ec);
  return ec ? 0 : transcript;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::size_t kMebibytes = 200;
  // The modes a measuring child runs in.
  if (argc > 1 && std::string_view(argv[1]).starts_with("--")) {
    if (std::string_view(argv[1]) == "--answer" && run(kMebibytes) == 0) return 1;
    fmt::print("{}\n", peakResidentBytes());
    return 0;
  }
  const std::uintmax_t transcript = run(1);
  const double kept = static_cast<double>(kMebibytes << 20);
  fmt::print("answer kept                                {:8.0f} MiB\n", kept / (1 << 20));
  fmt::print("transcript of a 1 MiB answer               {:8.2f} x the answer\n", static_cast<double>(transcript) / (1 << 20));
  fmt::print("peak memory, the run                       {:8.2f} x the answer\n", peakBytesOf({"--answer"}) / kept);
  return 0;
}
