#include "engine/session/transcript_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/session/session_store.h"
#include "engine/session/transcript_file.h"
#include "support/temp_dir.h"
#include "test_files.h"

namespace quv {
namespace {

// Read a chunk at a time, a file gives the lines it gives read whole: lines across chunk ends, lines
// longer than a chunk, runs of blank lines, with and without a last line feed.
TEST(TranscriptLineReader, GivesTheLinesOfTheWholeFile) {
  test::TempDir dir;
  // A fixed seed makes the same text on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  std::string text;
  // Two of the sizes lie just under and just over 1 MiB (1048573 and 1048583 bytes) and one is 2.5
  // MiB, so line ends fall close to a chunk end on both sides.
  const std::size_t sizes[] = {0, 1, 100, (1 << 20) - 3, (1 << 20) + 7, 5 << 19, 40};
  for (int i = 0; i < 60; ++i) {
    // Seven of the 60 lines (i = 4, 13, 22 and so on to 58) draw from the table; the others stay
    // below 4000 bytes, which keeps the text small enough to compare quickly.
    const std::size_t size = i % 9 == 4 ? sizes[rng() % 7] : rng() % 4000;
    // Neighbouring lines use different letters, so bytes joined to the wrong line show up in the
    // comparison.
    text += std::string(size, static_cast<char>('a' + i % 26));
    // The product is zero unless i is a multiple of five, so a line normally ends in one line feed
    // and every fifth one in one to three, which makes the blank lines.
    text += std::string(1 + rng() % 3 * (i % 5 == 0), '\n');
  }
  for (const std::string& bytes : {text, text + "tail without a line feed", std::string("\n\n\n"), std::string()}) {
    const auto path = dir.write("t.jsonl", bytes);
    auto reader = transcriptfile::LineReader::open(path);
    ASSERT_TRUE(reader.has_value());
    std::vector<transcriptfile::Line> whole = transcriptfile::lines(bytes);
    std::size_t i = 0;
    for (;;) {
      auto line = reader->next();
      // The outer value tells whether the read worked, the inner one is empty at the end of the
      // file. The two are checked apart so that a failed read is not taken for the end.
      ASSERT_TRUE(line.has_value());
      if (!*line) break;
      // Stops a reader that gives too many lines before whole is indexed past its end; too few
      // lines are caught by the count after the loop.
      ASSERT_LT(i, whole.size());
      EXPECT_EQ((*line)->number, whole[i].number);
      EXPECT_EQ((*line)->bytes, whole[i].bytes) << "line " << whole[i].number;
      EXPECT_EQ((*line)->unterminated, whole[i].unterminated) << "line " << whole[i].number;
      ++i;
    }
    EXPECT_EQ(i, whole.size());
  }
  EXPECT_FALSE(transcriptfile::LineReader::open(dir.path()).has_value());  // not a regular file
}

// Lines added after the file was opened, before its end was read, are read too: short ones after a small
// file, and one longer than a chunk.
TEST(TranscriptLineReader, GivesLinesAddedAfterItOpened) {
  test::TempDir dir;
  const std::string first = "{\"a\":1}\n";
  const std::string added = "short\n" + std::string((1 << 20) + 11, 'x') + "\nlast";
  for (const bool readFirst : {false, true}) {
    // Each round starts again from the one-line file, as the round before left the long one.
    const auto path = dir.write("t.jsonl", first);
    auto reader = transcriptfile::LineReader::open(path);
    ASSERT_TRUE(reader.has_value());
    std::vector<std::string> got;
    if (readFirst) {
      auto line = reader->next();
      ASSERT_TRUE(line.has_value() && *line);
      got.emplace_back((*line)->bytes);
    }
    // The first line is written again unchanged, so a reader already past it goes on at the same
    // offset and meets only the added bytes.
    dir.write("t.jsonl", first + added);
    for (;;) {
      auto line = reader->next();
      ASSERT_TRUE(line.has_value());
      if (!*line) break;
      got.emplace_back((*line)->bytes);
    }
    // Both rounds expect the same list; "last" is given although no line feed follows it.
    const std::vector<std::string> expected{"{\"a\":1}", "short", std::string((1 << 20) + 11, 'x'), "last"};
    EXPECT_EQ(got, expected) << (readFirst ? "first line read before the file grew" : "nothing read before");
  }
}

// What the reader decodes straight from the parser's document is what the JSONValue decoder makes of
// the same line: the same events, the same lines skipped, the same lines malformed.
TEST(TranscriptReader, DecodesEachLineAsTheValueDecoderDoes) {
  const std::string stamp = R"("timestamp":"2026-01-01T00:00:01Z","uuid":"U")";
  // Inside the payload below, the payload object and its z array add two levels to these 510, so
  // that payload nests 512 deep. A later sample nests 513, one level more.
  const std::string deep = std::string(510, '[') + std::string(510, ']');
  // No sample states its own expected outcome: the loop below works it out with the JSONValue
  // decoder, so a line can be added without saying whether it is good, skipped or malformed.
  const std::vector<std::string> lines = {
      R"({"blocks":[{"text":"hi \"there\"\n","type":"text"}],)" + stamp + R"(,"type":"user"})",
      R"({"blocks":[{"signature":"s","text":"t","type":"thinking"},{"data":"d","type":"redacted_thinking"},)"
      R"({"id":"i","input":{"a":[1,2.5,null,true],"b":{}},"name":"Read","type":"tool_use"},)"
      R"({"id":"i2","name":"Bash","type":"tool_use"},)"
      R"({"content":"out","is_error":true,"tool_use_id":"i","type":"tool_result"},)"
      R"({"tool_use_id":"i","type":"tool_result","content":null},)"
      R"({"data":"AAAA","media_type":"image/png","type":"image"}],)" +
          stamp + R"(,"type":"assistant"})",
      R"({"result":{"cost_usd":0.5,"duration_ms":12,"error_kind":"k","error_message":"m","last_call_tokens":9,)"
      R"("num_turns":3,"stop_reason":"end","subtype":"error_max_turns","terminal_reason":"t",)"
      R"("usage":{"cost_usd":1,"input_tokens":1e30,"output_tokens":-5}},)" +
          stamp + R"(,"type":"result"})",
      R"({"compact_messages":[{"blocks":[{"text":"a","type":"text"}],"role":"user"},)"
      R"({"blocks":[],"role":"assistant"}],)" +
          stamp + R"(,"type":"compact"})",
      R"({"task":{"description":"d","max_turns":4,"reason":"r","status":"s","stop_reason":"x","subagent":"a",)"
      R"("task_id":"t"},)" +
          stamp + R"(,"type":"task_started"})",
      R"({"cwd":"/c","format_version":1,"model":"m","permission_mode":"p","session_id":"s",)" + stamp +
          R"(,"type":"system/init"})",
      R"({"payload":{"name":"x","z":[)" + deep + R"(]},)" + stamp + R"(,"type":"persona"})",
      R"({"payload":[1,2,3],"type":"goal",)" + stamp + R"(,"type":"permission","model":null})",  // repeated key
      R"({"type":"future_kind","uuid":3})",
      R"({"type":"future_kind","type":"user"})",
      R"({"type":null,"uuid":"U"})",
      R"({"payload":18446744073709551616123,)" + stamp + R"(,"type":"goal"})",
      R"({"format_version":1.5,)" + stamp + R"(,"type":"header"})",
      R"({"format_version":"1",)" + stamp + R"(,"type":"header"})",
      R"({"timestamp":"yesterday","type":"user","uuid":"U"})",
      R"({"blocks":[{"type":"video"}],)" + stamp + R"(,"type":"user"})",
      R"({"blocks":{"text":"a","type":"text"},)" + stamp + R"(,"type":"user"})",
      R"({"compact_messages":[{"blocks":[],"role":"robot"}],)" + stamp + R"(,"type":"compact"})",
      R"({"result":{"num_turns":1,"subtype":"success","usage":{"input_tokens":1}},)" + stamp + R"(,"type":"result"})",
      R"({"payload":)" + std::string(513, '[') + std::string(513, ']') + "," + stamp + R"(,"type":"goal"})",
      "[]",
      "not json",
      R"({"blocks":[{"text":"\ud800","type":"text"}],)" + stamp + R"(,"type":"user"})",
  };
  const std::string header = R"({"format_version":1,"timestamp":"2026-01-01T00:00:00Z","type":"header","uuid":"H"})";
  for (const std::string& line : lines) {
    // The JSONValue decoder's verdict.
    std::optional<SessionEvent> event;
    // Set only for an object whose type is a string that kindFromText does not know, such as
    // "future_kind". Text that is no JSON, or a type of null, leaves both this and event unset,
    // which means malformed.
    bool skipped = false;
    if (auto value = JSONValue::parse(line)) {
      if (auto decoded = SessionEvent::fromJSON(*value)) {
        event = std::move(*decoded);
      } else {
        const JSONValue* type = value->find("type");
        skipped = value->isObject() && type && type->isString() && !SessionEvent::kindFromText(*type->asString());
      }
    }
    auto read = transcript_reader::parse("s", header + "\n" + line + "\n");
    if (event) {
      ASSERT_TRUE(read.has_value()) << line.substr(0, 80);
      ASSERT_EQ(read->events.size(), 2u) << line.substr(0, 80);
      EXPECT_EQ(read->events[1], *event) << line.substr(0, 80);
      // Comparing the JSON text as well makes sure that both events would also be written out
      // alike.
      EXPECT_EQ(read->events[1].toJSON().jsonString(), event->toJSON().jsonString());
    } else if (skipped) {
      ASSERT_TRUE(read.has_value()) << line.substr(0, 80);
      EXPECT_EQ(read->events.size(), 1u) << line.substr(0, 80);
    } else {
      // A malformed line does not fail the whole parse: the header event is still returned, and
      // the line is reported by its number, counted from 1 with the header.
      ASSERT_TRUE(read.has_value()) << line.substr(0, 80);
      EXPECT_EQ(read->events.size(), 1u) << line.substr(0, 80);
      EXPECT_EQ(read->skippedLines, std::vector<std::int64_t>{2}) << line.substr(0, 80);
    }
  }
}

