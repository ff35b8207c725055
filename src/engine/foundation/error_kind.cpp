/*
 * Maps a model error to one kind word by trying sources in a fixed order: the renewed session, the
 * provider's error, overflow text, cancellation, the transport failure, then phrases in the text.
 * A helper that returns nothing passes the error on to the next step, so the order inside `of`
 * decides which word wins when several would fit.
 */
#include "engine/foundation/error_kind.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "engine/foundation/pseudo_tool_call.h"
#include "engine/foundation/rate_limit.h"

namespace quv::error_kind {

namespace {

// Kinds read from the texts of a failure nothing else classified; the first phrase found decides.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kPhraseKinds{{
    {"timeout", "timeout"},
    {"timed out", "timeout"},
    {"connection refused", "connection"},
    {"connection reset", "connection"},
    {"no such host", "connection"},
    {"tls:", "connection"},
    {"eof", "connection"},
    {"rate limit", "rate_limited"},
}};

// The kind of a provider error, or nothing when the general steps below decide.
std::optional<std::string> providerKind(const ProviderError& provider, const ModelError& error) {
  // Carries the whole error beside the visited alternative, because the checks shared with other
  // modules take a ModelError.
  struct Visitor {
    const ModelError& error;
    std::optional<std::string> operator()(const ProviderError::StreamCut& e) const {
      return std::string(streamEndText(e.end));
    }
    std::optional<std::string> operator()(const ProviderError::Http& e) const {
      // Both checks run before the status is looked at, so an error that isLimited accepts is
      // "rate_limited" even when its status is 400.
      if (pseudo_tool_call::isToolsNotSupported(error)) return "tools_not_supported";
      if (rate_limit::isLimited(error)) return "rate_limited";
      return http(e.status, readsAsContextOverflow(error));
    }
    std::optional<std::string> operator()(const ProviderError::Api& e) const {
      if (e.type == "rate_limit_error") return "rate_limited";
      if (e.type == "authentication_error" || e.type == "permission_error") return "auth";
      if (e.type == "not_found_error") return "not_found";
      if (e.type == "api_error" || e.type == "overloaded_error") return "server";
      if (e.type == "invalid_request_error") return readsAsContextOverflow(error) ? "context_overflow" : "http_400";
      // A type not listed above is left to the later steps of `of`, where the error's text may
      // still decide.
      return std::nullopt;
    }
    std::optional<std::string> operator()(const ProviderError::RateLimited&) const { return "rate_limited"; }
    std::optional<std::string> operator()(const ProviderError::InvalidResponse&) const { return std::nullopt; }
  };
  return std::visit(Visitor{error}, provider.value);
}

std::optional<std::string> transportKind(const TransportFailure& failure) {
  switch (failure.kind) {
    case TransportFailure::Kind::connection: return "connection";
    case TransportFailure::Kind::timeout: return "timeout";
    case TransportFailure::Kind::canceled: return "canceled";
    case TransportFailure::Kind::other: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string http(int status, bool overflow) {
  if (status == 401 || status == 403) return "auth";
  if (status == 404) return "not_found";
  if (status == 429) return "rate_limited";
  // Tested before `overflow`, so http(500, true) gives "server", while http(400, true) gives
  // "context_overflow" and http(400, false) gives "http_400".
  if (status >= 500) return "server";
  if (overflow) return "context_overflow";
  return fmt::format("http_{}", status);
}

std::string of(const ModelError& error) {
  if (error.isSessionRenewed()) return "tools_not_supported";
  if (const ProviderError* provider = error.provider()) {
    if (auto kind = providerKind(*provider, error)) return *kind;
  }
  if (readsAsContextOverflow(error)) return "context_overflow";
  if (error.isCancellation()) return "canceled";
  if (const TransportFailure* transport = error.transport()) {
    if (auto kind = transportKind(*transport)) return *kind;
  }
  std::string text = error.matchText();
  // Table order settles texts with several phrases: one with both "timed out" and "eof" is a
  // "timeout". The search is case-sensitive, so a new phrase must be spelled in the case that
  // matchText returns.
  for (const auto& [phrase, kind] : kPhraseKinds) {
    if (text.find(phrase) != std::string::npos) return std::string(kind);
  }
  return "other";
}

}  // namespace quv::error_kind
