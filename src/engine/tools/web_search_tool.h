// WebSearchTool: the "WebSearch" tool. It asks its search backend for a query and answers with a numbered
// list of results, within the session's budget of successful searches; a tool built while web search is
// set up wrongly answers every call with the setup problem instead.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/foundation/tool.h"
#include "engine/tools/search_backends.h"

namespace quv {

// The successful searches of one session against a maximum; shared by every tool built for the session.
class SearchBudget {
 public:
  static constexpr std::int64_t defaultMax = 20;

  explicit SearchBudget(std::int64_t max = defaultMax) : max_(max) {}

  std::int64_t max() const;
  void setMax(std::int64_t max);
  std::int64_t used() const;
  // Counts one successful search.
  void count();

 private:
  mutable std::mutex lock;
  std::int64_t max_;
  std::int64_t used_ = 0;
};

class WebSearchTool final : public Tool {
 public:
  WebSearchTool(std::shared_ptr<const SearchProvider> provider, std::shared_ptr<SearchBudget> budget)
      : provider(std::move(provider)), budget(std::move(budget)) {}
  WebSearchTool(std::string setupProblem, std::shared_ptr<SearchBudget> budget)
      : setupProblem(std::move(setupProblem)), budget(std::move(budget)) {}
  // Over a relay, with a fresh budget of that maximum.
  static std::shared_ptr<WebSearchTool> overRelay(SearchRelay relay, std::int64_t max);

  ToolSpec spec() const override;
  bool isReadOnly() const override { return false; }
  ToolOutput run(const JSONValue& input, const ToolContext& context, std::stop_token stop) override;

  // The numbered result list: "(via <source>)" first when the first result has one, then per result its
  // number and title, the url and the snippet when there is one, each on a line of its own.
  static std::string resultText(const std::vector<SearchResult>& results);
  // The error output of a failed search.
  static std::string failureText(const WebSearchError& error);

  const std::shared_ptr<const SearchProvider> provider;
  const std::optional<std::string> setupProblem;
  const std::shared_ptr<SearchBudget> budget;
};

}  // namespace quv
