/*
 * Answers one search call by passing a trimmed query and a bounded result count to the provider,
 * then turning the results or the failure into text. The checks run from cheapest to dearest:
 * setup, query, count and budget are settled before the provider is asked. The budget is the state
 * shared between calls, guarded by its own mutex, and it is charged only after the provider has
 * succeeded. Failures all pass through failureText, which picks the wording by the alternative the
 * error variant holds.
 */
#include "engine/tools/web_search_tool.h"

#include <algorithm>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/tools/tool_fields.h"
#include "engine/tools/web_search_messages.h"

namespace quv {

namespace msg = web_search_messages;

std::int64_t SearchBudget::max() const {
  std::lock_guard g(lock);
  return max_;
}

void SearchBudget::setMax(std::int64_t max) {
  std::lock_guard g(lock);
  max_ = max;
}

std::int64_t SearchBudget::used() const {
  std::lock_guard g(lock);
  return used_;
}

void SearchBudget::count() {
  std::lock_guard g(lock);
  // Stops at INT64_MAX because overflowing a signed integer is undefined behaviour.
  if (used_ < INT64_MAX) ++used_;
}

std::shared_ptr<WebSearchTool> WebSearchTool::overRelay(SearchRelay relay, std::int64_t max) {
  return std::make_shared<WebSearchTool>(std::make_shared<const SearchRelay>(std::move(relay)),
                                         std::make_shared<SearchBudget>(max));
}

ToolSpec WebSearchTool::spec() const {
  // These bounds only inform the caller; run applies its own limits and does not rely on them.
  JSONObject count{
      {"type", "integer"}, {"minimum", 1}, {"maximum", 10}, {"description", std::string(msg::countDescription)}};
  return ToolSpec{
      "WebSearch", std::string(msg::description),
      JSONObject{{"type", "object"},
                 {"properties", JSONObject{{"query", tool_fields::property("string", msg::queryDescription)},
                                           {"num_results", std::move(count)}}},
                 {"required", JSONArray{"query"}}}};
}

ToolOutput WebSearchTool::run(const JSONValue& input, const ToolContext&, std::stop_token stop) {
  // Must come before the provider check: a tool built from a setup problem has a null provider
  // too, and would otherwise report the less specific "no provider configured".
  if (setupProblem) return ToolOutput::error(*setupProblem);
  if (!provider) return ToolOutput::error(std::string(msg::noProvider));
  const std::string* member = json_members::string(input, "query");
  // A missing or non-string query becomes empty text here, so it gets the same refusal as one made
  // only of whitespace.
  const std::string query(
      text::trim(member ? std::string_view(*member) : std::string_view(), text::TrimSet::whitespacesAndNewlines));
  if (query.empty()) return ToolOutput::error(std::string(msg::emptyQuery));
  std::int64_t count = json_members::intMember(input, "num_results").value_or(5);
  // Values below 1 fall back to the default instead of the nearest bound: 0 and -3 give 5, while
  // 50 gives 10 on the next line.
  if (count < 1) count = 5;
  count = std::min<std::int64_t>(count, 10);

  const std::int64_t used = budget->used();
  const std::int64_t max = budget->max();
  // With a maximum of 20, the call goes ahead at 19 used and is refused at 20; a maximum of 0
  // refuses every call. The refusal is ordinary output, not ToolOutput::error.
  if (used >= max) return ToolOutput{msg::budgetExhausted(used, max), false, {}};

  auto found = provider->search(query, count, stop);
  if (!found) return ToolOutput::error(failureText(found.error()));
  // Placed after the failure check so that failed or cancelled searches cost nothing. A search
  // that succeeds with no results is still charged.
  budget->count();
  if (found->empty()) return ToolOutput{msg::noResults(query), false, {}};
  return ToolOutput{resultText(*found), false, {}};
}

std::string WebSearchTool::resultText(const std::vector<SearchResult>& results) {
  std::string text;
  // Only the first result's source is looked at, so the list is headed by one source even if later
  // results name another.
  if (!results.empty() && results.front().source) text += "(via " + *results.front().source + ")\n";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const SearchResult& r = results[i];
    // Numbers start at 1, and the url and snippet are indented by three spaces to sit under the
    // title, as in "1. Title", then "   url".
    text += std::to_string(i + 1) + ". " + r.title + "\n   " + r.url + "\n";
    if (!r.snippet.empty()) text += "   " + r.snippet + "\n";
  }
  return text;
}

std::string WebSearchTool::failureText(const WebSearchError& error) {
  if (const auto* failure = std::get_if<SearchFailure>(&error)) {
    // Each kind returns from its own case. A new kind needs one as well: falling out of the switch
    // would reach std::get<ModelError>, which throws std::bad_variant_access for a variant holding
    // a SearchFailure.
    switch (failure->kind) {
      case SearchFailure::Kind::key:
        return msg::keyFailure(failure->provider, failure->detail);
      case SearchFailure::Kind::quota:
        return msg::quotaFailure(failure->provider);
      case SearchFailure::Kind::network:
        return msg::networkFailure(failure->provider, failure->detail);
    }
  }
  // This text goes out as describe() gives it, with no "websearch:" prefix added.
  if (const auto* rejected = std::get_if<SearchError>(&error)) return rejected->describe();
  const ModelError& other = std::get<ModelError>(error);
  // Cancellation can arrive as the error's own state or as a canceled transport failure; both give
  // the same short text, without the advice to continue.
  if (other.isCancellation() || (other.transport() && other.transport()->kind == TransportFailure::Kind::canceled)) {
    return std::string(msg::cancelled);
  }
  return msg::otherFailure(other.describe());
}

}  // namespace quv
