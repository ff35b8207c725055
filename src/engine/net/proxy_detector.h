// ProxyDetector: whether this machine sends web traffic through a proxy. On Linux that is the proxy
// environment the HTTP session itself honours (libcurl reads the same variables), so the detector and the
// session always agree.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quv {

struct ProxyDetector {
  // Callable from any thread.
  std::function<bool()> hasSystemProxy;

  // Never a proxy.
  static ProxyDetector none();
  // Reads the environment on every call: a proxy switched on or off counts from the next fetch on.
  static ProxyDetector system();

  // True when one of the variables libcurl takes a proxy from is set and not empty: "http_proxy" (lower case
  // only, as libcurl reads it), "https_proxy", "HTTPS_PROXY", "all_proxy" or "ALL_PROXY" (SOCKS included).
  static bool systemProxyConfigured();
  static bool configuredIn(const std::function<std::optional<std::string>(const char* name)>& environment);
};

}  // namespace quv
