// simdjson's On Demand parser reading the fields each model stream parser reads, as the reference for the
// parsers. On Demand picks its kernels when it is compiled, so this file is built for AVX2 processors
// (the DOM parser behind JSONValue chooses its kernels at run time, and uses the same ones there).
#include "ondemand_fields.h"

#include <string>
#include <vector>

namespace quv::bench {

namespace ondemand = simdjson::ondemand;

namespace {

// What the On Demand readers below total is only there so the reading cannot be left out.
std::size_t lengthOf(simdjson::simdjson_result<ondemand::value> value) {
  std::string_view s;
  return value.get_string().get(s) == simdjson::SUCCESS ? s.size() : 0;
}
// Where the pieces of text go with `copied`: one document's pieces (emptied for each document), and the
// whole answer and reasoning.
struct Copies {
  bool on = false;
  std::vector<std::string> handedOn;
  std::string text, reasoning;
  std::string arguments;  // of the tool calls, joined
};

std::string_view textOf(simdjson::simdjson_result<ondemand::value> value) {
  std::string_view s;
  return value.get_string().get(s) == simdjson::SUCCESS ? s : std::string_view();
}
// A piece of answer (or, `reasoning`, of reasoning) text.
std::size_t handOn(std::string_view piece, Copies& copies, bool reasoning) {
  if (copies.on && !piece.empty()) {
    copies.handedOn.emplace_back(piece);
    (reasoning ? copies.reasoning : copies.text).append(piece);
  }
  return piece.size();
}
std::size_t numberOf(simdjson::simdjson_result<ondemand::value> value) {
  std::int64_t n = 0;
  return value.get_int64().get(n) == simdjson::SUCCESS ? static_cast<std::size_t>(n) : 0;
}

// The fields the Anthropic parser reads, by the event's type.
std::size_t anthropic(ondemand::document& doc, Copies& copies) {
  std::string_view type;
  if (doc["type"].get_string().get(type) != simdjson::SUCCESS) return 0;
  std::size_t sum = type.size();
  if (type == "content_block_delta") {
    sum += numberOf(doc["index"]);
    auto delta = doc["delta"];
    std::string_view kind;
    if (delta["type"].get_string().get(kind) != simdjson::SUCCESS) return sum;
    if (kind == "text_delta") sum += handOn(textOf(delta["text"]), copies, false);
    if (kind == "thinking_delta") sum += handOn(textOf(delta["thinking"]), copies, true);
    if (kind == "signature_delta") sum += lengthOf(delta["signature"]);
    if (kind == "input_json_delta") sum += lengthOf(delta["partial_json"]);
  } else if (type == "content_block_start") {
    sum += numberOf(doc["index"]);
    auto block = doc["content_block"];
    sum += lengthOf(block["type"]) + lengthOf(block["text"]) + lengthOf(block["id"]) + lengthOf(block["name"]);
  } else if (type == "content_block_stop") {
    sum += numberOf(doc["index"]);
  } else if (type == "message_start") {
    auto usage = doc["message"]["usage"];
    sum += numberOf(usage["input_tokens"]) + numberOf(usage["output_tokens"]) +
           numberOf(usage["cache_creation_input_tokens"]) + numberOf(usage["cache_read_input_tokens"]);
  } else if (type == "message_delta") {
    sum += lengthOf(doc["delta"]["stop_reason"]) + numberOf(doc["usage"]["output_tokens"]);
  }
  return sum;
}

// The fields the OpenAI-compatible parser reads.
std::size_t openAI(ondemand::document& doc, Copies& copies) {
  std::size_t sum = 0;
  ondemand::array choices;
  if (doc["choices"].get_array().get(choices) == simdjson::SUCCESS) {
    for (auto choice : choices) {
      auto delta = choice["delta"];
      // Read in either order; the parser hands on the reasoning before the answer text.
      const std::string_view content = textOf(delta["content"]);
      const std::string_view reasoning = textOf(delta["reasoning_content"]);
      sum += handOn(reasoning, copies, true) + handOn(content, copies, false);
      ondemand::array calls;
      if (delta["tool_calls"].get_array().get(calls) == simdjson::SUCCESS) {
        for (auto call : calls) {
          sum += numberOf(call["index"]) + lengthOf(call["id"]);
          auto function = call["function"];
          sum += lengthOf(function["name"]);
          const std::string_view arguments = textOf(function["arguments"]);
          if (copies.on) copies.arguments.append(arguments);
          sum += arguments.size();
        }
      }
      sum += lengthOf(choice["finish_reason"]);
    }
  }
  auto usage = doc["usage"];
  sum += numberOf(usage["prompt_tokens"]) + numberOf(usage["completion_tokens"]);
  return sum;
}

// The fields the Ollama parser reads.
std::size_t ollama(ondemand::document& doc, Copies& copies) {
  std::size_t sum = lengthOf(doc["error"]);
  auto message = doc["message"];
  const std::string_view thinking = textOf(message["thinking"]);
  const std::string_view content = textOf(message["content"]);
  sum += handOn(thinking, copies, true) + handOn(content, copies, false);
  ondemand::array calls;
  if (message["tool_calls"].get_array().get(calls) == simdjson::SUCCESS) {
    for (auto call : calls) {
      auto function = call["function"];
      sum += lengthOf(function["name"]);
      sum += lengthOf(function["arguments"]);
    }
  }
  bool done = false;
  if (doc["done"].get_bool().get(done) == simdjson::SUCCESS && done) {
    sum += lengthOf(doc["done_reason"]) + numberOf(doc["prompt_eval_count"]) + numberOf(doc["eval_count"]);
  }
  return sum;
}

template <typename Fields>
std::size_t readAll(const std::vector<simdjson::padded_string>& documents, Fields fields, bool copied) {
  static ondemand::parser parser;
  Copies copies;
  copies.on = copied;
  std::size_t sum = 0;
  for (const auto& text : documents) {
    ondemand::document doc;
    if (parser.iterate(text).get(doc) != simdjson::SUCCESS) std::abort();
    sum += fields(doc, copies);
    sum += copies.handedOn.size();
    copies.handedOn.clear();
  }
  return sum + copies.text.size() + copies.reasoning.size() + copies.arguments.size();
}

}  // namespace

bool onDemandRuns() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2"); }

std::size_t anthropicFields(const std::vector<simdjson::padded_string>& documents, bool copied) {
  return readAll(documents, anthropic, copied);
}
std::size_t openAIFields(const std::vector<simdjson::padded_string>& documents, bool copied) {
  return readAll(documents, openAI, copied);
}
std::size_t ollamaFields(const std::vector<simdjson::padded_string>& documents, bool copied) {
  return readAll(documents, ollama, copied);
}

}  // namespace quv::bench
