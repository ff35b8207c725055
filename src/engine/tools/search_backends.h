// The web-search backends: Brave Search, Tavily, and the search tools of an LLM gateway (the relay), each
// building its requests, sending them through SearchHTTP and reading the answer into SearchResults.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/foundation/model_error.h"
#include "engine/tools/search_http.h"

namespace quv {

struct SearchResult {
  std::string title;
  std::string url;
  std::string snippet;
  std::optional<std::string> source;  // the gateway search tool that answered, in a relay chain
  friend bool operator==(const SearchResult&, const SearchResult&) = default;
};

using SearchResults = std::expected<std::vector<SearchResult>, WebSearchError>;

class SearchProvider {
 public:
  virtual ~SearchProvider() = default;
  // "brave", "tavily" or "relay": the provider name of its failures.
  virtual std::string_view name() const = 0;
  // The results in the backend's order. `count` 0 or less asks for 5, more than 20 for 20.
  virtual SearchResults search(const std::string& query, std::int64_t count, std::stop_token stop) const = 0;
};

class BraveSearch final : public SearchProvider {
 public:
  static constexpr std::string_view defaultBase = "https://api.search.brave.com";

  BraveSearch(std::string key, std::string base, SearchHTTP transport)
      : key(std::move(key)), base(std::move(base)), transport(std::move(transport)) {}

  std::string_view name() const override { return "brave"; }
  // GET <base>/res/v1/web/search?q=…&count=n with X-Subscription-Token; results at web.results.
  SearchResults search(const std::string& query, std::int64_t count, std::stop_token stop) const override;

  const std::string key;
  const std::string base;
  const SearchHTTP transport;
};

class TavilySearch final : public SearchProvider {
 public:
  static constexpr std::string_view defaultBase = "https://api.tavily.com";

  TavilySearch(std::string key, std::string base, SearchHTTP transport)
      : key(std::move(key)), base(std::move(base)), transport(std::move(transport)) {}

  std::string_view name() const override { return "tavily"; }
  // POST <base>/search {"max_results": n, "query": …} with a bearer key; results at results.
  SearchResults search(const std::string& query, std::int64_t count, std::stop_token stop) const override;

  const std::string key;
  const std::string base;
  const SearchHTTP transport;
};

class SearchRelay final : public SearchProvider {
 public:
  // Asks the signed-in account for the key of its endpoint whose base address is exactly `baseURL` (the
  // account's key source answers it); fails with the account's error when there is none.
  using AccountKey =
      std::function<std::expected<std::string, ModelError>(const std::string& baseURL, std::stop_token stop)>;
  // The account's key for the gateway, or a fixed one.
  using Key = std::variant<AccountKey, std::string>;

  static const std::vector<std::string>& defaultTools();  // "tavily", "searxng", "duckduckgo"
  static constexpr double chainLimit = 30;

  // An empty tool list means the default tools.
  SearchRelay(std::string baseURL, Key key, std::vector<std::string> tools, SearchHTTP transport);
  // The account's key over a client, the default tools.
  static SearchRelay forAccount(std::string baseURL, AccountKey keys, std::shared_ptr<const HTTPClient> http);

  std::string_view name() const override { return "relay"; }
  // One tool: asked with 2 attempts. Several: asked in order with 1 attempt each until one answers (its
  // results carry its name as source), a 401 stops the chain, or 30 s have passed.
  SearchResults search(const std::string& query, std::int64_t count, std::stop_token stop) const override;

  // <OpenAI-style base>/search/<percent-encoded tool>, or nothing when the base is not a URL.
  std::optional<std::string> endpoint(std::string_view tool) const;

  const std::string baseURL;
  const Key key;
  const std::vector<std::string> tools;
  const SearchHTTP transport;

 private:
  SearchResults ask(const std::string& tool, const std::string& body, const std::string& keyText, std::int64_t n,
                    int attempts, std::stop_token stop) const;
};

}  // namespace quv
