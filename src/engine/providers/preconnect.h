// Preconnect: opens the connection to a model endpoint ahead of the first model request by sending a
// HEAD request to the endpoint's origin, at most once every 90 seconds per origin.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "engine/base/clock.h"
#include "engine/net/http_message.h"

namespace quv {

class Preconnect {
 public:
  // Sends one request and waits for its end; the answer and any failure are of no interest.
  using Send = std::function<void(const HTTPRequest&, std::stop_token)>;

  static constexpr std::chrono::seconds reuse{90};    // between two warm-ups of one origin
  static constexpr std::chrono::seconds timeout{10};  // the longest wait for data of the HEAD request

  // The real one: the system clock, requests through the shared session's same-origin redirect rule.
  static Preconnect& shared();
  explicit Preconnect(Clock& clock, Send send);

  // "<scheme>://<host>[:port]/" of the base address (the Anthropic API's when the base is blank and the
  // protocol is "anthropic"); nothing unless the scheme is http or https and there is a host.
  static std::optional<std::string> origin(std::string_view baseURL, std::string_view wireProtocol);
  // True, and the time recorded, unless the origin was warmed less than 90 seconds before `now`.
  bool due(const std::string& origin, MonoTime now);
  // Sends the HEAD request when the origin is due and waits for it; returns at once otherwise. The time is
  // recorded before sending, so a failed warm-up is not repeated within 90 seconds either.
  void warm(std::string_view baseURL, std::string_view wireProtocol, std::stop_token stop = {});

 private:
  Clock& clock_;
  Send send_;
  std::mutex lock;
  std::map<std::string, MonoTime, std::less<>> last_;
};

}  // namespace quv
