// Judging a name lookup's answers into the verified addresses of a web fetch.
#include "engine/net/resolved_target.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

using Resolution = ResolvedTarget::Resolution;

TEST(ResolvedTarget, JudgesResolverAnswers) {
  const auto pinned = [](std::vector<std::string> candidates) {
    return Resolution(ResolvedTarget::Pinned{ResolvedTarget{"h.example", std::move(candidates)}});
  };
  struct Case {
    std::vector<std::string> answers;
    Resolution expected;
  };
  const Case cases[] = {
      {{"93.184.216.34", "2606:2800:220:1::1", "93.184.216.34"}, pinned({"93.184.216.34", "2606:2800:220:1::1"})},
      {{"93.184.216.34", "10.0.0.1"}, ResolvedTarget::RefusedPrivate{}},
      {{"::ffff:127.0.0.1", "8.8.8.8"}, ResolvedTarget::RefusedPrivate{}},
      {{"not-an-address", "8.8.8.8"}, pinned({"8.8.8.8"})},
      {{"not-an-address"}, ResolvedTarget::Unresolved{}},
      {{}, ResolvedTarget::Unresolved{}},
      {{"0177.0.0.1"}, ResolvedTarget::RefusedPrivate{}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(ResolvedTarget::judge("h.example", c.answers) == c.expected) << ::testing::PrintToString(c.answers);
  }
}

}  // namespace
}  // namespace quv
