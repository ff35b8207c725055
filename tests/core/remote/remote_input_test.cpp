/*
 * Table-driven checks of the static functions that handle what a remote device sends and what it
 * is shown. Text goes through clean, a parsed slash command through verdict, and a tool approval
 * through options, decision and name, while shrink bounds the tool input. The verdict tests parse
 * with slash_commands first, because verdict takes a parsed command and its Run result must hold
 * the same action the composer would get. The shrink tests build inputs around two limits, 65,536
 * bytes for the whole JSON text and 4,096 for a single member.
 */
#include "core/remote/remote_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/base/text.h"
#include "support/temp_dir.h"

namespace quv {
namespace {

TEST(RemoteInputClean, RemovesControlsAndDirectionCharactersOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The NUL row passes a length of 5 because the literal would otherwise end at its NUL. Its
  // "\x7f" and "c" are separate literals since c is a hex digit and would be read into the escape.
  // In the ESC row only the escape byte goes, so the printable "[31m" remains.
  const Case cases[] = {
      {"a\tb\nc", "a\tb\nc"},                              // tab and line feed stay
      {"line\r\nnext", "line\nnext"},                      // the CR of CR LF goes
      {"abc\u202Edef", "abcdef"},                          // right-to-left override
      {"👩\u200D💻", "👩\u200D💻"},                        // zero-width joiner stays
      {"a\u0085b", "ab"},                                  // NEL is a C1 control
      {"a\u2028b", "a\u2028b"},                            // line separator is not Cc
      {"x\u2066y\u2069z\u200E\u200F", "xyz"},              // isolates and marks
      {std::string("a\0b\x7f" "c", 5), "abc"},             // NUL and DEL
      {"\x1b[31m빨강", "[31m빨강"},                         // ESC
      {"plain 한국어 text", "plain 한국어 text"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoteInput::clean(c.in), c.out) << c.in;
}

// The line must parse as a slash command: the expectation records a failure but does not leave the
// helper, and the result is dereferenced next.
RemoteInput::Verdict verdictOf(std::string_view line) {
  const auto input = slash_commands::parse(line);
  EXPECT_TRUE(input.has_value()) << line;
  return RemoteInput::verdict(*input);
}

// A Run verdict gives nullopt, so a command that was wrongly let through shows up as a failed
// comparison with the expected text.
std::optional<std::string> refusal(const RemoteInput::Verdict& verdict) {
  if (const auto* refuse = std::get_if<RemoteInput::Verdict::Refuse>(&verdict.value)) return refuse->text;
  return std::nullopt;
}

TEST(RemoteInputVerdict, RefusalsCarryTheTypedWordAndTheirSuffix) {
  struct Case {
    const char* line;
    const char* text;
  };
  // The same word can end in different refusals, depending on its arguments. "/workgroup start" is
  // quoted with its subcommand, whereas "/workgroup tick" is quoted as "/workgroup" alone. Only
  // the window refusals that an argument can avoid advise sending one.
  const Case cases[] = {
      {"/config", "/config opens a window on the PC; send it with an argument or use the PC"},
      {"/cost", "/cost opens a window on the PC; send it with an argument or use the PC"},
      {"/goal", "/goal opens a window on the PC; send it with an argument or use the PC"},
      {"/dispatch", "/dispatch opens a window on the PC; send it with an argument or use the PC"},
      {"/workgroup start", "/workgroup start is not available from a device; use it on the PC"},
      {"/workgroup", "/workgroup opens a window on the PC; use the PC"},
      {"/workgroup send reviewer", "/workgroup opens a window on the PC; use the PC"},
      {"/workgroup create a b --back", "/workgroup starts background sessions of its own; use it on the PC"},
      {"/workgroup tick", "/workgroup starts runs of its own; use it on the PC"},
      {"/workgroup loop 5m", "/workgroup starts runs of its own; use it on the PC"},
      {"/loop 10m check", "/loop starts runs of its own; use it on the PC"},
      {"/remote pair", "/remote is not available from a device; use it on the PC"},
      {"/exit", "/exit is not available from a device; use it on the PC"},
      {"/update", "/update is not available from a device; use it on the PC"},
      {"/logout", "/logout is not available from a device; use it on the PC"},
      {"/workflow", "/workflow is not available from a device; use it on the PC"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(verdictOf(c.line)), std::optional<std::string>(c.text)) << c.line;
}

TEST(RemoteInputVerdict, RunVerdictsCarryTheComposerActionUnchanged) {
  // Several of these are the permitted side of a refused word: "/goal pause" runs though a bare
  // "/goal" is refused, and "/remote" runs though "/remote pair" is not. "/model" and "/resume"
  // run with and without an argument.
  const char* lines[] = {"/clear",         "/workgroup stop", "/remote",       "/nosuchword arg", "/compact keep it",
                         "/goal set ship", "/model opus",     "/persona off",  "/resume abc",     "/help",
                         "/goal pause",    "/dispatch name x", "/recap extra", "/model",          "/resume"};
  for (const char* line : lines) {
    const auto input = *slash_commands::parse(line);
    EXPECT_EQ(RemoteInput::verdict(input),
              (RemoteInput::Verdict{RemoteInput::Verdict::Run{slash_commands::action(input)}}))
        << line;
  }
  // The loop compares against slash_commands::action itself, so it cannot notice a change in that
  // function. These two lines pin literal actions instead.
  EXPECT_EQ(verdictOf("/nosuchword"),
            (RemoteInput::Verdict{RemoteInput::Verdict::Run{{SlashAction::Unknown{"/nosuchword"}}}}));
  EXPECT_EQ(verdictOf("/clear"), (RemoteInput::Verdict{RemoteInput::Verdict::Run{{SlashAction::Plain::clear}}}));
}

TEST(RemoteInputApproval, ShellCallsAndProtectedWritesOfferOnlyDeny) {
  using A = RemoteInput::Answer;
  const test::TempDir dir;
  const std::string cwd = dir.path().string();
  PermissionGate gate;
  // Working and home directory are the same temporary folder, so the paths in the table lie inside
  // both.
  gate.workingDir = cwd;
  gate.homeDir = cwd;
  auto file = [](const std::string& path) { return JSONValue(JSONObject{{"file_path", JSONValue(path)}}); };
  struct Case {
    std::string tool;
    JSONValue input;
    std::optional<std::string> rule;
    std::vector<A> options;
  };
  // Session is offered only where a rule is suggested and the call is not restricted. The plain
  // Edit has a rule and gets three answers, the plain Write has none and gets two. A suggested
  // rule does not help Bash or a protected path, which keep deny alone.
  const Case cases[] = {
      {"Bash", JSONValue(JSONObject{{"command", JSONValue("ls")}}), "Bash(ls:*)", {A::deny}},
      {"Edit", file(cwd + "/notes.txt"), "Edit", {A::deny, A::once, A::session}},
      {"Write", file(cwd + "/src/main.c"), std::nullopt, {A::deny, A::once}},
      {"Edit", file(cwd + "/.quv/config.json"), "Edit", {A::deny}},     // settings the gate protects
      {"Write", file(cwd + "/.git/hooks/pre-commit"), std::nullopt, {A::deny}},  // git folder
      {"Edit", file(cwd + "/package.json"), "Edit", {A::deny}},         // another tool runs code from it
      {"WebFetch", JSONValue(JSONObject{{"url", JSONValue("https://example.com")}}), "WebFetch", {A::deny, A::once, A::session}},
  };
  for (const auto& c : cases) {
    const ToolApprovalRequest request{"t", c.tool, c.input, "why", c.rule, std::nullopt};
    EXPECT_EQ(RemoteInput::options(request, gate), c.options) << c.tool << " " << c.input.jsonString();
  }
}

TEST(RemoteInputApproval, OptionsDecisionsAndNames) {
  using A = RemoteInput::Answer;
  // No gate is passed here, and the same tool that gets only deny in the test above is offered
  // once as well. Adding a suggested rule then brings in session.
  ToolApprovalRequest request{"t1", "Bash", JSONValue(JSONObject{}), "runs a command", std::nullopt, std::nullopt};
  EXPECT_EQ(RemoteInput::options(request), (std::vector<A>{A::deny, A::once}));
  request.suggestedRule = "Bash(git status)";
  EXPECT_EQ(RemoteInput::options(request), (std::vector<A>{A::deny, A::once, A::session}));

  EXPECT_EQ(RemoteInput::decision(A::deny), ApprovalDecision::deny("denied from a remote device"));
  EXPECT_EQ(RemoteInput::decision(A::once), ApprovalDecision::allowOnce());
  // The session decision carries no rule of its own; the name check below shows that one with a
  // rule is still called "session".
  EXPECT_EQ(RemoteInput::decision(A::session), ApprovalDecision::allowForSession(std::nullopt));

  EXPECT_EQ(RemoteInput::name(ApprovalDecision::deny("x")), "deny");
  EXPECT_EQ(RemoteInput::name(ApprovalDecision::allowOnce()), "once");
  EXPECT_EQ(RemoteInput::name(ApprovalDecision::allowForSession("Bash(ls)")), "session");
  // A permanent permission is named after its scope.
  EXPECT_EQ(RemoteInput::name(ApprovalDecision::allowAlways(RuleScope::user)), "user");
  EXPECT_EQ(RemoteInput::name(ApprovalDecision::allowAlways(RuleScope::project)), "project");

  // Each answer's word reads back as itself, and every decision it makes names it back.
  for (A answer : RemoteInput::allAnswers) {
    EXPECT_EQ(RemoteInput::answer(RemoteInput::rawValue(answer)), answer);
    EXPECT_EQ(RemoteInput::name(RemoteInput::decision(answer)), RemoteInput::rawValue(answer));
  }
  // Matching is exact: case, surrounding spaces, the empty string and other words all give
  // nullopt.
  for (const char* text : {"Deny", "ONCE", " once", "", "allow", "session "}) {
    EXPECT_EQ(RemoteInput::answer(text), std::nullopt) << text;
  }
}

// Counts pieces, not bytes, so a three-byte piece repeated 4,096 times gives 12,288 bytes. Zero
// times gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// The reference points into the value passed in, so that value must outlive it. The key must exist
// and hold a string, as both pointers are dereferenced.
const std::string& memberText(const JSONValue& value, std::string_view key) {
  const JSONValue* member = value.find(key);
  EXPECT_NE(member, nullptr) << key;
  return *member->asString();
}

TEST(RemoteInputShrink, CutsLongTopLevelStringsOfLargeObjects) {
  // One long member: cut to 4,096 characters, the marker right after; short members and nesting stay.
  const std::string big(100'000, 'x');
  const JSONValue input(JSONObject{{"command", big}, {"cwd", "/tmp"}, {"nested", JSONObject{{"small", "ok"}}}});
  const JSONValue shrunk = RemoteInput::shrink(input);
  // The marker comes on top of the 4,096 characters and is not counted among them.
  EXPECT_EQ(memberText(shrunk, "command"), std::string(4'096, 'x') + "… (cut)");
  EXPECT_EQ(memberText(shrunk, "cwd"), "/tmp");
  EXPECT_EQ(*shrunk.find("nested"), (JSONValue(JSONObject{{"small", "ok"}})));

  // 4,096 three-byte characters are over the byte limit and come back as the same characters plus the
  // marker; a member of exactly 4,096 bytes is kept whole.
  const std::string hangul = repeated("가", 4'096);
  const std::string exact(4'096, 'y');
  // The pad member is what makes the object large enough to be cut. Without it the two others come
  // to about 16,400 bytes, far below 65,536, and "a" would stay as it is.
  const JSONValue mixed(JSONObject{{"a", hangul}, {"b", exact}, {"pad", big}});
  const JSONValue out = RemoteInput::shrink(mixed);
  EXPECT_EQ(memberText(out, "a"), hangul + "… (cut)");
  EXPECT_EQ(memberText(out, "b"), exact);
}

TEST(RemoteInputShrink, CutNeverSplitsAGraphemeCluster) {
  // Each cluster: a woman with a skin tone, a joiner and a laptop (five scalars, 15 bytes).
  const std::string technologist = "👩🏽\u200D💻";
  // 5,000 clusters of 15 bytes make 75,000 bytes, over the whole-object limit. The 4,096 that are
  // kept take 61,440 bytes, so the result fits and is not replaced as a whole.
  const std::string text = repeated(technologist, 5'000);
  const JSONValue out = RemoteInput::shrink(JSONValue(JSONObject{{"t", text}}));
  const std::string& cut = memberText(out, "t");
  ASSERT_TRUE(cut.ends_with("… (cut)"));
  // The marker's length is taken in bytes, since its ellipsis is three bytes in UTF-8.
  const std::string kept = cut.substr(0, cut.size() - std::string_view("… (cut)").size());
  EXPECT_EQ(kept, repeated(technologist, 4'096));
  EXPECT_EQ(text::graphemeCount(kept), 4'096u);
}

TEST(RemoteInputShrink, LeavesSmallInputsAndNonObjectsAloneAndGivesUpWhenCuttingIsNotEnough) {
  // Exactly at the limit: {"k":"…"} is 8 bytes of framing.
  const JSONValue atLimit(JSONObject{{"k", std::string(65'536 - 8, 'z')}});
  // Confirms the framing arithmetic: 65,528 letters plus 8 bytes give exactly 65,536, so the next
  // line really tests the inclusive edge.
  ASSERT_EQ(atLimit.jsonString().size(), 65'536u);
  EXPECT_EQ(RemoteInput::shrink(atLimit), atLimit);

  // Well over the limit, yet returned unchanged, because only the members of a top-level object
  // are cut. The bare string below behaves the same.
  const JSONValue array(JSONArray{std::string(100'000, 'a')});
  EXPECT_EQ(RemoteInput::shrink(array), array);
  const JSONValue string(std::string(100'000, 'a'));
  EXPECT_EQ(RemoteInput::shrink(string), string);

  // Forty members of 3,000 bytes: none is long enough to cut, the whole stays too big.
  JSONObject many;
  // 40 times 3,000 is 120,000 bytes, while each member stays under 4,096.
  for (int i = 0; i < 40; ++i) many.emplace("m" + std::to_string(i), std::string(3'000, 'q'));
  // The whole object is replaced, so no member survives beside the "cut" flag.
  EXPECT_EQ(RemoteInput::shrink(JSONValue(many)), (JSONValue(JSONObject{{"cut", true}})));
}

}  // namespace
}  // namespace quv
