// The address rules of browser pages: the address field's text to a URL, the address shown for a URL, the
// folder a file page may read, what stays in the pane, and the failure lines.
#include "app/panes/browser/browser_address.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace quv::app {
namespace {

namespace address = browser_address;

// Gives the address functions fixed inputs and compares their results, with no page, server or
// event loop. Parsing is checked by a table whose rows hold the typed text and the URL expected,
// or nullopt where the text must be refused. The expected URLs carry placeholders because the
// temporary folder's path is known only at run time. Display, grants and the loopback rule work on
// literal paths and URLs, none of which has to exist.
struct ParseCase {
  const char* typed;
  std::optional<std::string> url;  // "<folder>" and "<home>" stand for the fixture's folders
};

TEST(BrowserAddress, ParseFollowsTheRulesInOrder) {
  test::TempDir folder;
  // These two names must exist: a bare name found in the folder becomes a file URL, while
  // missing.html, which isn't there, is taken for a host and gets https.
  folder.write("index.html", "<p>hi</p>");
  std::filesystem::create_directories(folder.path() / "site");
  const std::string home = "/home/quv";
  // Loopback hosts without a scheme get http and other bare names https. An absolute path or one
  // under ~ is a file even when nothing is there, as /var/none/page.html shows. ~root is looked up
  // as an account, so an unknown account gives no URL. Blanks around the text are dropped, but one
  // inside it refuses the whole text.
  const ParseCase cases[] = {
      {"localhost:3000", "http://localhost:3000"},
      {"127.0.0.1:8080/x", "http://127.0.0.1:8080/x"},
      {"LOCALHOST:3000/Path", "http://localhost:3000/Path"},  // the URL parser lowers scheme and host
      {"  https://example.com/a?b=1 \t", "https://example.com/a?b=1"},
      {"HTTPS://Example.com/A", "https://example.com/A"},
      {"file:///etc/hosts", "file:///etc/hosts"},
      {"index.html", "file://<folder>/index.html"},
      {"site", "file://<folder>/site"},
      {"missing.html", "https://missing.html"},
      {"example", "https://example"},
      {"/var/none/page.html", "file:///var/none/page.html"},
      {"~", "file://<home>"},
      {"~/docs/a.html", "file://<home>/docs/a.html"},
      {"~root/x.html", "file:///root/x.html"},
      {"~no-such-user-quv/x", std::nullopt},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"foo bar", std::nullopt},
      {"localhost:3000/a b", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    const std::optional<QUrl> url = address::parse(QString::fromUtf8(c.typed), folder.path().string(), home);
    // Rows that expect a refusal end here, so *c.url below always has a value.
    if (!c.url) {
      EXPECT_FALSE(url.has_value()) << c.typed << " gave " << url->toString().toStdString();
      continue;
    }
    std::string want = *c.url;
    if (const auto at = want.find("<folder>"); at != std::string::npos) want.replace(at, 8, folder.path().string());
    if (const auto at = want.find("<home>"); at != std::string::npos) want.replace(at, 6, home);
    // Stops the test before the empty optional would be read on the next line.
    ASSERT_TRUE(url.has_value()) << c.typed;
    EXPECT_EQ(url->toString().toStdString(), want) << c.typed;
  }
}

TEST(BrowserAddress, DisplayShortensTheHomeFolderOfFiles) {
  EXPECT_EQ(address::display(QUrl::fromLocalFile("/home/quv/a/b.html"), "/home/quv").toStdString(), "~/a/b.html");
  // The home folder must match as a whole part of the path: /home/quvx begins with the same
  // letters but isn't inside /home/quv.
  EXPECT_EQ(address::display(QUrl::fromLocalFile("/home/quvx/b.html"), "/home/quv").toStdString(),
            "/home/quvx/b.html");
  EXPECT_EQ(address::display(QUrl("http://localhost:3000/"), "/home/quv").toStdString(), "http://localhost:3000/");
}

TEST(BrowserAddress, GrantIsTheSessionFolderOrTheFilesOwnFolder) {
  EXPECT_EQ(address::grant("/w/s/index.html", "/w/s"), "/w/s");
  // Depth doesn't matter inside the session folder, and a slash at its end is dropped from the
  // result.
  EXPECT_EQ(address::grant("/w/s/deep/er/a.html", "/w/s/"), "/w/s");
  EXPECT_EQ(address::grant("/w/other/a.html", "/w/s"), "/w/other");
  // /w/sibling begins with the text /w/s, so a plain prefix test would grant the wrong folder
  // here.
  EXPECT_EQ(address::grant("/w/sibling/a.html", "/w/s"), "/w/sibling");
  EXPECT_EQ(address::grant("/w/s", "/w/s"), "/w/s");  // the folder itself grants itself, not its parent
  EXPECT_EQ(address::grant("/w/s/", "/w/s"), "/w/s");
  // A file directly under the root has "/" as its folder, not an empty string.
  EXPECT_EQ(address::grant("/a.html", "/w/s"), "/");
}

TEST(BrowserAddress, OnlyLoopbackAndFilesStayInThePane) {
  // The host is compared without regard to case, any 127.x.y.z address counts and so does ::1.
  // File URLs pass as well, although they name no host.
  for (const char* inside : {"http://localhost:1/", "https://LOCALHOST/x", "http://127.0.0.1:9/", "http://127.8.9.1/",
                             "http://[::1]:80/", "file:///etc/hosts"}) {
    EXPECT_TRUE(address::isLoopback(QUrl(inside))) << inside;
  }
  for (const char* outside : {"https://example.invalid/", "http://localhost.example.com/", "http://10.0.0.1/",
                              "http://0.0.0.0:80/", "ftp://localhost/", "mailto:a@b.c"}) {
    EXPECT_FALSE(address::isLoopback(QUrl(outside))) << outside;
  }
  // staysInPane also lets through about: and data:, which lead to no server; mailto: is refused by
  // both functions.
  EXPECT_TRUE(address::staysInPane(QUrl("about:blank")));
  EXPECT_TRUE(address::staysInPane(QUrl("data:text/html,x")));
  EXPECT_FALSE(address::staysInPane(QUrl("mailto:a@b.c")));
}

TEST(BrowserAddress, FailureLinesNameTheCode) {
  EXPECT_EQ(address::failure("net::ERR_CONNECTION_REFUSED"), "연결할 수 없습니다 (net::ERR_CONNECTION_REFUSED)");
  EXPECT_EQ(address::failure("net::ERR_NAME_NOT_RESOLVED"), "주소를 찾을 수 없습니다 (net::ERR_NAME_NOT_RESOLVED)");
  EXPECT_EQ(address::failure("net::ERR_FILE_NOT_FOUND"), "파일이 없습니다 (net::ERR_FILE_NOT_FOUND)");
  EXPECT_EQ(address::failure("net::ERR_BLOCKED_BY_CLIENT"),
            "허용된 폴더 밖의 파일은 열 수 없습니다 (net::ERR_BLOCKED_BY_CLIENT)");
  EXPECT_EQ(address::failure("net::ERR_ABORTED"), "불러오기를 멈췄습니다 (net::ERR_ABORTED)");
  // The code has to match as a whole. With _X added it falls to the general text, which still
  // shows the code.
  EXPECT_EQ(address::failure("net::ERR_CONNECTION_REFUSED_X"), "페이지를 불러오지 못했습니다 (net::ERR_CONNECTION_REFUSED_X)");
  // Without a code the brackets are left out too.
  EXPECT_EQ(address::failure(""), "페이지를 불러오지 못했습니다");
  EXPECT_EQ(address::timeoutText(), "60초 안에 응답이 없습니다");
  EXPECT_EQ(address::badAddressText(), "열 수 없는 주소입니다");
  EXPECT_EQ(address::openedOutsideText(QUrl("https://example.invalid/")),
            "기본 브라우저에서 열었습니다: https://example.invalid/");
}

}  // namespace
}  // namespace quv::app
