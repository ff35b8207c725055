// Reads a generated 50 MB session transcript (JSON Lines) into JSONValues and writes it back, beside
// simdjson's own DOM parse of the same bytes, and prints the time ratios.
#include "best_seconds.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <simdjson.h>

#include "engine/json/json_value.h"

namespace {

using quv::JSONArray;
using quv::JSONObject;
using quv::JSONValue;

// Builds the transcript from one seeded generator, record by record. Every draw advances the
// shared state, so adding, removing or reordering draws changes all later records, and a second
// call of generate on the same object continues the sequence.
class TranscriptGenerator {
 public:
  std::string generate(std::size_t targetBytes) {
    std::string out;
    // The extra 1 MiB leaves room for the last record, which may run past the target.
    out.reserve(targetBytes + (1 << 20));
    int turn = 0;
    while (out.size() < targetBytes) {
      // Line feeds inside strings are escaped in JSON, so a record stays on one line and the feed
      // added next is a true separator. Using the library's own writer here also lets main compare
      // its later output with this text byte by byte.
      out += record(turn++).jsonString();
      out.push_back('\n');
    }
    return out;
  }

 private:
  std::mt19937_64 rng_{42};

  // Gives 0 to n - 1; n must not be 0.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

  std::string words(std::size_t count) {
    // Multi-byte characters, quotes, tabs and line feeds are mixed in so that parsing and writing
    // also meet UTF-8 and escapes.
    static const char* kWords[] = {
        "the",   "function", "returns", "an",     "error",  "when",   "file",   "is",     "missing",
        "한글",  "테스트",   "코드",    "변경",   "🎉",     "naïve",  "café",   "path/to/src", "\"quoted\"",
        "tab\t", "line\n",   "{json}",  "x=1;",   "über",   "日本語", "value",  "build",  "cmake",
    };
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) s.push_back(' ');
      s += kWords[pick(std::size(kWords))];
    }
    return s;
  }

  // Sixteen hex digits from one draw and eight from the low 32 bits of another.
  std::string id() { return fmt::format("toolu_{:016x}{:08x}", rng_(), static_cast<unsigned>(rng_())); }
  std::string uuid() {
    // A width in the format is only a minimum, so the masks are what keep each group from growing
    // longer. The fixed 4 and A stand where a random UUID has its version and variant digits.
    return fmt::format("{:08X}-{:04X}-4{:03X}-A{:03X}-{:012X}", static_cast<unsigned>(rng_()),
                       static_cast<unsigned>(rng_() & 0xFFFF), static_cast<unsigned>(rng_() & 0xFFF),
                       static_cast<unsigned>(rng_() & 0xFFF), rng_() & 0xFFFFFFFFFFFFull);
  }

  JSONValue message(const char* role, JSONArray content) {
    return JSONObject{{"role", role}, {"content", std::move(content)}};
  }

  JSONValue envelope(const char* type, int turn, JSONValue message) {
    // Minutes and seconds come from the turn: 3725 gives 62 % 60 = 2 and 5, so 03:02:05. The times
    // repeat after 3600 turns.
    return JSONObject{{"type", type},
                      {"uuid", uuid()},
                      {"timestamp", fmt::format("2026-12-16T03:{:02}:{:02}Z", turn / 60 % 60, turn % 60)},
                      {"session_id", "3f2a9c1e-5b7d-4e8f-9a0b-1c2d3e4f5a6b"},
                      {"message", std::move(message)}};
  }

  // Picks one of four record shapes with about equal chance: user text, an assistant's text with a
  // tool call, a tool result, or a closing result with numbers.
  JSONValue record(int turn) {
    switch (pick(4)) {
      case 0:
        return envelope("user", turn, message("user", {JSONObject{{"type", "text"}, {"text", words(20 + pick(200))}}}));
      case 1: {
        // Covers booleans, null, a fraction and a negative integer, besides quotes that need
        // escaping in the command.
        JSONObject input{{"command", "grep -rn \"" + words(2) + "\" src/ | head -50"},
                         {"description", words(8)},
                         {"timeout", 120000},
                         {"flags", JSONArray{true, false, nullptr, 1.5, -3}}};
        return envelope("assistant", turn,
                        message("assistant", {JSONObject{{"type", "text"}, {"text", words(30 + pick(100))}},
                                              JSONObject{{"type", "tool_use"},
                                                         {"id", id()},
                                                         {"name", "Bash"},
                                                         {"input", std::move(input)}}}));
      }
      case 2: {
        std::string output;
        const std::size_t lines = 20 + pick(300);
        // A numbered listing of 20 to 319 lines, the number right-aligned in five columns; its
        // real tabs and line feeds make this string heavy in escapes.
        for (std::size_t i = 0; i < lines; ++i) output += fmt::format("{:>5}\t{}\n", i + 1, words(3 + pick(12)));
        return envelope("user", turn,
                        message("user", {JSONObject{{"type", "tool_result"},
                                                    {"tool_use_id", id()},
                                                    {"content", std::move(output)},
                                                    {"is_error", pick(10) == 0}}}));
      }
      default:
        return envelope(
            "result", turn,
            JSONObject{{"subtype", "success"},
                       {"num_turns", turn},
                       {"usage", JSONObject{{"input_tokens", 1000 + pick(90000)},
                                            {"output_tokens", pick(4000)},
                                            {"cost_usd", static_cast<double>(pick(100000)) / 1e5}}},
                       {"duration_ms", 1234.5 + static_cast<double>(pick(100000))}});
    }
  }
};

