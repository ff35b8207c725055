/*
 * Maps a transport failure to one URL-loading code: `of` settles aborts and failures without a
 * library code, then `ofCurl` switches on libcurl's result, and `isNetworkGone` groups two of the
 * answers.
 */
#include "engine/foundation/url_loading_code.h"

#include <curl/curl.h>

#include <cerrno>

namespace quv::url_loading {

int ofCurl(int curlCode, int osErrno) {
  switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_ABORTED_BY_CALLBACK:
      return cancelled;
    case CURLE_URL_MALFORMAT:
      return badURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return unsupportedURL;
    case CURLE_OPERATION_TIMEDOUT:
      return timedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return cannotFindHost;
    case CURLE_COULDNT_CONNECT:
      // The error number splits one libcurl result in two: ENETUNREACH gives -1009, while
      // ECONNREFUSED or the default 0 gives -1004.
      if (osErrno == ENETUNREACH || osErrno == ENETDOWN) return notConnectedToInternet;
      return cannotConnectToHost;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
      return networkConnectionLost;
    case CURLE_TOO_MANY_REDIRECTS:
      return httpTooManyRedirects;
    case CURLE_WEIRD_SERVER_REPLY:
      return badServerResponse;
    case CURLE_SSL_CONNECT_ERROR:
      return secureConnectionFailed;
    case CURLE_PEER_FAILED_VERIFICATION:
      return serverCertificateUntrusted;
    default:
      return unknown;
  }
}

int of(const TransportFailure& failure) {
  // The kind is tested first, so a canceled failure maps to -999 whatever its code, even 0.
  if (failure.kind == TransportFailure::Kind::canceled) return cancelled;
  if (failure.code == 0) return unknown;
  return ofCurl(failure.code, failure.osErrno);
}

bool isNetworkGone(int code) { return code == notConnectedToInternet || code == networkConnectionLost; }

}  // namespace quv::url_loading