// A payload is kept as the bytes the file holds, spacing, key order, number spelling and escapes
// included, and an event read back is written with those same bytes.
TEST(TranscriptReader, APayloadIsKeptAsItsBytes) {
  const std::string header = R"({"format_version":1,"timestamp":"2026-01-01T00:00:00Z","type":"header","uuid":"H"})";
  // Runs from k199 down to k0 with spaces around the colons, so sorting the keys or encoding the
  // object anew would change the text.
  const std::string wide = [] {
    std::string out = "{";
    for (int i = 199; i >= 0; --i) out += "\"k" + std::to_string(i) + "\" : " + std::to_string(i) + (i ? ", " : "");
    return out + "}";
  }();
  // Each of these could come back spelled differently if it were decoded and encoded again: 1.50
  // as 1.5, 1e2 as 100, the escaped slash as a plain one. The last number is beyond 64 bits and
  // would lose digits as a double.
  const std::vector<std::string> payloads{
      R"({ "z" : 1.50, "a" : ["\u00e9", 1e2, "\/"] })",
      std::string(100, '[') + "1" + std::string(100, ']'),
      wide,
      R"("a \"quoted\" text")",
      "18446744073709551616123",
  };
  for (const std::string& payload : payloads) {
    const std::string line = R"({"type":"goal","payload":)" + payload +
                             R"(,"timestamp":"2026-01-01T00:00:01Z","uuid":"U"})";
    auto read = transcript_reader::parse("s", header + "\n" + line + "\n");
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->events.size(), 2u) << payload.substr(0, 40);
    ASSERT_TRUE(read->events[1].payload.has_value());
    EXPECT_EQ(read->events[1].payload->text(), payload);
    EXPECT_EQ(read->events[1].payload->value(), *JSONValue::parse(payload));

    auto written = SessionStore::encodeLine(read->events[1]);
    ASSERT_TRUE(written.has_value());
    // The keys around the payload do change order, from type first to payload first, while the
    // payload's own bytes stay as they were.
    EXPECT_EQ(*written, R"({"payload":)" + payload + R"(,"timestamp":"2026-01-01T00:00:01Z","type":"goal","uuid":"U"})" + "\n");
    // The encoded line already ends in a line feed, so none is added here.
    auto again = transcript_reader::parse("s", header + "\n" + *written);
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(again->events.size(), 2u);
    EXPECT_EQ(again->events[1].payload->text(), payload);
  }
}

}  // namespace
}  // namespace quv
