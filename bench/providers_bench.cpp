// Parses a recorded 20 MB answer stream of each model protocol (Anthropic server-sent events,
// OpenAI-compatible chunks, Ollama JSON lines) with the provider's stream parser, beside simdjson reading
// the same fields of the same data lines with its On Demand parser, once only reading them and once also
// copying each piece of text out as the parser does (and parsing the lines whole with its DOM parser); the
// OpenAI recording also with every chunk padded with a random text of its own, and an OpenAI answer of tool
// calls streamed in small pieces of arguments. Streams each recording, and then a 210 MB answer of each
// protocol, end to end through the provider over loopback beside `curl -s URL | wc -l` fetching the same
// answer from the same server (one that sends
// the body from a file with sendfile, so it holds back neither side); and measures the peak memory of the
// 210 MB answers read through the provider by a reader that only counts the events, once asking for whole text
// blocks at their close (as the agent does) and once for the deltas only (as a reader that builds its own text
// does), beside the transport alone read by a reader that only counts the lines (each in a child process, less
// the child doing nothing).
// The 210 MB answers are also read through the transport alone, beside the same curl, and each end-to-end
// pair also gives its processor time (the server's included on both sides). Prints MB/s, megabytes
// and the ratios. QUV_PROVIDERS_BENCH=anthropic, =openai or =ollama runs only that protocol;
// QUV_PROVIDERS_PART=short runs only the 20 MB parts, =long only the 210 MB ones, =parser only the parsers
// beside simdjson (no loopback), =memory only the 210 MB answers' peak memory.
#include "best_seconds.h"
#include "file_server.h"
#include "ondemand_fields.h"
#include "paired_runs.h"
#include "peak_memory.h"
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <simdjson.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/line_transport.h"
#include "engine/providers/anthropic_provider.h"
#include "engine/providers/anthropic_stream_parser.h"
#include "engine/providers/ollama_provider.h"
#include "engine/providers/ollama_stream_parser.h"
#include "engine/providers/openai_provider.h"
#include "engine/providers/openai_stream_parser.h"
#include "support/fake_anthropic.h"
#include "support/fake_model_stream.h"
#include "support/fake_ollama.h"
#include "support/fake_openai.h"

namespace {

constexpr std::size_t targetBytes = 20u << 20;

// Varied answer text: words of mixed length, some non-ASCII, some escapes.
class Words {
 public:
  std::string piece() {
    static const std::vector<std::string> words = {"the",    "stream", "parser", "reads",  "each",       "line",
                                                   "fn",     "main()", "{",      "}",      "\"quoted\"", "\\path",
                                                   "\n",     "über",   "型",     "tokens", "model",      "provider",
                                                   "answer", "ok.",    "↯",      "<tag>",  "tab\t",      "42"};
    std::string out;
    const std::size_t count = 1 + rng_() % 6;
    for (std::size_t i = 0; i < count; ++i) {
      out += words[rng_() % words.size()];
      out += ' ';
    }
    return out;
  }
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

 private:
  std::mt19937_64 rng_{7};
};

// The byte size of a recording so far, counting only the events added since the last call.
class SizeCounter {
 public:
  std::size_t operator()(const std::vector<std::string>& events) {
    for (; counted_ < events.size(); ++counted_) size_ += events[counted_].size();
    return size_;
  }

 private:
  std::size_t counted_ = 0;
  std::size_t size_ = 0;
};

std::string anthropicRecording(std::size_t targetBytes = targetBytes) {
  Words words;
  quv::test::FakeAnthropicStream s;
  s.messageStart(1200, 1, 300, 5000).ping();
  int index = 0;
  SizeCounter size;
  while (size(s.events()) < targetBytes) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 200; ++i) pieces.push_back(words.piece());
    if (words.pick(4) == 0) {
      s.thinkingBlock(index++, pieces, "EqQBCkgIARABGAIiQLw3cSN0a+");
    } else if (words.pick(4) == 0) {
      std::vector<std::string> json = {"{\"command\": \"", "ls -la /tmp", " && echo done\", ", "\"timeout\": 30}"};
      s.toolUseBlock(index++, "toolu_01A09q90qw90lq917835lq9", "Bash", json);
    } else {
      s.textBlock(index++, pieces);
    }
  }
  s.messageDelta("end_turn", 99999).messageStop();
  return s.text();
}

