/*
 * Reduces a base address to its origin, checks it against a table of last warm-up times and only
 * then sends; the mutex covers the table alone, so a slow request does not hold up other callers.
 */
#include "engine/providers/preconnect.h"

#include "engine/base/text.h"
#include "engine/net/key_redirect.h"
#include "engine/net/strict_url.h"
#include "engine/providers/default_endpoints.h"

namespace quv {

Preconnect& Preconnect::shared() {
  static Preconnect instance(Clock::system(), [](const HTTPRequest& request, std::stop_token stop) {
    (void)key_redirect::data(request, std::move(stop));
  });
  return instance;
}

// The clock is kept by reference, so it must outlive this object.
Preconnect::Preconnect(Clock& clock, Send send) : clock_(clock), send_(std::move(send)) {}

std::optional<std::string> Preconnect::origin(std::string_view baseURL, std::string_view wireProtocol) {
  std::string_view base = text::trim(baseURL, text::TrimSet::spaceSeparators);
  if (base.empty() && wireProtocol == "anthropic") base = default_endpoints::anthropic;
  auto parts = strict_url::parse(base);
  if (!parts || (parts->scheme != "http" && parts->scheme != "https") || parts->host.empty()) return std::nullopt;
  std::string out = parts->scheme + "://" + parts->host;
  if (parts->port) out += ":" + std::to_string(*parts->port);
  return out + "/";
}

bool Preconnect::due(const std::string& origin, MonoTime now) {
  std::lock_guard guard(lock);
  auto it = last_.find(origin);
  // A refusal leaves the recorded time alone: after a warm-up at 0 s, asking at 89 s is refused
  // and at 90 s is due. Lookup and record share one lock, so two simultaneous callers cannot both
  // win.
  if (it != last_.end() && now < it->second + reuse) return false;
  last_.insert_or_assign(origin, now);
  return true;
}

void Preconnect::warm(std::string_view baseURL, std::string_view wireProtocol, std::stop_token stop) {
  auto url = origin(baseURL, wireProtocol);
  if (!url || !due(*url, clock_.monotonic())) return;
  send_(HTTPRequest{.url = *url, .method = "HEAD", .timeout = timeout}, std::move(stop));
}

}  // namespace quv
