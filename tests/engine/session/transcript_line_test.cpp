/*
 * Checks a decoder that can read a transcript line in two ways, a direct scan and a full JSON
 * parse, by taking the parse as the yardstick for the scan. Lines come from events encoded by
 * SessionStore, from hand-written JSON, and from cuts and one-byte changes of the encoded lines.
 * All of them go through scanAgreesWithParse, which runs both ways and decode() on the same line
 * and compares verdicts and events. A scan may decline a line, and then only decode() is held to
 * the parse. Each test keeps one decoder for all its lines, so anything a line left behind in it
 * would meet the next one.
 */
#include "engine/session/transcript_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/session/session_store.h"

namespace quv {
namespace {

using transcript_line::Verdict;

// Makes a line printable for a failure message: at most its first 120 bytes, with bytes outside
// 0x20 to 0x7E written as hex. Byte 0xC3 comes out as \xc3. A backslash already in the line is
// copied as it is, so the output is for reading and can't be turned back into the bytes.
std::string shown(std::string_view line) {
  std::string out;
  // The unsigned type matters: with a signed char, 0xC3 would be negative and the shift below
  // would index outside kHex.
  for (const unsigned char c : line.substr(0, 120)) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      // The high half of the byte goes first: for 0xC3, 0xC3 >> 4 is 12, giving 'c', and 0xC3 & 15
      // is 3, giving '3'.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Holds the direct scan to the full parse on one line: when the scan reads it, the verdict and the event are the
// parse's, to the byte of what is written back and of the payload kept. Whether the scan read it.
bool scanAgreesWithParse(transcript_line::Decoder& decoder, std::string_view line) {
  // Each reading gets its own empty vector, so the sizes compared below belong to one reading
  // alone.
  std::vector<SessionEvent> parsed, scanned;
  const Verdict byParse = decoder.parsed(line, &parsed);
  const auto byScan = decoder.scanned(line, &scanned);
  // What decode() gives, whichever way it took.
  std::vector<SessionEvent> decoded;
  // These two checks come before the early return, so decode() is compared with the parse even on
  // lines the scan declines.
  EXPECT_EQ(decoder.decode(line, &decoded), byParse) << shown(line);
  EXPECT_EQ(decoded, parsed) << shown(line);
  // An empty optional means the scan declined the line. That is no failure here; a caller that
  // needs the scan to have read the line checks the returned value.
  if (!byScan) return false;
  EXPECT_EQ(*byScan, byParse) << shown(line);
  EXPECT_EQ(scanned.size(), parsed.size()) << shown(line);
  // A line may yield no event, and front() on an empty vector is undefined. Differing sizes have
  // already been reported by the check above, so returning here hides nothing.
  if (scanned.size() != 1 || parsed.size() != 1) return true;
  const SessionEvent& a = scanned.front();
  const SessionEvent& b = parsed.front();
  EXPECT_EQ(a, b) << shown(line);
  const auto written = SessionStore::encodeLine(a);
  const auto expected = SessionStore::encodeLine(b);
  EXPECT_EQ(written.has_value(), expected.has_value()) << shown(line);
  // Both must hold a value before they are dereferenced; a mismatch in presence is reported by the
  // line before. The payload and result checks below are guarded in the same way.
  if (written && expected) EXPECT_EQ(*written, *expected) << shown(line);
  EXPECT_EQ(a.payload.has_value(), b.payload.has_value()) << shown(line);
  if (a.payload && b.payload) EXPECT_EQ(a.payload->text(), b.payload->text()) << shown(line);
  if (a.result && b.result) EXPECT_EQ(a.result->durationMS, b.result->durationMS) << shown(line);
  return true;
}

// Two members without a comma on either side, so each line that splices this in must supply its
// own commas. Having it fixed keeps the hand-written lines the same on every run.
const std::string kStamp = R"("timestamp":"2026-01-01T00:00:01Z","uuid":"6F1A7B9C-3D2E-4F50-8A6B-7C8D9E0F1A2B")";

// Lines as this version writes them, one of each kind and record, which the scan reads.
std::vector<std::string> writtenLines() {
  // One instant is shared by all the events below.
  const auto now = std::chrono::system_clock::now();
  // The texts are chosen for their bytes: quotes, a backslash, a line feed and a tab that JSON
  // must escape, 0x7F which it need not, and UTF-8 sequences of two, three and four bytes.
  std::vector<SessionEvent> events{
      SessionEvent::header(1, now),
      SessionEvent::message({Role::user, {TextBlock{"ok, \"go\" on\n\t\\ / \x7F"}}}, now),
      SessionEvent::message(
          {Role::assistant,
           {ThinkingBlock{"hmm", "sig"}, RedactedThinkingBlock{"data"},
            ToolUseBlock{"toolu_1", "Read", JSONObject{{"file_path", "/a/b"}, {"limit", 200}, {"x", JSONArray{1.5, nullptr, true}}}},
            TextBlock{"caf\xC3\xA9 \xE2\x9C\x93 \xF0\x9F\x98\x80"}}},
          now),
      SessionEvent::message({Role::user, {ToolResultBlock{"toolu_1", "done", true}, ImageBlock{"image/png", "AAAA"}}}, now),
      SessionEvent::permission("Bash", "allow", "rule", std::string_view("yes"), now),
      SessionEvent::dispatchName("name", now),
      SessionEvent::persona("persona", now),
  };
  SessionEvent result;
  result.type = SessionEvent::Kind::result;
  result.uuid = "R";
  result.timestamp = now;
  RunResult r;
  r.numTurns = 7;
  // Too large for a double to hold exactly: a reader that went through one would give
  // 123456789012345680, and the comparison of events could show it.
  r.usage.inputTokens = 123456789012345678;
  r.usage.outputTokens = 0;
  r.usage.costUSD = 0.0125;
  r.costUSD = 1.75;
  r.durationMS = 4321;
  r.errorMessage = "m";
  r.stopReason = "end_turn";
  result.result = r;
  events.push_back(result);
  SessionEvent task;
  task.type = SessionEvent::Kind::taskStarted;
  task.uuid = "T";
  task.timestamp = now;
  // The two empty optionals sit between filled fields, so the line also covers a task with some of
  // its details absent.
  task.task = TaskEventInfo{"t1", "agent", "desc", "running", std::nullopt, std::nullopt, 12};
  events.push_back(task);
  SessionEvent compact;
  compact.type = SessionEvent::Kind::compact;
  compact.uuid = "C";
  compact.timestamp = now;
  // The second message has no blocks, which covers an empty list nested inside a filled one.
  compact.compactMessages = std::vector<Message>{{Role::user, {TextBlock{"a"}}}, {Role::assistant, {}}};
  events.push_back(compact);
  SessionEvent init;
  init.type = SessionEvent::Kind::systemInit;
  init.uuid = "I";
  init.timestamp = now;
  init.sessionID = "s";
  init.model = "m";
  init.cwd = "/c";
  init.permissionMode = "default";
  events.push_back(init);
  std::vector<std::string> lines;
  for (const SessionEvent& e : events) {
    // The optional is dereferenced unchecked, so every event built above must be one that
    // encodeLine can encode.
    std::string line = *SessionStore::encodeLine(e);
    line.pop_back();  // the line feed
    lines.push_back(line);
  }
  return lines;
}

// Every line written by this version, and lines with their members in other orders, with blanks, repeated
// keys, nulls and unknown kinds, are read by the scan, as the parse reads them.
TEST(TranscriptLine, TheScanReadsPlainLinesAsTheParseDoes) {
  transcript_line::Decoder decoder;
  std::vector<std::string> lines = writtenLines();
  // These lines need not be valid events; they only have to be lines the scan can read itself,
  // whatever the verdict. Several sit on number edges: 9007199254740993 is 2^53 + 1, which a
  // double rounds to 9007199254740992, and 999999999999999999 has 18 digits, while the next test
  // has integers of 19 and more. Others repeat a key, at the top level or inside a block, where
  // both ways must settle on the same value.
  const std::vector<std::string> more = {
      R"({"type":"user",)" + kStamp + R"(,"blocks":[{"type":"text","text":"x"}]})",
      R"( { "uuid" : "U" ,	"type":"goal" , "timestamp" : "2026-01-01T00:00:01Z" , "payload" : { "b" : [ 1 , 2.50 ] , "a" : { } } } )",
      R"({"payload":{"a":1},"payload":[2],)" + kStamp + R"(,"type":"goal"})",
      R"({"type":"goal","type":"user",)" + kStamp + R"(,"blocks":[]})",
      R"({"blocks":[{"text":"a","type":"text"}],"blocks":[{"text":"b","type":"text","text":"c"}],)" + kStamp +
          R"(,"type":"user"})",
      R"({"model":null,"cwd":null,"blocks":null,"payload":null,"result":null,"task":null,)" + kStamp + R"(,"type":"goal"})",
      R"({"type":"future_kind","x":[1,{"y":null}],"uuid":3})",
      R"({"type":"future_kind"})",
      R"({"type":"User",)" + kStamp + "}",
      R"({"type":1,)" + kStamp + "}",
      R"({"type":"user","timestamp":"yesterday","uuid":"U"})",
      R"({"type":"user","timestamp":"2026-01-01T00:00:01.123456789+02:30","uuid":"U","blocks":[]})",
      R"({"type":"user","uuid":"U","blocks":[]})",
      R"({"format_version":1.0,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":1.5,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":-0,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":-0.0,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":999999999999999999,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":-999999999999999999,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":9007199254740993,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":0.30000000000000004441,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":"1",)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":true,)" + kStamp + R"(,"type":"header"})",
      R"({"result":{"num_turns":2.5,"subtype":"success","usage":{"input_tokens":1,"output_tokens":2}},)" + kStamp +
          R"(,"type":"result"})",
      R"({"result":{"num_turns":2,"subtype":"nope","usage":{"input_tokens":1,"output_tokens":2}},)" + kStamp +
          R"(,"type":"result"})",
      R"({"result":{"num_turns":2,"subtype":"success","usage":{"input_tokens":1}},)" + kStamp + R"(,"type":"result"})",
      R"({"result":{"num_turns":2,"subtype":"success","usage":{"input_tokens":-0.0,"output_tokens":0.1,"cost_usd":-1.5}},)" +
          kStamp + R"(,"type":"result"})",
      R"({"blocks":[{"type":"video"}],)" + kStamp + R"(,"type":"user"})",
      R"({"blocks":{"text":"a","type":"text"},)" + kStamp + R"(,"type":"user"})",
      R"({"blocks":[{"id":"i","name":"n","type":"tool_use","input":null}],)" + kStamp + R"(,"type":"assistant"})",
      R"({"blocks":[{"id":"i","name":"n","type":"tool_use","input":[1,"\n",{"k":{"k":{}}}]}],)" + kStamp + R"(,"type":"assistant"})",
      R"({"blocks":[{"tool_use_id":"i","type":"tool_result","is_error":"yes"}],)" + kStamp + R"(,"type":"user"})",
      R"({"compact_messages":[{"blocks":[],"role":"robot"}],)" + kStamp + R"(,"type":"compact"})",
      R"({"task":{"task_id":"t"},)" + kStamp + R"(,"type":"task_updated"})",
      "{\"blocks\":[{\"text\":\"a\\tb\\u0000\",\"type\":\"text\"}]," + kStamp + ",\"type\":\"user\"}\r",
      R"({})",
  };
  lines.insert(lines.end(), more.begin(), more.end());
  for (const std::string& line : lines) {
    // Agreement is checked for every line, including the one with the escape; only the demand that
    // the scan read it is waived for that one.
    const bool read = scanAgreesWithParse(decoder, line);
    // The \u escape is the one line above that is left to the parse.
    if (line.find("\\u0000") == std::string::npos) EXPECT_TRUE(read) << shown(line);
  }
}

// Lines the scan leaves to the parse (each of its limits, and text that is no JSON) get the parse's verdict.
TEST(TranscriptLine, TheParseReadsWhatTheScanLeaves) {
  transcript_line::Decoder decoder;
  // TEXT is a placeholder that withText replaces. The search is case-sensitive, so it passes over
  // the "text" key and value.
  const std::string text = R"({"blocks":[{"text":"TEXT","type":"text"}],)" + kStamp + R"(,"type":"user"})";
  // Puts raw bytes inside the JSON string without escaping them, so the caller decides what the
  // line really holds. It takes a view because one case contains a NUL byte, which needs an
  // explicit length: a plain literal would end at it.
  const auto withText = [&](std::string_view inside) {
    std::string line = text;
    line.replace(line.find("TEXT"), 4, inside);
    return line;
  };
  // Builds a goal line whose payload is depth arrays, one inside the other. The enclosing object
  // adds one more level, so nested(512) opens 513 containers in all. The depths used below step
  // across 64 and 512.
  const auto nested = [](int depth) {
    return R"({"type":"goal",)" + kStamp + R"(,"payload":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // Grouped by what is unusual: escapes, bytes that are not valid UTF-8 (an overlong form, an
  // encoded surrogate, a cut sequence, a code point above U+10FFFF), raw control characters, keys
  // that are not plain ASCII, number forms, deep nesting, text after the object, broken
  // punctuation, and lines that hold no object. Among the numbers, 1E400 is beyond the range of a
  // double and 18446744073709551616123 is beyond 64 bits.
  const std::vector<std::string> left = {
      withText("\\u00e9"),
      withText("\\ud83d\\ude00"),
      withText("\\ud800"),
      withText("\\udc00\\ud800"),
      withText("\\u"),
      withText("\\x41"),
      withText("\\"),
      withText("\xFF"),
      withText("\xC0\xAF"),
      withText("\xED\xA0\x80"),
      withText("\xE2\x82"),
      withText("\xF4\x90\x80\x80"),
      withText(std::string_view("a\0b", 3)),
      withText("a\x01z"),
      withText("tab\there"),
      R"({"typ\u0065":"user","blocks":[],)" + kStamp + "}",
      "{\"t\xC3\xBFpe\":\"user\",\"blocks\":[]," + kStamp + "}",
      "\xEF\xBB\xBF" + text,
      R"({"format_version":1e0,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":1E400,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":1234567890123456789,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":18446744073709551616123,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":01,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":1.,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":.5,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":+1,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":-,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":tru,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":nulll,)" + kStamp + R"(,"type":"header"})",
      R"({"format_version":True,)" + kStamp + R"(,"type":"header"})",
      R"({"a":)" + std::string(40, '['),
      R"({"a":[)" + std::string(40, '{'),
      std::string(40, '{'),
      nested(64),
      nested(65),
      nested(511),
      nested(512),
      nested(513),
      text + " x",
      text + "}",
      text + ",",
      "{" + text,
      R"({"a":1,})",
      R"({"a" 1})",
      R"({"a":[1 2]})",
      R"({'a':1})",
      R"({a:1})",
      "[]",
      R"("user")",
      "1",
      "null",
      "",
      "   ",
      "\f{}",
      "not json",
  };
  // The returned value is dropped: this loop asks for agreement and does not assert which way read
  // the line.
  for (const std::string& line : left) scanAgreesWithParse(decoder, line);
}

// Every cut of a line, and every line with one byte changed to a byte that matters to a JSON reader, reads the
// same by both ways.
TEST(TranscriptLine, CutAndChangedLinesReadAlike) {
  transcript_line::Decoder decoder;
  std::string changes = "\"\\{}[],: \t\r0-.e1nt\x01\x80\xC3";
  // Added separately because building the string from a literal stops at the first NUL. It brings
  // the set to 22 bytes.
  changes.push_back('\0');
  for (const std::string& line : writtenLines()) {
    // The bound is inclusive, so the cuts run from the empty line to the whole one: a line of 100
    // bytes gives 101 of them.
    for (std::size_t cut = 0; cut <= line.size(); ++cut) scanAgreesWithParse(decoder, line.substr(0, cut));
    for (std::size_t at = 0; at < line.size(); ++at) {
      for (const char c : changes) {
        // A fresh copy for each try keeps the change to a single byte. A line of 100 bytes gives
        // 100 × 22 = 2200 tries, so the time taken grows with the length of the written lines and
        // with the set of bytes. Where the new byte equals the old one, the line is simply read
        // again unchanged.
        std::string changed = line;
        changed[at] = c;
        scanAgreesWithParse(decoder, changed);
      }
    }
  }
}

}  // namespace
}  // namespace quv
