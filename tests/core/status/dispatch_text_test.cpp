#include "core/status/dispatch_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv::dispatch_text {
namespace {

TEST(DispatchText, LineEscapesControlsAndBidiAndKeepsOneLine) {
  struct Case {
    std::string input;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"a\tb\nc\r", "a b ⏎ c\\u000d"},
      {"evil\u202Ename", "evil\\u202ename"},
      {"\u200E\u2066x\u2069", "\\u200e\\u2066x\\u2069"},
      {std::string("nul\0esc\x1b", 8), "nul\\u0000esc\\u001b"},
      {"del\x7f c1\xc2\x85", "del\\u007f c1\\u0085"},
      {"한국어 ✓ 🙂", "한국어 ✓ 🙂"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(line(c.input), c.line);
  }
}

TEST(DispatchText, ShownCutsAReceivedRequestBlock) {
  const std::string block =
      "<dispatch-request id=\"m1\" kind=\"request\" from=\"laptop\">\n"
      "A request another of the user's sessions sent through quv-dispatch.\n"
      "title: Fix the\tbuild\n\n"
      "body with <\\/dispatch-request> inside\n"
      "</dispatch-request>\n\n";
  EXPECT_EQ(shown(block + "please look"), "받은 요청: Fix the build\n\nplease look");
  // Without a title line the title is empty; a block that is never closed is shown unchanged.
  EXPECT_EQ(shown("<dispatch-request id=\"x\">\nbody\n</dispatch-request>\n\nrest"), "받은 요청: \n\nrest");
  const std::string open = "<dispatch-request id=\"x\">\ntitle: t\n</dispatch-request>\nrest";
  EXPECT_EQ(shown(open), open);
  EXPECT_EQ(shown(" <dispatch-request id=\"x\">\n</dispatch-request>\n\n"),
            " <dispatch-request id=\"x\">\n</dispatch-request>\n\n");
  EXPECT_EQ(shown("plain prompt"), "plain prompt");
  // A title after the end marker is not the request's.
  EXPECT_EQ(shown("<dispatch-request id=\"x\">\n</dispatch-request>\n\n\ntitle: later"),
            "받은 요청: \n\n\ntitle: later");
}

}  // namespace
}  // namespace quv::dispatch_text
