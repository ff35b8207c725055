// The same-origin rule and how a redirect request is rewritten.
#include "engine/net/key_redirect.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

TEST(KeyRedirect, SameOriginComparesSchemeHostAndEffectivePort) {
  struct Case {
    std::optional<std::string> a, b;
    bool same;
  };
  const Case cases[] = {
      {"https://api.example.com/v1", "https://API.Example.com:443/other?q", true},
      {"http://h/a", "http://h:80/b", true},
      {"HTTP://h/a", "http://h/b", true},
      {"https://h/a", "http://h/a", false},
      {"http://h:8080/", "http://h/", false},
      {"http://127.0.0.1:5000/", "http://localhost:5000/", false},
      {"ftp://files.example/a", "ftp://FILES.example/b", true},  // no default port on either side
      {"ftp://files.example/a", "ftp://files.example:21/b", false},
      {"http://[::1]:80/", "http://[::1]/x", true},
      {std::nullopt, "https://h/", false},
      {"https://h/", std::nullopt, false},
      {std::nullopt, std::nullopt, false},
      {"not a url", "not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_redirect::sameOrigin(c.a, c.b), c.same) << c.a.value_or("-") << " vs " << c.b.value_or("-");
  }
}

// Five headers carry keys and Accept does not. Their spelling mixes cases on purpose, so code that
// matches the names exactly would let some of them through.
HTTPRequest keyed(std::string url) {
  HTTPRequest r;
  r.url = std::move(url);
  r.method = "POST";
  r.body = "x";
  r.headers = {{"authorization", "Bearer a"}, {"Proxy-Authorization", "p"}, {"X-API-KEY", "k"},
               {"X-Subscription-Token", "s"}, {"Private-Token", "g"},     {"Accept", "application/json"}};
  return r;
}

TEST(KeyRedirect, RedirectedDropsOnlyTheKeyHeadersAndOnlyAcrossOrigins) {
  HTTPRequest crossed = key_redirect::redirected(keyed("https://other.example/x"), "https://api.example/x");
  EXPECT_EQ(crossed.headers, (HTTPHeaderFields{{"Accept", "application/json"}}));
  EXPECT_EQ(crossed.method, "POST");
  EXPECT_EQ(crossed.body, "x");
  // Port 443 is the default for https, so this is the same origin and the request must come back
  // unchanged, with all six headers.
  EXPECT_EQ(key_redirect::redirected(keyed("https://api.example:443/y"), "https://api.example/x"),
            keyed("https://api.example:443/y"));
  // The host is the same but the scheme drops from https to http, which counts as another origin.
  // The one header left is Accept.
  EXPECT_EQ(key_redirect::redirected(keyed("http://api.example/y"), "https://api.example/x").headers.size(), 1u);
  // Without a starting request every redirect counts as leaving the origin.
  EXPECT_EQ(key_redirect::redirected(keyed("https://api.example/y"), std::nullopt).headers.size(), 1u);
}

TEST(KeyRedirect, FollowRewritesMethodsAndRefusesToCarryBodiesAway) {
  const std::string first = "https://api.example/token";
  HTTPRequest post = keyed(first);
  // Content-Type describes the body, so it must go whenever the body goes, as the loop below
  // checks.
  post.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");

  for (int status : {301, 302, 303}) {
    auto next = key_redirect::follow(post, first, status, "/done");
    ASSERT_TRUE(next) << status;
    EXPECT_EQ(next->url, "https://api.example/done");
    EXPECT_EQ(next->method, "GET");
    EXPECT_FALSE(next->body);
    EXPECT_FALSE(next->header("Content-Type"));
    EXPECT_EQ(next->header("Authorization"), "Bearer a");  // same origin
  }
  HTTPRequest put = post;
  put.method = "PUT";
  // A 302 turns only the POST into a GET here and leaves PUT alone, while 303 turns both into GET.
  EXPECT_EQ(key_redirect::follow(put, first, 302, "/done")->method, "PUT");
  EXPECT_EQ(key_redirect::follow(put, first, 303, "/done")->method, "GET");

  for (int status : {307, 308}) {
    auto same = key_redirect::follow(post, first, status, "https://api.example/v2/token");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->method, "POST");
    EXPECT_EQ(same->body, "x");
    // 307 and 308 keep the method and body, so following them to another origin would hand the
    // body over. The result is empty instead, and the caller has no next request.
    EXPECT_FALSE(key_redirect::follow(post, first, status, "https://evil.example/token")) << status;
    // With no body to carry, the same statuses may lead to another origin, but the keys stay
    // behind.
    HTTPRequest get = keyed(first);
    get.method = "GET";
    get.body.reset();
    auto away = key_redirect::follow(get, first, status, "https://cdn.example/file");
    ASSERT_TRUE(away);
    EXPECT_FALSE(away->header("Authorization"));
  }
  // A hop back to the first origin does not bring the keys back: they were removed on the way out.
  HTTPRequest get = keyed(first);
  get.method = "GET";
  get.body.reset();
  auto out = key_redirect::follow(get, first, 302, "https://cdn.example/a");
  // The request passed in is the already stripped one, while `first` stays the starting URL. This
  // hop ends at the starting origin, so it removes nothing itself.
  auto back = key_redirect::follow(*out, first, 302, "https://api.example/b");
  EXPECT_FALSE(back->header("X-Api-Key"));

  // No next request results from a status that is not a redirect (200, 304), a missing Location,
  // or a target whose scheme is not HTTP.
  EXPECT_FALSE(key_redirect::follow(post, first, 200, "/x"));
  EXPECT_FALSE(key_redirect::follow(post, first, 304, "/x"));
  EXPECT_FALSE(key_redirect::follow(post, first, 302, std::nullopt));
  EXPECT_FALSE(key_redirect::follow(post, first, 302, "file:///etc/passwd"));
}

}  // namespace
}  // namespace quv
