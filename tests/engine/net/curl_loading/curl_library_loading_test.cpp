/*
 * Checks that libcurl and OpenSSL are brought in at run time and that a library which cannot serve
 * is refused with a reason. The first test follows one path through the loaded libcurl, from
 * parsing a URL to a request against a loopback server and an error text. It asserts that libcurl
 * is not yet mapped when it starts, so nothing may parse a URL or load the library earlier in the
 * same process. The other tests call the two loaders directly with good and bad file names.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/net/curl_library.h"
#include "engine/net/http_client.h"
#include "engine/net/openssl_library.h"
#include "engine/net/strict_url.h"
#include "support/mapped_library.h"
#include "support/http_server.h"

namespace quv {
namespace {

using ::testing::HasSubstr;

// This program does not link libcurl: the first URL parsed brings it in, and URLs, requests and curl's error
// texts then go through the loaded library.
TEST(CurlLibraryLoading, LibcurlComesInWithTheFirstURL) {
  // Fatal, because with libcurl already in the process the check after the parse would prove
  // nothing.
  ASSERT_FALSE(test::mapped("/libcurl.so"));
  const auto parts = strict_url::parse("HTTPS://Example.TEST:8443/a%20b?q=1#top");
  EXPECT_TRUE(test::mapped("/libcurl.so"));
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "example.test");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->path, "/a%20b");
  EXPECT_EQ(parts->query, "q=1");
  EXPECT_EQ(parts->fragment, "top");
  EXPECT_FALSE(strict_url::parse("no url").has_value());
  EXPECT_EQ(strict_url::resolve("http://h/a/b", "../c"), "http://h/c");

  test::HTTPServer server;
  server.respond(test::Response::text(201, "made", "text/plain"));
  HTTPRequest request;
  request.url = server.url("/things");
  request.method = "POST";
  request.body = "x=1";
  const auto answer = CurlHTTPClient(std::chrono::seconds(10)).send(request);
  ASSERT_TRUE(answer.has_value()) << answer.error().describe();
  EXPECT_EQ(answer->response.status, 201);
  EXPECT_EQ(answer->body, "made");
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(server.requests()[0].method, "POST");
  EXPECT_EQ(server.requests()[0].body, "x=1");

  EXPECT_EQ(net::curlErrorText(CURLE_TOO_MANY_REDIRECTS), "Number of redirects hit maximum amount");
}

TEST(CurlLibraryLoading, LoadRefusesAMissingLibraryAndOneWithoutTheFunctions) {
  // The two ways to fail: a file that does not exist, where the reason names the file, and one
  // that loads but has no curl functions, where it names the missing function.
  const struct {
    const char* file;
    const char* why;
  } cases[] = {{"libquv-no-such-library.so.0", "libquv-no-such-library.so.0"}, {"libc.so.6", "no curl_"}};
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(net::CurlLibrary::load(c.file, why).has_value()) << c.file;
    EXPECT_THAT(why, HasSubstr(c.why)) << c.file;
  }
  std::string why;
  EXPECT_TRUE(net::CurlLibrary::load(net::CurlLibrary::fileName, why).has_value()) << why;
}

// OpenSSL's table takes every name it holds from the one file, libcrypto's through libssl.
TEST(CurlLibraryLoading, OpenSSLLoadsWholeFromLibsslAndRefusesALibraryWithoutIt) {
  std::string why;
  EXPECT_FALSE(net::OpenSSLLibrary::load("libc.so.6", why).has_value());
  EXPECT_THAT(why, HasSubstr("no BN_"));
  // The reason still holds the refusal above and would be printed if the next load failed without
  // writing its own.
  why.clear();
  EXPECT_TRUE(net::OpenSSLLibrary::load(net::OpenSSLLibrary::fileName, why).has_value()) << why;
}

}  // namespace
}  // namespace quv
