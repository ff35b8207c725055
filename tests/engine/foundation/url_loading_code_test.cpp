// The one mapping from transport failures to the URL-loading codes the classifiers are written in.
#include "engine/foundation/url_loading_code.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace quv {
namespace {

namespace ul = url_loading;

TEST(URLLoadingCode, CurlCodesAndConnectErrors) {
  const struct {
    CURLcode curl;
    int osErrno;
    int code;
  } cases[] = {
      {CURLE_COULDNT_RESOLVE_HOST, 0, ul::cannotFindHost},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, ul::cannotFindHost},
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, ul::cannotConnectToHost},
      {CURLE_COULDNT_CONNECT, EHOSTUNREACH, ul::cannotConnectToHost},
      {CURLE_COULDNT_CONNECT, ENETUNREACH, ul::notConnectedToInternet},
      {CURLE_COULDNT_CONNECT, ENETDOWN, ul::notConnectedToInternet},
      {CURLE_OPERATION_TIMEDOUT, 0, ul::timedOut},
      // Broken mid-transfer, a body cut short or no answer at all: the connection was lost.
      {CURLE_SEND_ERROR, ECONNRESET, ul::networkConnectionLost},
      {CURLE_RECV_ERROR, ECONNRESET, ul::networkConnectionLost},
      {CURLE_GOT_NOTHING, 0, ul::networkConnectionLost},
      {CURLE_PARTIAL_FILE, 0, ul::networkConnectionLost},
      {CURLE_ABORTED_BY_CALLBACK, 0, ul::cancelled},
      {CURLE_PEER_FAILED_VERIFICATION, 0, ul::serverCertificateUntrusted},
      {CURLE_SSL_CONNECT_ERROR, 0, ul::secureConnectionFailed},
      {CURLE_TOO_MANY_REDIRECTS, 0, ul::httpTooManyRedirects},
      {CURLE_URL_MALFORMAT, 0, ul::badURL},
      {CURLE_WRITE_ERROR, 0, ul::unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ul::ofCurl(c.curl, c.osErrno), c.code) << "curl code " << c.curl << ", errno " << c.osErrno;
  }
}

TEST(URLLoadingCode, FailuresAndTheNetworkGone) {
  using K = TransportFailure::Kind;
  // Our own abort is a cancel whatever code the library reported with it.
  EXPECT_EQ(ul::of(TransportFailure{K::canceled, CURLE_RECV_ERROR, "x"}), ul::cancelled);
  // A failure of our own making carries no library code.
  EXPECT_EQ(ul::of(TransportFailure{K::other, 0, "bad header"}), ul::unknown);
  EXPECT_EQ(ul::of(TransportFailure{K::connection, CURLE_COULDNT_CONNECT, "x", ENETUNREACH}), ul::notConnectedToInternet);

  for (int code : {ul::notConnectedToInternet, ul::networkConnectionLost}) EXPECT_TRUE(ul::isNetworkGone(code));
  for (int code : {ul::cannotConnectToHost, ul::cannotFindHost, ul::timedOut, ul::cancelled, ul::unknown}) {
    EXPECT_FALSE(ul::isNetworkGone(code)) << code;
  }
}

}  // namespace
}  // namespace quv