std::string openAIRecording() {
  Words words;
  quv::test::FakeOpenAIStream s;
  s.role();
  SizeCounter size;
  int call = 0;
  while (size(s.events()) < targetBytes) {
    for (int i = 0; i < 200; ++i) {
      if (words.pick(5) == 0) {
        s.reasoning(words.piece());
      } else {
        s.content(words.piece());
      }
    }
    s.toolCallStart(call, "call_" + std::to_string(call), "Read");
    for (std::string_view piece : {"{\"file", "_path\": \"/src/", "main.cpp\", \"offset\": 10}"}) {
      s.toolCallArguments(call, piece);
    }
    ++call;
  }
  s.finish("tool_calls").usage(1200, 99999, 1000).done();
  return s.text();
}

std::string ollamaRecording() {
  Words words;
  quv::test::FakeOllamaStream s;
  SizeCounter size;
  while (size(s.lines()) < targetBytes) {
    for (int i = 0; i < 200; ++i) {
      if (words.pick(5) == 0) {
        s.thinking(words.piece());
      } else {
        s.content(words.piece());
      }
    }
    s.toolCalls(R"([{"function":{"name":"Read","arguments":{"file_path":"/src/main.cpp","offset":10}}}])");
  }
  s.done("stop", 1200, 99999);
  return s.text();
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The JSON documents of the data lines, as simdjson is given them.
std::vector<std::string_view> dataPayloads(const std::vector<std::string_view>& lines, bool sse) {
  std::vector<std::string_view> out;
  for (std::string_view line : lines) {
    if (!sse) {
      if (!line.empty()) out.push_back(line);
      continue;
    }
    if (!line.starts_with("data:")) continue;
    std::string_view payload = line.substr(5);
    while (!payload.empty() && payload.front() == ' ') payload.remove_prefix(1);
    if (payload != "[DONE]") out.push_back(payload);
  }
  return out;
}

using quv::bench::bestSeconds;

// The time of `curl -s URL | wc -l`.
double curlLineCount(const std::string& url) {
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system(("curl -s '" + url + "' | wc -l > /dev/null").c_str());
  if (rc != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Protocol {
  std::string name;
  std::string recording;
  bool sse;
  std::size_t (*fields)(const std::vector<simdjson::padded_string>& documents, bool copied);
  std::function<std::unique_ptr<quv::StreamLineParser>()> parser;
  std::function<std::unique_ptr<quv::ModelProvider>(const std::string& base)> provider;
  std::string contentType;
};

// The processor time used so far by this process (`children`: by the children it has waited for), in seconds.
double cpuSeconds(bool children) {
  rusage usage{};
  ::getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The processor time `work` takes in this process and in the children it waits for.
template <typename Work>
double cpuOf(Work&& work) {
  const double self = cpuSeconds(false), children = cpuSeconds(true);
  work();
  return cpuSeconds(false) - self + cpuSeconds(true) - children;
}

// The provider over loopback against curl fetching the same answer from the same server and counting its
// lines, in turns. Beside the time, the processor time of each side (the server's included on both), which a
// loaded machine changes less.
void endToEnd(const Protocol& p, const quv::bench::FileServer& server) {
  constexpr int kRounds = 5;
  auto provider = p.provider(server.baseURL());
  quv::ModelRequest request;
  request.model = "bench-model";
  request.messages = {{quv::Role::user, {quv::TextBlock{"go"}}}};
  std::size_t received = 0;
  std::vector<double> ourCPU, curlCPU;
  const auto m = quv::bench::pairedMedians(
      kRounds,
      [&] {
        ourCPU.push_back(cpuOf([&] {
          auto stream = provider->stream(request);
          received = 0;
          while (auto next = stream.pop()) ++received;
          if (stream.error()) {
            fmt::print("{}: the stream failed: {}\n", p.name, stream.error()->describe());
            std::abort();
          }
        }));
      },
      [&] {
        curlCPU.push_back(cpuOf([&] {
          if (curlLineCount(server.url("/v1/bench")) < 0) std::abort();
        }));
      });
  std::vector<double> cpuRatios;
  for (std::size_t i = 0; i < ourCPU.size(); ++i) cpuRatios.push_back(ourCPU[i] / curlCPU[i]);
  const double megabytes = static_cast<double>(server.size()) / (1 << 20);
  fmt::print("  provider over loopback, {:.0f} MB     {:7.3f} s  {:8.1f} MB/s  {} events\n", megabytes, m.ours,
             megabytes / m.ours, received);
  fmt::print("  curl -s URL | wc -l (sendfile server) {:7.3f} s  ratio provider / curl {:.2f}\n", m.reference,
             m.ratio);
  fmt::print("  processor time: provider {:.3f} s, curl and wc {:.3f} s  ratio {:.2f}\n",
             quv::bench::detail::median(ourCPU), quv::bench::detail::median(curlCPU),
             quv::bench::detail::median(cpuRatios));
}

void endToEnd(const Protocol& p) {
  quv::bench::FileServer server(p.contentType);
  server.append(p.recording);
  server.serve();
  endToEnd(p, server);
}

// An OpenAI-compatible answer that is mostly tool calls whose arguments (a file to write) come in small pieces,
// each a chunk of its own.
std::string openAIToolCallsRecording() {
  Words words;
  quv::test::FakeOpenAIStream s;
  s.role().content("Writing the file now.");
  SizeCounter size;
  for (int call = 0; size(s.events()) < targetBytes; ++call) {
    s.toolCallStart(call, "call_" + std::to_string(call), "Write");
    s.toolCallArguments(call, R"({"file_path": "/src/main.cpp", "content": ")");
    for (int i = 0; i < 400; ++i) {
      const std::string quoted = quv::test::fake_stream::jsonText(words.piece());
      s.toolCallArguments(call, std::string_view(quoted).substr(1, quoted.size() - 2));
    }
    s.toolCallArguments(call, R"("})");
  }
  s.finish("tool_calls").usage(1200, 99999, 1000).done();
  return s.text();
}

// The chunks of an OpenAI-compatible recording, each with a member of random text added at its end, as a
// service may add to every chunk (to pad its length): chunks then differ in more than their delta text.
std::string paddedChunks(std::string_view recording) {
  std::mt19937_64 rng(11);
  static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out;
  for (std::string_view line : splitLines(recording)) {
    if (line.starts_with("data: {") && line.ends_with('}')) {
      out.append(line.substr(0, line.size() - 1));
      out.append(R"(,"obfuscation":")");
      for (std::size_t n = 1 + rng() % 16; n > 0; --n) out += letters[rng() % letters.size()];
      out.append("\"}");
    } else {
      out.append(line);
    }
    out += '\n';
  }
  return out;
}

// The protocol's stream parser over the lines of `recording` in memory, beside simdjson parsing the data
// lines whole (DOM) and reading the fields the parser reads (On Demand), the latter also copying each piece
// of text out as its own string and into the whole text, as the parser does.
void parserAlone(const Protocol& p, std::string_view label, const std::string& recording) {
  constexpr int kRounds = 5;
  const auto lines = splitLines(recording);
  const auto payloads = dataPayloads(lines, p.sse);
  const double megabytes = static_cast<double>(recording.size()) / (1 << 20);

  simdjson::dom::parser reference;
  // simdjson needs padding past each document; copy the payloads once into padded strings.
  std::vector<simdjson::padded_string> padded;
  padded.reserve(payloads.size());
  for (std::string_view payload : payloads) padded.emplace_back(payload);
  const double simdjsonSeconds = bestSeconds(kRounds, [&] {
    std::size_t objects = 0;
    for (const auto& doc : padded) {
      simdjson::dom::element root;
      if (reference.parse(doc).get(root) != simdjson::SUCCESS) std::abort();
      objects += root.is_object() ? 1 : 0;
    }
    benchmark::DoNotOptimize(objects);
  });

  std::size_t events = 0;
  std::vector<quv::ProviderEvent> held;
  const auto parse = [&] {
    // As the line pump drives it: each line's events appended to a vector handed on (here: dropped).
    auto parser = p.parser();
    events = 0;
    for (std::string_view line : lines) {
      if (!parser->consumeInto(line, held)) std::abort();
      events += held.size();
      held.clear();
    }
    if (!parser->complete() || parser->cut()) std::abort();
    events += parser->finish().size();
  };
  const auto fields =
      quv::bench::pairedMedians(kRounds, parse, [&] { benchmark::DoNotOptimize(p.fields(padded, false)); });
  const auto copied =
      quv::bench::pairedMedians(kRounds, parse, [&] { benchmark::DoNotOptimize(p.fields(padded, true)); });

  auto rate = [&](double seconds) { return megabytes / seconds; };
  fmt::print("{}: {:.1f} MB, {} lines, {} events\n", label, megabytes, lines.size(), events);
  fmt::print("  simdjson DOM parse of the data lines       {:7.3f} s  {:8.1f} MB/s\n", simdjsonSeconds,
             rate(simdjsonSeconds));
  fmt::print("  simdjson On Demand, the same fields        {:7.3f} s  {:8.1f} MB/s\n", fields.reference,
             rate(fields.reference));
  fmt::print("  the same, texts copied out as parsed       {:7.3f} s  {:8.1f} MB/s  (each piece of text a string "
             "of its own, and appended to the whole text)\n",
             copied.reference, rate(copied.reference));
  fmt::print("  stream parser                              {:7.3f} s  {:8.1f} MB/s  ratio to On Demand {:.2f}, to On "
             "Demand with the copies {:.2f}\n",
             fields.ours, rate(fields.ours), fields.ratio, copied.ratio);
}

void measure(const Protocol& p, bool overLoopback) {
  parserAlone(p, p.name, p.recording);
  if (p.name == "openai") {
    parserAlone(p, "openai, each chunk padded with a text of its own", paddedChunks(p.recording));
    parserAlone(p, "openai, tool calls whose arguments come in small pieces", openAIToolCallsRecording());
  }
  if (overLoopback) endToEnd(p);
}

// A long answer of text deltas as its three parts: the start, a middle of about 1 MiB of deltas written
// again and again, and the end.
struct LongAnswer {
  std::string start, middle, end;
};

LongAnswer longAnswer(const std::string& protocol) {
  using quv::test::fake_stream::jsonText;
  Words words;
  LongAnswer answer;
  if (protocol == "anthropic") {
    answer.start = quv::test::FakeAnthropicStream()
                       .messageStart(1200, 1)
                       .blockStart(0, R"({"type":"text","text":""})")
                       .text();
    answer.end = quv::test::FakeAnthropicStream().blockStop(0).messageDelta("end_turn", 99999).messageStop().text();
  } else if (protocol == "openai") {
    answer.start = quv::test::FakeOpenAIStream().role().text();
    answer.end = quv::test::FakeOpenAIStream().finish("stop").usage(1200, 99999).done().text();
  } else {
    answer.end = quv::test::FakeOllamaStream().done("stop", 1200, 99999).text();
  }
  while (answer.middle.size() < (std::size_t{1} << 20)) {
    const std::string piece = words.piece();
    if (protocol == "anthropic") {
      answer.middle += quv::test::FakeAnthropicStream().delta(0, R"({"type":"text_delta","text":)" + jsonText(piece) + "}").text();
    } else if (protocol == "openai") {
      answer.middle += quv::test::FakeOpenAIStream().content(piece).text();
    } else {
      answer.middle += quv::test::FakeOllamaStream().content(piece).text();
    }
  }
  return answer;
}

constexpr std::size_t kLongMegabytes = 210;

// A server of the protocol's long answer, 210 MB.
std::unique_ptr<quv::bench::FileServer> longServer(const Protocol& p) {
  auto server = std::make_unique<quv::bench::FileServer>(p.contentType);
  const LongAnswer answer = longAnswer(p.name);
  server->append(answer.start);
  while (server->size() + answer.middle.size() + answer.end.size() <= (kLongMegabytes << 20)) {
    server->append(answer.middle);
  }
  server->append(answer.end);
  server->serve();
  return server;
}

// The measuring child: reads the long answer through the provider (counting events; "provider" asks for whole
// text blocks, "deltas" for the deltas only), through the transport alone (counting lines), or not at all, and
// prints its peak memory.
int peakChild(const std::vector<Protocol>& protocols, std::string_view name, std::string_view mode) {
  for (const Protocol& p : protocols) {
    if (p.name != name) continue;
    const auto server = longServer(p);
    std::size_t counted = 0;
    if (mode == "transport") {
      quv::HTTPRequest request;
      request.url = server->url("/v1/bench");
      quv::LineStream lines = quv::CurlLineTransport().lines(std::move(request));
      while (lines.pop()) ++counted;
    } else if (mode == "provider" || mode == "deltas") {
      quv::ModelRequest request;
      request.model = "bench-model";
      request.messages = {{quv::Role::user, {quv::TextBlock{"go"}}}};
      if (mode == "deltas") request.blockText = quv::BlockText::deltasOnly;
      auto stream = p.provider(server->baseURL())->stream(request);
      while (stream.pop()) ++counted;
    }
    benchmark::DoNotOptimize(counted);
    fmt::print("{}\n", static_cast<double>(peakResidentBytes()));
    return 0;
  }
  return 1;
}

// The transport alone, its reader counting the lines, against the same curl: the part of the provider's
// time that is the transport's.
void transportAlone(const quv::bench::FileServer& server) {
  constexpr int kRounds = 5;
  std::size_t counted = 0;
  const auto m = quv::bench::pairedMedians(
      kRounds,
      [&] {
        quv::HTTPRequest request;
        request.url = server.url("/v1/bench");
        quv::LineStream lines = quv::CurlLineTransport().lines(std::move(request));
        counted = 0;
        while (lines.pop()) ++counted;
        if (lines.error()) std::abort();
      },
      [&] {
        if (curlLineCount(server.url("/v1/bench")) < 0) std::abort();
      });
  fmt::print("  transport alone, counting lines       {:7.3f} s  {} lines  ratio transport / curl {:.2f}\n", m.ours,
             counted, m.ratio);
}

void longAnswers(const Protocol& p, bool timed) {
  fmt::print("{}, {} MB answer\n", p.name, kLongMegabytes);
  if (timed) {
    const auto server = longServer(p);
    endToEnd(p, *server);
    transportAlone(*server);
  }
  // Each less the child that sets up the same server and reads nothing.
  const double none = peakBytesOf({"--peak", p.name, "none"});
  const double transport = peakBytesOf({"--peak", p.name, "transport"}) - none;
  const double whole = peakBytesOf({"--peak", p.name, "provider"}) - none;
  const double deltas = peakBytesOf({"--peak", p.name, "deltas"}) - none;
  auto megabytes = [](double bytes) { return bytes / (1 << 20); };
  fmt::print("  peak memory: transport alone, counting lines              {:6.1f} MB  (the reference)\n",
             megabytes(transport));
  fmt::print("  peak memory: provider, counting events, whole text blocks {:6.1f} MB  ratio to transport {:.2f}\n",
             megabytes(whole), whole / transport);
  fmt::print("  peak memory: provider, counting events, deltas only       {:6.1f} MB  ratio to transport {:.2f}\n",
             megabytes(deltas), deltas / transport);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string_view(argv[1]) == "--idle") {
    fmt::print("{}\n", static_cast<double>(peakResidentBytes()));
    return 0;
  }
  if (!quv::bench::onDemandRuns()) {
    fmt::print("this processor lacks AVX2: the On Demand reference cannot run here\n");
    return 0;
  }
  auto transport = std::make_shared<quv::CurlLineTransport>();
  // The measuring children need no recordings.
  const bool child = argc > 3 && std::string_view(argv[1]) == "--peak";
  auto recorded = [child](std::string (*record)()) { return child ? std::string() : record(); };
  const std::vector<Protocol> protocols = {
      {"anthropic", recorded([] { return anthropicRecording(); }), true, quv::bench::anthropicFields,
       [] { return std::make_unique<quv::AnthropicStreamParser>(); },
       [&](const std::string& base) {
         return std::make_unique<quv::AnthropicProvider>(base, quv::AnthropicProvider::Auth::none(), true,
                                                         std::vector<std::string>{}, transport);
       },
       "text/event-stream"},
      {"openai", recorded(openAIRecording), true, quv::bench::openAIFields,
       [] { return std::make_unique<quv::OpenAIStreamParser>(); },
       [&](const std::string& base) {
         return std::make_unique<quv::OpenAICompatibleProvider>(base, std::nullopt, transport);
       },
       "text/event-stream"},
      {"ollama", recorded(ollamaRecording), false, quv::bench::ollamaFields,
       [] { return std::make_unique<quv::OllamaStreamParser>(); },
       [&](const std::string& base) {
         return std::make_unique<quv::OllamaProvider>(base, std::nullopt, std::nullopt, transport);
       },
       "application/x-ndjson"},
  };
  if (child) return peakChild(protocols, argv[2], argv[3]);
  const char* only = std::getenv("QUV_PROVIDERS_BENCH");
  const char* partEnv = std::getenv("QUV_PROVIDERS_PART");
  const std::string_view part = partEnv == nullptr ? "" : partEnv;
  for (const auto& p : protocols) {
    if ((only == nullptr || p.name == only) && part != "long" && part != "memory") measure(p, part != "parser");
  }
  for (const auto& p : protocols) {
    if ((only == nullptr || p.name == only) && part != "short" && part != "parser") longAnswers(p, part != "memory");
  }
  return 0;
}
