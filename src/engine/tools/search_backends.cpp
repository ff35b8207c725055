/*
 * Turns a query into a request for one of three search services and the JSON answer into a common
 * result list. Each search clamps the count, builds its address and hands SearchHTTP a function
 * that makes a fresh request per attempt; answerObject and results then read the body, differing
 * only in array path and snippet member. SearchRelay adds a layer: it obtains a key once, then
 * tries its tools in order through ask, which performs a single tool's exchange and rewords some
 * failures.
 */
#include "engine/tools/search_backends.h"

#include <algorithm>
#include <chrono>

#include "engine/base/text.h"
#include "engine/json/json_members.h"
#include "engine/json/json_value.h"
#include "engine/net/http_helpers.h"
#include "engine/net/openai_base.h"
#include "engine/net/strict_url.h"

namespace quv {

namespace {

using Kind = SearchFailure::Kind;

// -3 gives 5, 7 stays 7 and 50 gives 20.
std::int64_t requested(std::int64_t count) { return count <= 0 ? 5 : std::min<std::int64_t>(count, 20); }

std::unexpected<WebSearchError> failed(std::string_view provider, std::string detail, Kind kind = Kind::network,
                                       int status = 0) {
  return std::unexpected(WebSearchError(SearchFailure{std::string(provider), kind, std::move(detail), status}));
}

// The answer as a JSON object, or nothing when it is not one.
std::optional<JSONValue> answerObject(const std::string& body) {
  // Invalid UTF-8 is repaired before parsing, so a few bad bytes in a snippet need not cost the
  // whole answer.
  auto parsed = text::isValidUTF8(body) ? JSONValue::parse(body) : JSONValue::parse(text::repairUTF8(body));
  if (!parsed || !parsed->isObject()) return std::nullopt;
  return std::move(*parsed);
}

// The results array at `path`; empty when a member on the way is missing or of another type. At most
// `limit` elements are read.
std::vector<SearchResult> results(const JSONValue& answer, std::initializer_list<std::string_view> path,
                                  std::string_view snippetMember, std::size_t limit = SIZE_MAX) {
  // Walks by pointer inside `answer` without copying, so `answer` must outlive the loop.
  const JSONValue* at = &answer;
  for (std::string_view member : path) {
    at = at->find(member);
    if (!at) return {};
  }
  const JSONArray* array = at->asArray();
  if (!array) return {};
  std::vector<SearchResult> list;
  for (std::size_t i = 0; i < array->size() && i < limit; ++i) {
    const JSONValue& element = (*array)[i];
    SearchResult result;
    // An element that is not an object, or is empty, still adds a blank result, so the list keeps
    // the length and order of the array. Missing members become empty strings in the same way.
    if (const JSONObject* object = element.asObject(); object && !object->empty()) {
      result.title = json_members::stringMember(element, "title").value_or("");
      result.url = json_members::stringMember(element, "url").value_or("");
      const std::string snippet = json_members::stringMember(element, snippetMember).value_or("");
      result.snippet = std::string(text::trim(snippet, text::TrimSet::whitespacesAndNewlines));
    }
    list.push_back(std::move(result));
  }
  return list;
}

std::string queryBody(const std::string& query, std::int64_t n) {
  return JSONValue(JSONObject{{"query", query}, {"max_results", static_cast<long long>(n)}}).jsonString();
}

HTTPRequest jsonPost(std::string url, std::string body, const std::string& key) {
  HTTPRequest request;
  request.url = std::move(url);
  request.method = "POST";
  request.timeout = std::chrono::seconds(60);
  request.headers = {
      {"Content-Type", "application/json"}, {"Accept", "application/json"}, {"Authorization", "Bearer " + key}};
  request.body = std::move(body);
  return request;
}

}  // namespace

SearchResults BraveSearch::search(const std::string& query, std::int64_t count, std::stop_token stop) const {
  const std::int64_t n = requested(count);
  const std::string address =
      base + "/res/v1/web/search?q=" + http::percentEncoded(query) + "&count=" + std::to_string(n);
  // An address that does not parse is reported here, before any request is built or an attempt is
  // spent.
  if (!strict_url::parse(address)) return failed(name(), "build request: bad address");
  auto body = transport.send(
      name(), 2,
      [&] {
        HTTPRequest request;
        request.url = address;
        request.timeout = std::chrono::seconds(60);
        request.headers = {{"Accept", "application/json"}, {"X-Subscription-Token", key}};
        return request;
      },
      stop);
  if (!body) return std::unexpected(std::move(body.error()));
  const auto answer = answerObject(*body);
  if (!answer) return failed(name(), "bad response");
  // A valid object without this array gives an empty list, which counts as a successful search
  // with no hits, not as a failure.
  return results(*answer, {"web", "results"}, "description");
}

SearchResults TavilySearch::search(const std::string& query, std::int64_t count, std::stop_token stop) const {
  const std::string address = base + "/search";
  if (!strict_url::parse(address)) return failed(name(), "build request: bad address");
  const std::string json = queryBody(query, requested(count));
  auto body = transport.send(
      name(), 2, [&] { return jsonPost(address, json, key); }, stop);
  if (!body) return std::unexpected(std::move(body.error()));
  const auto answer = answerObject(*body);
  if (!answer) return failed(name(), "bad response");
  return results(*answer, {"results"}, "content");
}

const std::vector<std::string>& SearchRelay::defaultTools() {
  static const std::vector<std::string> tools{"tavily", "searxng", "duckduckgo"};
  return tools;
}

// Replacing an empty list with the defaults ensures at least one tool, which search relies on when
// it takes the front element or runs the chain.
SearchRelay::SearchRelay(std::string baseURL, Key key, std::vector<std::string> tools, SearchHTTP transport)
    : baseURL(std::move(baseURL)),
      key(std::move(key)),
      tools(tools.empty() ? defaultTools() : std::move(tools)),
      transport(std::move(transport)) {}

SearchRelay SearchRelay::forAccount(std::string baseURL, AccountKey keys, std::shared_ptr<const HTTPClient> http) {
  return SearchRelay(std::move(baseURL), std::move(keys), {}, SearchHTTP(std::move(http)));
}

std::optional<std::string> SearchRelay::endpoint(std::string_view tool) const {
  const auto base = openAIBase(baseURL);
  if (!base) return std::nullopt;
  return http::url(*base, "search/" + http::percentEncoded(tool));
}

SearchResults SearchRelay::search(const std::string& query, std::int64_t count, std::stop_token stop) const {
  std::string keyText;
  // The key is fetched once per search and shared by the whole chain, so a failing key source ends
  // the search before any tool is asked.
  if (const auto* keys = std::get_if<AccountKey>(&key)) {
    auto fetched = (*keys)(baseURL, stop);
    if (!fetched) return std::unexpected(WebSearchError(std::move(fetched.error())));
    keyText = std::move(*fetched);
  } else {
    keyText = std::get<std::string>(key);
  }
  const std::int64_t n = requested(count);
  const std::string body = queryBody(query, n);
  // A lone tool has no fallback, so it gets a second attempt; in a chain the next tool takes the
  // place of a retry. The single-tool path also leaves `source` unset.
  if (tools.size() == 1) return ask(tools.front(), body, keyText, n, 2, stop);

  // The limit is looked at only after a tool has failed, so it never cuts off a running request.
  // If the first tool fails at 10 s and the second at 31 s, the third is not asked.
  const WallTime deadline = transport.clock().now() + durationFromSeconds(chainLimit);
  std::vector<std::string> record;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (stop.stop_requested()) return std::unexpected(WebSearchError(ModelError(Cancellation{})));
    auto answer = ask(tools[i], body, keyText, n, 1, stop);
    // An empty result list also counts as an answer, so later tools are not tried just because
    // this one found nothing.
    if (answer) {
      for (SearchResult& result : *answer) result.source = tools[i];
      return answer;
    }
    const auto* failure = std::get_if<SearchFailure>(&answer.error());
    // Errors of the other kinds, such as a cancellation or a rejected account key, concern the
    // whole search rather than one tool, so they leave the chain unchanged.
    if (!failure) return answer;
    record.push_back(tools[i] + ": " +
                     (failure->status != 0 ? "HTTP " + std::to_string(failure->status) : failure->detail));
    // A 401 ends the chain because the remaining tools would be sent the same key. The message
    // lists the tools tried, for example "tavily: HTTP 404, searxng: HTTP 500", while kind and
    // status come from the last failure alone. The check for the last index means the loop always
    // returns from inside.
    if (failure->status == 401 || transport.clock().now() >= deadline || i + 1 == tools.size()) {
      std::string lines;
      for (std::size_t k = 0; k < record.size(); ++k) lines += (k > 0 ? ", " : "") + record[k];
      return failed(name(), "no search tool answered (" + lines + ")", failure->kind, failure->status);
    }
  }
  return std::vector<SearchResult>{};  // not reached: the tool list is never empty
}

