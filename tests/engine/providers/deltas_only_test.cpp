// A reader that asks for the deltas only reads the same answer as one that takes whole text blocks, and the
// parser keeps none of the text for it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/providers/anthropic_stream_parser.h"
#include "engine/providers/ollama_stream_parser.h"
#include "engine/providers/openai_stream_parser.h"
#include "support/fake_anthropic.h"
#include "support/fake_ollama.h"
#include "support/fake_openai.h"

namespace quv {
namespace {

// One protocol's parser, with the bytes of answer text it holds.
struct Parsing {
  // Owns the parser; textHeld below reads that same object, so call it only while this member
  // still holds the parser.
  std::unique_ptr<StreamLineParser> parser;
  std::function<std::size_t()> textHeld;
};

// Builds a parser in the given mode and pairs it with a probe of its textHeld(). The cases use it
// as a factory, so two readings of one stream share no parser state.
template <typename Parser>
Parsing parsing(BlockText use) {
  auto parser = std::make_unique<Parser>(use);
  // Taken before the move below empties the unique_ptr. Moving the owner leaves the heap object
  // where it is, so the pointer the lambda captures stays valid for as long as the returned
  // Parsing lives.
  const Parser* held = parser.get();
  return {std::move(parser), [held] { return held->textHeld(); }};
}

struct Reading {
  std::vector<ProviderEvent> events;
  std::size_t mostHeld = 0;  // the most answer text the parser held at once
};

// Feeds the stream to the parser line by line, without the newlines, until the text runs out or
// the parser says it is done, then adds what finish() returns. Takes the Parsing by value, so the
// parser ends with the call.
Reading readAll(Parsing parsing, const std::string& stream) {
  Reading out;
  std::size_t start = 0;
  while (start < stream.size() && !parsing.parser->done()) {
    std::size_t end = stream.find('\n', start);
    // A last line without a newline runs to the end of the stream; start then lands one past the
    // size and the loop ends.
    if (end == std::string::npos) end = stream.size();
    auto events = parsing.parser->consume(std::string_view(stream).substr(start, end - start));
    EXPECT_TRUE(events.has_value());
    // EXPECT_TRUE does not stop the function, so leave here before the missing events are
    // dereferenced.
    if (!events) return out;
    out.events.insert(out.events.end(), events->begin(), events->end());
    // Sampled after each line, because the text held may already be released by the time the
    // stream ends.
    out.mostHeld = std::max(out.mostHeld, parsing.textHeld());
    start = end + 1;
  }
  EXPECT_TRUE(parsing.parser->complete());
  // Events that come out only at the end join the others, so the comparisons cover them too.
  for (ProviderEvent& event : parsing.parser->finish()) out.events.push_back(std::move(event));
  return out;
}

// Points into the event, so the result is valid only while that event lives; null for any other
// kind of event.
const TextBlock* textBlockOf(const ProviderEvent& event) {
  const auto* done = std::get_if<ProviderEvent::CompletedBlock>(&event.value);
  return done ? std::get_if<TextBlock>(&done->block) : nullptr;
}

// Every event but the text: text deltas are left out and each closing text block is a bare mark.
std::vector<ProviderEvent> withoutText(const std::vector<ProviderEvent>& events) {
  std::vector<ProviderEvent> out;
  for (const ProviderEvent& event : events) {
    if (std::holds_alternative<ProviderEvent::TextDelta>(event.value)) continue;
    // The mark is built afresh, which levels out the text and the textInDeltas flag, where the two
    // modes differ. The block keeps its place, so a block closed at another point still shows as a
    // difference.
    out.push_back(textBlockOf(event) ? ProviderEvent::block(TextBlock{"(text)"}) : event);
  }
  return out;
}

// The parser is a factory rather than an instance, since each stream is read twice and a parser
// carries state from line to line.
struct Case {
  const char* name;
  std::function<Parsing(BlockText)> parser;
  std::string stream;
};

TEST(DeltasOnly, SameAnswerAsWholeBlocksWithNoTextKept) {
  const std::vector<Case> cases = {
      {"anthropic", parsing<AnthropicStreamParser>,
       test::FakeAnthropicStream()
           .messageStart(10, 1)
           .thinkingBlock(0, {"Let me ", "think."}, "sig")
           .textBlock(1, {"lo", " world"}, "Hel")  // text in the block's start, then deltas
           .toolUseBlock(2, "toolu_01", "Read", {"{\"path\": \"/a\"}"})
           .textBlock(3, {}, "only the start")
           .textBlock(4, {"", "after ", "\\u00fcber"})
           .messageDelta("end_turn", 57)
           .messageStop()
           .text()},
      {"anthropic, a block left open", parsing<AnthropicStreamParser>,
       test::FakeAnthropicStream()
           .messageStart(3)
           .blockStart(0, R"({"type":"text","text":"open "})")
           .delta(0, R"({"type":"text_delta","text":"to the end"})")
           .messageDelta("max_tokens", 4)
           .text()},
      {"openai", parsing<OpenAIStreamParser>,
       test::FakeOpenAIStream()
           .role()
           .reasoning("hm")
           .content("Hello")
           .content(", ")
           .toolCallStart(0, "c1", "Bash")
           .toolCallArguments(0, "{}")
           .content("w\\u00f6rld")
           .finish("stop")
           .usage(5, 7)
           .done()
           .text()},
      {"ollama", parsing<OllamaStreamParser>,
       test::FakeOllamaStream()
           .thinking("why")
           .content("Hel")
           .content("lo")
           .toolCalls(R"([{"function":{"name":"Read","arguments":{"p":1}}}])")
           .content(" there")
           .done("stop", 3, 4)
           .text()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading whole = readAll(c.parser(BlockText::whole), c.stream);
    const Reading deltas = readAll(c.parser(BlockText::deltasOnly), c.stream);

    // The whole reading is judged by its closing blocks and the other by its deltas. For ollama,
    // "Hel", "lo" and " there" must give "Hello there" both ways, though a tool call stands
    // between the pieces.
    std::string fromBlocks, fromDeltas;
    for (const ProviderEvent& event : whole.events) {
      if (const TextBlock* text = textBlockOf(event)) fromBlocks += text->text;
    }
    for (const ProviderEvent& event : deltas.events) {
      if (const auto* delta = std::get_if<ProviderEvent::TextDelta>(&event.value)) fromDeltas += delta->text;
      if (const TextBlock* text = textBlockOf(event)) {
        EXPECT_TRUE(text->text.empty());
        // The flag tells a reader that the empty block stands for text already sent, not for an
        // empty answer.
        EXPECT_TRUE(std::get<ProviderEvent::CompletedBlock>(event.value).textInDeltas);
      }
    }
    // Without this, two empty strings would pass as the same answer.
    EXPECT_FALSE(fromBlocks.empty());
    EXPECT_EQ(fromDeltas, fromBlocks);
    EXPECT_EQ(withoutText(deltas.events), withoutText(whole.events));
    // Shows that the probe does measure something, which gives the zero below its meaning.
    EXPECT_GT(whole.mostHeld, 0u);
    EXPECT_EQ(deltas.mostHeld, 0u);
  }
}

}  // namespace
}  // namespace quv
