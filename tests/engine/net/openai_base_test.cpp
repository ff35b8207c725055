// The OpenAI-style base address of an endpoint.
#include "engine/net/openai_base.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

TEST(OpenAIBase, AppendsV1OnceAndNeedsAnAbsoluteURL) {
  // Trailing slashes go first, then an exact lower-case "/v1" at the end counts as already there:
  // "/v1///" gives "/v1", while "/V1" and "/api/v2/" get another one. Text without a scheme and
  // host, the empty string included, gives nullopt.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"https://gw.example", "https://gw.example/v1"},
      {"https://gw.example/", "https://gw.example/v1"},
      {"https://gw.example/v1", "https://gw.example/v1"},
      {"https://gw.example/v1///", "https://gw.example/v1"},
      {"https://gw.example/V1", "https://gw.example/V1/v1"},
      {"https://gw.example/api/v2/", "https://gw.example/api/v2/v1"},
      {"http://127.0.0.1:4000", "http://127.0.0.1:4000/v1"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [base, expected] : cases) EXPECT_EQ(openAIBase(base), expected) << base;
}

}  // namespace
}  // namespace quv
