// The URL-loading error codes that the product's rules are written in (not connected to the internet,
// connection lost, cannot find host …), read from a transport failure. Every classifier of failed requests
// (sign-in error kinds, server-call suffixes, held sends) reads this one mapping.
#pragma once

#include "engine/foundation/transport_failure.h"

namespace quv::url_loading {

inline constexpr int unknown = -1;
inline constexpr int cancelled = -999;
inline constexpr int badURL = -1000;
inline constexpr int timedOut = -1001;
inline constexpr int unsupportedURL = -1002;
inline constexpr int cannotFindHost = -1003;
inline constexpr int cannotConnectToHost = -1004;
inline constexpr int networkConnectionLost = -1005;
inline constexpr int dnsLookupFailed = -1006;
inline constexpr int httpTooManyRedirects = -1007;
inline constexpr int notConnectedToInternet = -1009;
inline constexpr int badServerResponse = -1011;
inline constexpr int secureConnectionFailed = -1200;
inline constexpr int serverCertificateUntrusted = -1202;

// The code of a libcurl result code, with the OS error number of a failed connect when known: a connect
// that found no route to any network (ENETUNREACH, ENETDOWN) is "not connected to the internet".
int ofCurl(int curlCode, int osErrno = 0);

// The code of a failure: our own abort is "cancelled", otherwise the library's code as above.
int of(const TransportFailure& failure);

// Not connected to the internet, or the connection was lost mid-transfer.
bool isNetworkGone(int code);

}  // namespace quv::url_loading
