/*
 * Answers whether a proxy is set by running a fixed list of variable names through a lookup
 * function, which system() binds to the real environment.
 */
#include "engine/net/proxy_detector.h"

#include <cstdlib>

namespace quv {

ProxyDetector ProxyDetector::none() {
  return ProxyDetector{[] { return false; }};
}

ProxyDetector ProxyDetector::system() {
  return ProxyDetector{[] { return systemProxyConfigured(); }};
}

bool ProxyDetector::configuredIn(const std::function<std::optional<std::string>(const char* name)>& environment) {
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    const std::optional<std::string> value = environment(name);
    if (value && !value->empty()) return true;
  }
  return false;
}

bool ProxyDetector::systemProxyConfigured() {
  return configuredIn([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace quv
