#include "core/status/web_preview.h"

#include <gtest/gtest.h>

namespace quv {
namespace {

using web_preview::localServer;
using web_preview::offer;

JSONValue filePath(const std::string& path) { return JSONValue(JSONObject{{"file_path", JSONValue(path)}}); }

TEST(WebPreview, PageFilesOfWriteAndEdit) {
  const ToolOutput ok{"written", false, {}};
  EXPECT_EQ(offer("Write", filePath("site/Index.HTML"), ok, "/work/my project"),
            (WebOffer{"file:///work/my%20project/site/Index.HTML", "Index.HTML"}));
  EXPECT_EQ(offer("Edit", filePath("/elsewhere/a/../page.htm"), ok, "/work"),
            (WebOffer{"file:///elsewhere/page.htm", "page.htm"}));
  EXPECT_EQ(offer("Write", filePath("/w/%41 #?.html"), ok, "/work"),
            (WebOffer{"file:///w/%2541%20%23%3F.html", "%41 #?.html"}));
  EXPECT_TRUE(offer("Write", filePath("/w/a.html"), ok, "/work")->isFile());

  EXPECT_EQ(offer("Write", filePath("notes.md"), ok, "/work"), std::nullopt);
  EXPECT_EQ(offer("Write", filePath("/w/html"), ok, "/work"), std::nullopt);
  EXPECT_EQ(offer("Write", filePath(""), ok, "/work"), std::nullopt);
  EXPECT_EQ(offer("Write", JSONValue(JSONObject{{"file_path", JSONValue(3.0)}}), ok, "/work"), std::nullopt);
  EXPECT_EQ(offer("Edit", filePath("a.html"), ToolOutput::error("no match"), "/work"), std::nullopt);
  EXPECT_EQ(offer("Read", filePath("a.html"), ok, "/work"), std::nullopt);
}

TEST(WebPreview, ServerOfBashOutput) {
  const ToolOutput out{"  VITE ready\n  ➜  Local:   http://0.0.0.0:5173/\n", false, {}};
  EXPECT_EQ(offer("Bash", JSONValue(JSONObject{}), out, "/w"),
            (WebOffer{"http://localhost:5173/", "http://localhost:5173/"}));
  EXPECT_FALSE(offer("Bash", JSONValue(JSONObject{}), out, "/w")->isFile());
  EXPECT_EQ(offer("Bash", JSONValue(JSONObject{}), ToolOutput{out.content, true, {}}, "/w"), std::nullopt);
  EXPECT_EQ(offer("Bash", JSONValue(JSONObject{}), ToolOutput{"no server", false, {}}, "/w"), std::nullopt);
}

TEST(WebPreview, LocalServerAddresses) {
  const struct {
    std::string text;
    std::optional<std::string> url;
  } cases[] = {
      {"Local: http://0.0.0.0:5173", "http://localhost:5173"},
      {"on http://[::1]:8080/app", "http://localhost:8080/app"},
      {"HTTPS://LOCALHOST:3000/x", "HTTPS://LOCALHOST:3000/x"},
      {"https://127.0.0.1:8443/a?b=1#c", "https://127.0.0.1:8443/a?b=1#c"},
      {"See http://localhost:3000.", "http://localhost:3000"},
      {"See http://localhost:3000/,", "http://localhost:3000/"},
      {"See http://localhost:3000/;", "http://localhost:3000/"},
      {"See http://localhost:3000/a:", "http://localhost:3000/a"},
      {"See http://localhost:3000/a.,;:", "http://localhost:3000/a"},
      {"(http://localhost:4000/docs) and <http://localhost:1>", "http://localhost:4000/docs"},
      {"'http://localhost:4000/q'", "http://localhost:4000/q"},
      {"http://localhost:5", std::nullopt},      // one digit: no match at all
      {"http://localhost:00", std::nullopt},     // port 0
      {"http://localhost:99999", std::nullopt},  // above 65535
      {"http://localhost:99999 then http://localhost:3000", std::nullopt},  // only the first counts
      {"http://localhost:65535", "http://localhost:65535"},
      {"http://example.com:8080", std::nullopt},
      {"ftp://localhost:8080", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(localServer(c.text), c.url) << c.text;
}

TEST(WebOfferLog, AsksOncePerSessionAndReloadsWhatIsShowing) {
  WebOfferLog log;
  const WebOffer page{"http://localhost:5173/", "http://localhost:5173/"};
  EXPECT_EQ(log.action(page, "s1", std::nullopt), WebOfferLog::Action::ask);
  EXPECT_EQ(log.action(page, "s1", std::nullopt), WebOfferLog::Action::skip);
  EXPECT_EQ(log.action(page, "s1", "http://localhost:9999/"), WebOfferLog::Action::skip);
  EXPECT_EQ(log.action(page, "s2", std::nullopt), WebOfferLog::Action::ask);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(log.action(page, "s3", page.url), WebOfferLog::Action::reload);
  EXPECT_EQ(log.action(page, "s3", std::nullopt), WebOfferLog::Action::ask);  // a reload asked nothing
}

}  // namespace
}  // namespace quv
