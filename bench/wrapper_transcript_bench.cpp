// Fingerprints of a 10 MB conversation of 2,000 messages (user texts, answers with tool calls, tool results) against
// SHA-256 over the same bytes: the texts the fingerprints hash, assembled beforehand. The ratio is the cost of
// walking the messages and assembling those texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/agentcli/wrapper_transcript.h"
#include "engine/base/sha256.h"
#include "paired_runs.h"

namespace {

using quv::Block;
using quv::Message;
using quv::Role;

// Messages come in threes: a user text, an answer with a tool call, and that call's result. The
// shared `i / 3` ties the last two together: messages 4 and 5 both carry toolu_1. Message 1999 is
// an answer (1999 % 3 = 1), so the final call has no result.
std::vector<Message> conversation() {
  constexpr std::size_t messages = 2000;
  // 10,000,000 / 2000 gives 5,000 bytes of text in each message.
  constexpr std::size_t bytesEach = 10u * 1000 * 1000 / messages;
  std::vector<Message> out;
  out.reserve(messages);
  for (std::size_t i = 0; i < messages; ++i) {
    const std::string id = "toolu_" + std::to_string(i / 3);
    std::string text(bytesEach, static_cast<char>('a' + i % 26));
    switch (i % 3) {
      case 0:
        out.push_back({Role::user, {quv::TextBlock{std::move(text)}}});
        break;
      case 1:
        out.push_back({Role::assistant,
                       {quv::ThinkingBlock{"thinking", "sig"}, quv::TextBlock{std::move(text)},
                        quv::ToolUseBlock{id, "Bash", quv::JSONObject{{"command", "ls"}}}}});
        break;
      default:
        out.push_back({Role::user, {quv::ToolResultBlock{id, std::move(text), false}}});
        break;
    }
  }
  return out;
}

// The bytes each fingerprint hashes, made once.
std::vector<std::string> hashedTexts(const std::vector<Message>& messages) {
  std::vector<std::string> out;
  for (const Message& message : messages) {
    // The role comes first, then each field behind a NUL. Message 1 gives its role, then t, 5,000
    // letters b, u, toolu_0 and Bash.
    std::string text(quv::roleText(message.role));
    auto field = [&](std::string_view part) {
      // The separator keeps field borders in the hash: "ab" then "c" differs from "a" then "bc".
      // It must be a char, since appending the literal "\0" would add nothing.
      text += '\0';
      text += part;
    };
    for (const Block& block : message.blocks) {
      // Thinking blocks match no branch and add nothing, and a tool call adds its id and name but
      // not its input.
      if (const auto* t = std::get_if<quv::TextBlock>(&block)) {
        field("t");
        field(t->text);
      } else if (const auto* use = std::get_if<quv::ToolUseBlock>(&block)) {
        field("u");
        field(use->id);
        field(use->name);
      } else if (const auto* result = std::get_if<quv::ToolResultBlock>(&block)) {
        field("r");
        field(result->toolUseID);
        field(result->isError ? "true" : "false");
        field(result->content);
      }
    }
    out.push_back(std::move(text));
  }
  return out;
}

void BM_Fingerprints(benchmark::State& state) {
  // The conversation and its texts are made outside the timed runs. Message 1, the one checked
  // below, holds a thinking, a text and a tool-use block, so it also shows that thinking and tool
  // input stay out of the fingerprint.
  const auto messages = conversation();
  const auto texts = hashedTexts(messages);
  // The reference must hash what the fingerprints hash.
  if (quv::wrapper_transcript::fingerprint(messages[1]) != quv::SHA256::hex(texts[1])) std::abort();
  std::size_t bytes = 0;
  for (const auto& text : texts) bytes += text.size();
  quv::bench::PairedMedians medians;
  for (auto _ : state) {
    medians = quv::bench::pairedMedians(
        5, [&] { benchmark::DoNotOptimize(quv::wrapper_transcript::fingerprints(messages)); },
        [&] {
          // Collecting the digests and handing them to DoNotOptimize keeps the compiler from
          // dropping the hashing.
          std::vector<std::string> digests;
          digests.reserve(texts.size());
          for (const auto& text : texts) digests.push_back(quv::SHA256::hex(text));
          benchmark::DoNotOptimize(digests);
        });
    state.SetIterationTime(medians.ours);
  }
  // Counts the assembled texts once per iteration, which fits the time set above: the median of
  // one run, not the sum of all five pairs.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["fingerprints_ms"] = medians.ours * 1e3;
  state.counters["sha256_ms"] = medians.reference * 1e3;
  state.counters["ratio"] = medians.ratio;
}

BENCHMARK(BM_Fingerprints)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