SearchResults SearchRelay::ask(const std::string& tool, const std::string& body, const std::string& keyText,
                               std::int64_t n, int attempts, std::stop_token stop) const {
  const auto address = endpoint(tool);
  if (!address) return failed(name(), "search tool \"" + tool + "\": bad name");
  auto answer = transport.send(
      name(), attempts, [&] { return jsonPost(*address, body, keyText); }, stop);
  if (!answer) {
    // The failure is edited in place through the pointer, so the return below carries the new
    // detail with the original kind and status.
    if (auto* failure = std::get_if<SearchFailure>(&answer.error())) {
      if (failure->status == 404) {
        failure->detail = "the gateway has no search tool \"" + tool +
                          "\" (needs LiteLLM 1.78.7+ with search_tools; or set web_search.provider to brave or tavily)";
      } else if (failure->status == 403) {
        failure->detail = "this key is not allowed to use search tool \"" + tool +
                          "\" — ask the gateway administrator to allow it; do not retry";
      } else if (failure->status == 401 && std::holds_alternative<AccountKey>(key)) {
        return std::unexpected(WebSearchError(SearchError{}));
      }
    }
    return std::unexpected(std::move(answer.error()));
  }
  const auto object = answerObject(*answer);
  if (!object) return failed(name(), "search tool \"" + tool + "\": bad response");
  // The limit is enforced here as well as sent in the request, so a tool that ignores max_results
  // still yields at most `n` results.
  return results(*object, {"results"}, "snippet", static_cast<std::size_t>(n));
}

}  // namespace quv
