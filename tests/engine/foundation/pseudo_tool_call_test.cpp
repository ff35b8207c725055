/*
 * Checks how tool calls written as plain text in an answer are detected, and how a server's
 * refusal of tools is recognized. Detection ignores quoted material, so withoutQuotedParts is
 * tested alone as well. Refusals are found through errorCodes, which collects lower-cased codes
 * from a JSON error body.
 */
#include "engine/foundation/pseudo_tool_call.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

TEST(PseudoToolCall, MarkupOutsideQuotedPartsCounts) {
  struct Case {
    const char* text;
    bool pseudo;
  };
  // Opening tags count in upper or lower case, closing tags do not. A tag name must end where the
  // pattern ends, so "tool_use_id" and "tool_usex" are no match, and "invoke" needs a name
  // attribute, with spaces or line breaks allowed around it. A fence is closed only by its own
  // character, so backticks inside a tilde fence are content, and an unclosed fence runs to the
  // end of the text.
  const Case cases[] = {
      {"I'll check.\n<function_calls>\n<invoke name=\"Bash\">", true},
      {"<FUNCTION_CALLS>", true},
      {"<function_call>", true},
      {"<tool_calls>", true},
      {"<tool_call>{\"name\":\"x\"}", true},
      {"<tool_use>", true},
      {"text <invoke   name =\"Read\">", true},
      {"<invoke\nname\n=", true},
      {"<tool_use_id>abc</tool_use_id>", false},
      {"<tool_use-id>", false},
      {"<tool_usex>", false},
      {"</function_calls>", false},
      {"<invoke>", false},
      {"```\n<function_calls>\n```", false},
      {"```xml\n<function_calls>\n```\nafter", false},
      {"use `<function_calls>` to call", false},
      {"> <function_calls>", false},
      {"   > <tool_use>", false},
      {"    > <tool_use>", true},  // four spaces: no block quote
      {"~~~\n```\n<tool_use>\n```\n~~~", false},
      {"~~~\n```\n~~~\n<tool_use>", true},
      {"``\n<tool_use>\n``", true},  // two backticks are no fence
      {"````\n<tool_use>\n````", false},
      {"    ```\n<tool_use>", true},  // an indented fence is an ordinary line
      {"```\r\n<tool_use>\r\n```\r\nok", false},
      {"```\nnever closed\n\n<tool_use>", false},
      {"plain answer", false},
  };
  for (const Case& c : cases) EXPECT_EQ(looksLikePseudoToolCall(c.text), c.pseudo) << c.text;
}

TEST(PseudoToolCall, WithoutQuotedPartsKeepsOrdinaryLines) {
  // The fenced lines and the quoted line vanish whole. Removing `code` leaves the two spaces
  // around it, and the empty pair of backticks goes too. The last line is indented by four spaces,
  // so it is no fence: its backticks pair up as inline code and leave y with one unpaired
  // backtick.
  EXPECT_EQ(pseudo_tool_call::withoutQuotedParts("a\n\n```\nx\n```\nb `code` c ``\n> q\n    ```x`y`"),
            "a\n\nb  c \n    y`");
  // Windows line ends come out as plain line feeds, and a backtick without a partner is kept.
  EXPECT_EQ(pseudo_tool_call::withoutQuotedParts("one\r\ntwo `a`b` c\r\n"), "one\ntwo b` c\n");
  EXPECT_EQ(pseudo_tool_call::withoutQuotedParts(""), "");
}

TEST(PseudoToolCall, ErrorCodesOfJSONBodies) {
  using pseudo_tool_call::errorCodes;
  // Codes are trimmed and lower-cased, with "code" listed before "type".
  EXPECT_EQ(errorCodes(R"({"error":{"code":"  Tools_NOT_Supported\t","type":"invalid"}})"),
            (std::vector<std::string>{"tools_not_supported", "invalid"}));
  EXPECT_EQ(errorCodes(R"({"error":" tools_not_supported "})"), (std::vector<std::string>{"tools_not_supported"}));
  // Top-level members come before those of "error", and the numeric code is skipped.
  EXPECT_EQ(errorCodes(R"({"code":"A","type":"B","error":{"code":1,"type":"C"}})"
                       "\n"),
            (std::vector<std::string>{"a", "b", "c"}));
  // Members nested deeper than "error" are not searched. A body that is not a JSON object gives an
  // empty list, not a failure.
  EXPECT_EQ(errorCodes(R"({"error":{"inner":{"code":"deep"}}})"), std::vector<std::string>{});
  EXPECT_EQ(errorCodes("<html>502</html>"), std::vector<std::string>{});
  EXPECT_EQ(errorCodes(R"(["code"])"), std::vector<std::string>{});
}

TEST(PseudoToolCall, ToolsNotSupportedNeedsStatus400AndTheCode) {
  const char* body = R"({"error":{"code":"tools_not_supported"}})";
  EXPECT_TRUE(pseudo_tool_call::isToolsNotSupported(400, body));
  EXPECT_FALSE(pseudo_tool_call::isToolsNotSupported(400, R"({"error":{"code":"other"}})"));
  EXPECT_FALSE(pseudo_tool_call::isToolsNotSupported(404, body));
  // An unknown status is not taken for 400, even when the body carries the code.
  EXPECT_FALSE(pseudo_tool_call::isToolsNotSupported(std::nullopt, body));

  EXPECT_TRUE(pseudo_tool_call::isToolsNotSupported(ModelError(ProviderError::http(400, body))));
  // Only an http error brings a status to compare, so the same body in a rate limit, or the code
  // as an api error's type, is not enough.
  EXPECT_FALSE(pseudo_tool_call::isToolsNotSupported(ModelError(ProviderError::rateLimited("", body))));
  EXPECT_FALSE(pseudo_tool_call::isToolsNotSupported(ModelError(ProviderError::api("tools_not_supported", body))));
  EXPECT_FALSE(pseudo_tool_call::isToolsNotSupported(ModelError(SessionRenewed{})));
}

TEST(PseudoToolCall, TextsAndTheRenewedSessionError) {
  // Fixes the length of the pattern, so an edit that changes its size has to be made here too.
  EXPECT_EQ(pseudo_tool_call::tagPattern.size(), 69u);
  EXPECT_EQ(SessionRenewed{}.describe(), "서버 연결 방식이 바뀌어 새 연결을 받았습니다. 앱을 다시 시작해 주세요.");
  // The notice and the error's description must stay identical, so a change to one needs the same
  // change to the other.
  EXPECT_EQ(pseudo_tool_call::sessionRefreshedNotice, SessionRenewed{}.describe());
  EXPECT_EQ(pseudo_tool_call::toolsNotSupportedNotice, "이 서버 연결은 도구를 지원하지 않습니다.");
  EXPECT_EQ(pseudo_tool_call::stopReason, "pseudo_tool_call");
}

}  // namespace
}  // namespace quv