// Splits without copying: the views point into the caller's text, which must outlive them.
// "a\nb\n" and "a\nb" both give two lines, since a final line feed leaves nothing to add.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    out.push_back(text.substr(0, nl));
    // Needed because npos + 1 wraps to 0: nothing would be removed and the loop would never end.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

using quv::bench::bestSeconds;

}  // namespace

int main() {
  const std::string transcript = TranscriptGenerator().generate(50u << 20);
  const std::vector<std::string_view> records = lines(transcript);
  const double megabytes = static_cast<double>(transcript.size()) / (1 << 20);
  fmt::print("transcript: {:.1f} MB, {} records\n", megabytes, records.size());
  constexpr int kRounds = 3;

  // One parser serves all lines, so its buffers are reused. A parsed root is valid only until the
  // next parse, hence it is read at once.
  simdjson::dom::parser reference;
  const double simdjsonParse = bestSeconds(kRounds, [&] {
    std::size_t elements = 0;
    for (std::string_view line : records) {
      simdjson::dom::element root;
      // A failure aborts, so that a line given up early cannot pass as a fast one.
      if (reference.parse(line.data(), line.size()).get(root) != simdjson::SUCCESS) std::abort();
      elements += root.is_object() ? 1 : 0;
    }
    benchmark::DoNotOptimize(elements);
  });

  // Sized before the clock starts. The values of the last round remain for the write measurement,
  // so parsing must come first.
  std::vector<JSONValue> values(records.size());
  const double ourParse = bestSeconds(kRounds, [&] {
    for (std::size_t i = 0; i < records.size(); ++i) {
      auto v = JSONValue::parse(records[i]);
      if (!v) std::abort();
      // From the second round on, this also frees the value of the round before, inside the timed
      // part.
      values[i] = std::move(*v);
    }
  });

  std::string written;
  const double ourWrite = bestSeconds(kRounds, [&] {
    written.clear();
    // Allocates in the first round; later rounds find the capacity still there after clear.
    written.reserve(transcript.size());
    for (const JSONValue& v : values) {
      v.appendJSON(written);
      written.push_back('\n');
    }
    benchmark::DoNotOptimize(written.data());
  });
  // A difference only warns, and the times are still printed.
  if (written != transcript) fmt::print("warning: the written transcript differs from the input\n");

  std::string out;
  out.reserve(transcript.size());
  // Here each value is freed before the next line is parsed, while the parse measurement above
  // keeps all of them alive.
  const double roundTrip = bestSeconds(kRounds, [&] {
    out.clear();
    for (std::string_view line : records) {
      auto v = JSONValue::parse(line);
      if (!v) std::abort();
      v->appendJSON(out);
      out.push_back('\n');
    }
    benchmark::DoNotOptimize(out.data());
  });

  auto rate = [&](double seconds) { return megabytes / seconds; };
  fmt::print("simdjson DOM parse           {:8.3f} s  {:8.1f} MB/s\n", simdjsonParse, rate(simdjsonParse));
  fmt::print("JSONValue parse              {:8.3f} s  {:8.1f} MB/s\n", ourParse, rate(ourParse));
  fmt::print("JSONValue canonical write    {:8.3f} s  {:8.1f} MB/s\n", ourWrite, rate(ourWrite));
  fmt::print("JSONValue parse + write      {:8.3f} s  {:8.1f} MB/s\n", roundTrip, rate(roundTrip));
  fmt::print("ratio parse / simdjson:         {:.2f}\n", ourParse / simdjsonParse);
  // The divisor is parsing alone, so our writing counts against us: 0.6 s beside 0.2 s prints
  // 3.00.
  fmt::print("ratio parse+write / simdjson:   {:.2f}\n", roundTrip / simdjsonParse);
  return 0;
}
