/*
 * Checks that strict_url::parse splits a URL into parts and that strict_url::render joins them
 * again, both untouched and after a caller has edited them. Parsing lowers the host's case and
 * gives a URL without a path the path /, so the rendered text can differ from the input, while
 * percent escapes stay as written.
 */
#include "engine/net/strict_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quv {
namespace {

TEST(StrictURL, PartsCarryThePathAndRenderBack) {
  struct Case {
    std::string text;
    std::string path;
    std::string rendered;
  };
  const std::vector<Case> cases{
      {"http://Example.COM:8080", "/", "http://example.com:8080/"},
      {"http://h:1/v1/", "/v1/", "http://h:1/v1/"},
      {"https://h/a%20b/c?q=1#f", "/a%20b/c", "https://h/a%20b/c?q=1#f"},
      {"http://[::1]:11434/x", "/x", "http://[::1]:11434/x"},
  };
  for (const Case& c : cases) {
    auto parts = strict_url::parse(c.text);
    ASSERT_TRUE(parts) << c.text;
    EXPECT_EQ(parts->path, c.path) << c.text;
    EXPECT_EQ(strict_url::render(*parts), c.rendered) << c.text;
  }
}

TEST(StrictURL, RenderingChangedPartsAndRefusingIncompleteOnes) {
  auto parts = strict_url::parse("http://0.0.0.0/api");
  ASSERT_TRUE(parts);
  parts->host = "127.0.0.1";
  parts->port = 9999;
  EXPECT_EQ(strict_url::render(*parts), "http://127.0.0.1:9999/api");
  parts->path = "v1";  // a path without its leading slash still starts after the authority
  EXPECT_EQ(strict_url::render(*parts), "http://127.0.0.1:9999/v1");

  // Scheme and host are both required: with either one empty, render gives nothing instead of half
  // a URL. The port is optional, so the second case fails for its empty scheme alone.
  EXPECT_EQ(strict_url::render(strict_url::Parts{"http", "", 80}), std::nullopt);
  EXPECT_EQ(strict_url::render(strict_url::Parts{"", "h", std::nullopt}), std::nullopt);
  EXPECT_EQ(strict_url::parse("http://:11434"), std::nullopt);
}

TEST(StrictURL, QueryAndFragmentAreReadAndWrittenBack) {
  auto parts = strict_url::parse("https://h.example/a/mcp?x=1&y=%20#top");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->path, "/a/mcp");
  EXPECT_EQ(parts->query, "x=1&y=%20");
  EXPECT_EQ(parts->fragment, "top");
  EXPECT_EQ(strict_url::render(*parts), "https://h.example/a/mcp?x=1&y=%20#top");
  // Resetting a part also removes its separator: no ? or # is left in the rendered URL.
  parts->query.reset();
  parts->fragment.reset();
  EXPECT_EQ(strict_url::render(*parts), "https://h.example/a/mcp");

  auto plain = strict_url::parse("https://h.example/a");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->query, std::nullopt);
  EXPECT_EQ(plain->fragment, std::nullopt);
}

}  // namespace
}  // namespace quv
