// ProviderError: how a model backend's call failed as far as the provider protocol goes (HTTP status,
// the provider's own error, a senseless answer, a rate limit, a cut stream).
#pragma once

#include <string>
#include <variant>

#include "engine/foundation/stream_end.h"

namespace quv {

struct ProviderError {
  struct Http {  // status outside 200..299 (0 when the answer was not HTTP); body is its start
    int status = 0;
    std::string body;
    friend bool operator==(const Http&, const Http&) = default;
  };
  struct Api {  // an error reported inside an otherwise good answer or stream
    std::string type;
    std::string message;
    friend bool operator==(const Api&, const Api&) = default;
  };
  struct InvalidResponse {
    std::string text;  // why the answer made no sense
    friend bool operator==(const InvalidResponse&, const InvalidResponse&) = default;
  };
  struct RateLimited {       // status 429
    std::string retryAfter;  // the raw Retry-After value, empty when missing
    std::string body;
    friend bool operator==(const RateLimited&, const RateLimited&) = default;
  };
  struct StreamCut {
    StreamEnd end = StreamEnd::truncated;
    std::string model;
    double idleSeconds = 0;
    friend bool operator==(const StreamCut&, const StreamCut&) = default;
  };

  std::variant<Http, Api, InvalidResponse, RateLimited, StreamCut> value;

  static ProviderError http(int status, std::string body) { return {Http{status, std::move(body)}}; }
  static ProviderError api(std::string type, std::string message) { return {Api{std::move(type), std::move(message)}}; }
  static ProviderError invalidResponse(std::string text) { return {InvalidResponse{std::move(text)}}; }
  static ProviderError rateLimited(std::string retryAfter, std::string body) {
    return {RateLimited{std::move(retryAfter), std::move(body)}};
  }
  static ProviderError streamCut(StreamEnd end, std::string model, double idleSeconds) {
    return {StreamCut{end, std::move(model), idleSeconds}};
  }

  // The generic text form: the case name and its fields in parentheses, labelled fields as
  // label: value, texts in double quotes, e.g. http(status: 400, body: "bad").
  std::string describe() const;

  friend bool operator==(const ProviderError&, const ProviderError&) = default;
};

}  // namespace quv
