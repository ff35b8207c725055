/*
 * Pins the exact strings and digests that the transcript functions derive from a list of messages:
 * the fingerprint of a message, clipped text, the first input built from a conversation, and the
 * results for pending tool calls. Two small builders wrap blocks into messages, and the
 * expectations mostly compare whole strings. A changed separator, label or block order therefore
 * fails here even when the meaning stays the same.
 */
#include "engine/agentcli/wrapper_transcript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

namespace wt = wrapper_transcript;

Message user(std::vector<Block> blocks) { return {Role::user, std::move(blocks)}; }
Message assistant(std::vector<Block> blocks) { return {Role::assistant, std::move(blocks)}; }

TEST(WrapperTranscript, Fingerprints) {
  // printf 'user\0t\0hi' | sha256sum, and printf 'user' | sha256sum
  EXPECT_EQ(wt::fingerprint(user({TextBlock{"hi"}})),
            "7f56e76b1798e88501d229fe3946a2ccaa4f4b65429a3663777399e617db33d4");
  // Thinking and image blocks add nothing to the digest, so this equals the hash of the bare role
  // "user".
  EXPECT_EQ(wt::fingerprint(user({ThinkingBlock{"x", "sig"}, ImageBlock{"image/png", "AAAA"}})),
            "04f8996da763b7a969b1028ee3007569eaf3a635486ddab211d512c85b9df8fb");

  const Message call = assistant({TextBlock{"ok"}, ToolUseBlock{"t1", "Bash", JSONObject{{"command", "ls"}}}});
  const Message result = user({ToolResultBlock{"t1", "a.txt", false}});
  struct Case {
    const char* change;
    Message changed;
    bool same;
  };
  // Tool input is not hashed, which is why the later rows can leave it empty and still differ from
  // `call` only in the part they name.
  const std::vector<Case> cases{
      {"another tool input", assistant({TextBlock{"ok"}, ToolUseBlock{"t1", "Bash", JSONObject{{"command", "pwd"}}}}),
       true},
      {"thinking added", assistant({ThinkingBlock{"hm", {}}, TextBlock{"ok"}, ToolUseBlock{"t1", "Bash", {}}}), true},
      {"another tool name", assistant({TextBlock{"ok"}, ToolUseBlock{"t1", "Read", {}}}), false},
      {"another role", user({TextBlock{"ok"}, ToolUseBlock{"t1", "Bash", {}}}), false},
      // NUL separators keep "o" + "k" apart from "ok".
      {"split text", assistant({TextBlock{"o"}, TextBlock{"k"}, ToolUseBlock{"t1", "Bash", {}}}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(wt::fingerprint(c.changed) == wt::fingerprint(call), c.same) << c.change;
  // For a tool result, both the error flag and the text count.
  EXPECT_NE(wt::fingerprint(result), wt::fingerprint(user({ToolResultBlock{"t1", "a.txt", true}})));
  EXPECT_NE(wt::fingerprint(result), wt::fingerprint(user({ToolResultBlock{"t1", "b.txt", false}})));
  EXPECT_EQ(wt::fingerprints({call, result}),
            (std::vector<std::string>{wt::fingerprint(call), wt::fingerprint(result)}));
}

TEST(WrapperTranscript, Clipping) {
  // Exactly 4000 bytes pass unchanged; byte 4001 triggers the cut. The notice comes on top of the
  // kept bytes, so clipped output can be longer than the limit.
  const std::string exact(4000, 'a');
  EXPECT_EQ(wt::clip(exact), exact);
  EXPECT_EQ(wt::clip(exact + "b"), exact + "\n… (1 more bytes)");
  // "가" is three bytes; one starting at byte 3999 is cut whole, its first byte included in the count.
  const std::string split = std::string(3999, 'a') + "가" + "z";
  // The input has 3999 + 3 + 1 = 4003 bytes. Cutting at 4000 would split the character, so 3999
  // are kept and 4 are counted as dropped.
  EXPECT_EQ(wt::clip(split), std::string(3999, 'a') + "\n… (4 more bytes)");
  const std::string continuations(4100, '\x80');  // no character starts anywhere: the cut reaches the start
  EXPECT_EQ(wt::clip(continuations), "\n… (4100 more bytes)");
}

TEST(WrapperTranscript, FirstInput) {
  // Expected only in the rows that hold an assistant message. User messages after the last answer
  // follow the closing tag as the new prompt, but if they carry tool results they stay inside it
  // and a fixed line asks to continue.
  const std::string frame =
      "This conversation continues from quv. The tool "
      "calls below already ran; do not repeat them.\n\n"
      "<earlier-conversation>\n";
  struct Case {
    const char* name;
    std::vector<Message> messages;
    std::string input;
  };
  const std::vector<Case> cases{
      {"user messages only", {user({TextBlock{"one"}, TextBlock{"  \n"}}), user({TextBlock{"two"}})}, "one\n\ntwo"},
      {"ending with tool results",
       {user({TextBlock{"hi"}}), assistant({ToolUseBlock{"t1", "Bash", JSONObject{{"command", "ls"}}}}),
        user({ToolResultBlock{"t1", "a.txt", false}})},
       frame + "[user]\nhi\n\n[tool call Bash] {\"command\":\"ls\"}\n\n[tool "
               "result]\na.txt\n\n</earlier-conversation>\n\n"
               "Continue from the last tool results."},
      {"two plain user messages after the answer",
       {user({TextBlock{"hi"}}), assistant({TextBlock{"hello"}, TextBlock{" "}, ThinkingBlock{"hm", {}}}),
        user({TextBlock{"next"}}), user({TextBlock{"and more"}})},
       frame + "[user]\nhi\n\n[assistant]\nhello\n\n</"
               "earlier-conversation>\n\nnext\n\nand more"},
      {"a failed tool and a user text beside the result",
       {assistant({ToolUseBlock{"t1", "Read", JSONObject{}}}),
        user({ToolResultBlock{"t1", "gone", true}, TextBlock{"?"}})},
       frame + "[tool call Read] {}\n\n[tool "
               "error]\ngone\n\n[user]\n?\n\n</earlier-conversation>\n\n"
               "Continue from the last tool results."},
      {"no messages", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(wt::firstInput(c.messages), c.input) << c.name;
  // A message without blocks leaves no bare role label behind.
  EXPECT_EQ(wt::history(assistant({})), "");
}

TEST(WrapperTranscript, ResultsForPendingCalls) {
  // Holds two results for t2, one for an id that is not pending, an assistant text and a blank
  // text, to show which of them survive.
  const std::vector<Message> run{
      user({ToolResultBlock{"t2", "old", false}, TextBlock{"look at this"}}),
      assistant({TextBlock{"not a user text"}}),
      user({ToolResultBlock{"t2", "two", true}, ToolResultBlock{"t9", "not pending", false}, TextBlock{" "},
            TextBlock{"and this"}}),
  };
  // The output follows the pending ids. t1 has no result and gets an error entry; for t2 the later
  // "two" replaces "old" and keeps its error flag, with the user texts of both messages appended.
  EXPECT_EQ(wt::results(run, {"t1", "t2"}),
            (std::vector<WrapperToolResult>{
                {"t1", "quv did not run this tool call", true},
                {"t2", "two\n\n<user-message>\nlook at this\n\nand this\n</user-message>", true}}));
  // With nothing pending the user texts are not returned here; `userText` yields them.
  EXPECT_EQ(wt::results(run, {}), std::vector<WrapperToolResult>{});
  EXPECT_EQ(wt::results({user({ToolResultBlock{"t1", "ok", false}})}, {"t1"}),
            (std::vector<WrapperToolResult>{{"t1", "ok", false}}));
  EXPECT_EQ(wt::userText(run), "look at this\n\nand this");
}

}  // namespace
}  // namespace quv
