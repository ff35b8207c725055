// The HTTP helpers (joining, form bodies, JSON objects of answers, error codes) and the User-Agent text.
#include "engine/net/http_helpers.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "engine/net/user_agent.h"

namespace quv {
namespace {

TEST(HTTPHelpers, UrlJoinsWithExactlyOneSlash) {
  EXPECT_EQ(http::url("https://h.example/v1///", "///models"), "https://h.example/v1/models");
  EXPECT_EQ(http::url("https://h.example/v1/", "/models"), "https://h.example/v1/models");
  EXPECT_EQ(http::url("https://h.example", ".well-known/openid-configuration"),
            "https://h.example/.well-known/openid-configuration");
  EXPECT_EQ(http::url("https://h.example/api//", ""), "https://h.example/api/");
}

TEST(HTTPHelpers, FormEncodesEverythingButLettersMarksNumbersAndFourMarks) {
  EXPECT_EQ(http::form({{"a b", "x&y"}, {"k", "-._~"}}), "a%20b=x%26y&k=-._~");
  EXPECT_EQ(http::form({}), "");
  EXPECT_EQ(http::form({{"", ""}}), "=");
  EXPECT_EQ(http::form({{"q", "+=/:?#%"}}), "q=%2B%3D%2F%3A%3F%23%25");
  // Letters and marks of any script stay as they are; punctuation and symbols outside ASCII do not.
  EXPECT_EQ(http::form({{"name", "Jos\xC3\xA9 \xED\x95\x9C\xEA\xB8\x80"}}), "name=Jos\xC3\xA9%20\xED\x95\x9C\xEA\xB8\x80");
  EXPECT_EQ(http::form({{"e\xCC\x81", "\xE2\x80\x94\xD9\xA3\xE2\x85\xA2"}}),  // combining acute, em dash, Arabic 3, Roman III
            "e\xCC\x81=%E2%80%94\xD9\xA3\xE2\x85\xA2");
  EXPECT_EQ(http::form({{"emoji", "\xF0\x9F\x98\x80"}}), "emoji=%F0%9F%98%80");
}

TEST(HTTPHelpers, PostBuildsAFormRequest) {
  HTTPRequest r = http::post("https://login.example/token", {{"grant_type", "refresh_token"}, {"refresh_token", "a/b"}});
  EXPECT_EQ(r.url, "https://login.example/token");
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.headers, (HTTPHeaderFields{{"Content-Type", "application/x-www-form-urlencoded"},
                                         {"Accept", "application/json"}}));
  EXPECT_EQ(r.body, "grant_type=refresh_token&refresh_token=a%2Fb");
  EXPECT_EQ(r.timeout, std::chrono::seconds(60));
}

TEST(HTTPHelpers, ObjectReadsOnlyJSONObjectsUpToOneMebibyte) {
  EXPECT_EQ(http::object("{}"), JSONObject{});
  EXPECT_EQ(http::object(R"({"error":"slow_down","n":1})"),
            (JSONObject{{"error", JSONValue("slow_down")}, {"n", JSONValue(1)}}));
  for (const char* refused : {"[]", "null", "\"text\"", "3", "true", "", "not json", "{\"a\":"}) {
    EXPECT_FALSE(http::object(refused)) << refused;
  }
  // Exactly 1 MiB is read; one byte more is refused.
  std::string body = R"({"pad":")";
  body += std::string(http::maxObjectBytes - body.size() - 2, 'p');
  body += "\"}";
  ASSERT_EQ(body.size(), http::maxObjectBytes);
  EXPECT_TRUE(http::object(body));
  body.insert(body.size() - 2, "p");
  EXPECT_FALSE(http::object(body));
  // Invalid UTF-8 inside a string is repaired, not refused.
  auto repaired = http::object("{\"name\":\"a\xFF" "b\"}");
  ASSERT_TRUE(repaired);
  EXPECT_EQ(repaired->at("name"), JSONValue("a\xEF\xBF\xBD" "b"));
}

TEST(HTTPHelpers, CodeAcceptsOnlyShortLowerCaseCodes) {
  EXPECT_EQ(http::code(JSONValue("slow_down")), "slow_down");
  EXPECT_EQ(http::code(JSONValue("cli.disabled-2")), "cli.disabled-2");
  EXPECT_EQ(http::code(JSONValue(std::string(64, 'a'))), std::string(64, 'a'));
  for (const std::string& bad : {std::string("Slow_down"), std::string("1abc"), std::string("_abc"), std::string("slow down"),
                                 std::string("slow_Down"), std::string("slow "), std::string(""), std::string(65, 'a'),
                                 std::string("caf\xC3\xA9")}) {
    EXPECT_FALSE(http::code(JSONValue(bad))) << bad;
  }
  EXPECT_FALSE(http::code(JSONValue(3)));
  EXPECT_FALSE(http::code(JSONValue(nullptr)));
  EXPECT_FALSE(http::code(std::optional<JSONValue>{}));
}

TEST(UserAgent, BuildsTheTextFromTheStoredVersion) {
  EXPECT_EQ(user_agent::make("webfetch", "1.4.2"), "quv/1.4.2 (+webfetch)");
  EXPECT_EQ(user_agent::make("websearch", ""), "quv/dev (+websearch)");
  // The box is process-wide: start from nothing stored and leave nothing behind, however often this runs.
  user_agent::reset();
  struct Restore {
    ~Restore() { user_agent::reset(); }
  } restore;
  EXPECT_EQ(user_agent::version(), "dev");
  EXPECT_EQ(user_agent::value("websearch"), "quv/dev (+websearch)");
  user_agent::setVersion("1.4.2");
  user_agent::setVersion("");
  EXPECT_EQ(user_agent::version(), "1.4.2");
  EXPECT_EQ(user_agent::value("webfetch"), "quv/1.4.2 (+webfetch)");
}

// A tool left running on a thread of its own may still ask for the text while the process exits: the stored
// version outlives the exit's clean-up. The hook is set before the version is stored, so it runs after
// everything made later has been torn down.
TEST(UserAgent, TheVersionIsStillThereWhileTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] {
          const bool same = user_agent::value("webfetch") == "quv/1.4.2-a-build-name-long-enough-for-the-heap (+webfetch)";
          std::_Exit(same ? 0 : 3);
        });
        user_agent::setVersion("1.4.2-a-build-name-long-enough-for-the-heap");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quv
