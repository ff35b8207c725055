// The WebSearch tool: input reading, the session budget, the result text and every failure text; and one
// search end to end through a backend and the fake search server.
#include "engine/tools/web_search_tool.h"

#include <gtest/gtest.h>

#include "engine/tools/web_search_messages.h"
#include "support/http_server.h"

namespace quv {
namespace {

using namespace std::chrono_literals;
namespace msg = web_search_messages;

// Answers with a scripted outcome and records the counts it was asked for.
class ScriptedSearch final : public SearchProvider {
 public:
  explicit ScriptedSearch(SearchResults outcome) : outcome_(std::move(outcome)) {}
  std::string_view name() const override { return "scripted"; }
  SearchResults search(const std::string& query, std::int64_t count, std::stop_token) const override {
    queries.push_back(query);
    counts.push_back(count);
    return outcome_;
  }
  // Mutable because search() is const in the provider interface, yet each call has to leave a
  // trace that the tests can read afterwards.
  mutable std::vector<std::string> queries;
  mutable std::vector<std::int64_t> counts;

 private:
  SearchResults outcome_;
};

// The expected value of an answer that is not an error. Whole outputs are compared, so a check
// against it also fails when the right words arrive flagged as an error.
ToolOutput text(std::string content) { return ToolOutput{std::move(content), false, {}}; }

TEST(WebSearchTool, Spec) {
  // This tool holds only a set-up problem and no provider, so the spec has to be available without
  // a working search.
  WebSearchTool tool(std::string("problem"), std::make_shared<SearchBudget>());
  const ToolSpec spec = tool.spec();
  EXPECT_EQ(spec.name, "WebSearch");
  EXPECT_EQ(spec.description, msg::description);
  // Compared as text, so key order counts: the keys of each object are in alphabetical order, and
  // the adjacent raw literals join into one string without whitespace.
  EXPECT_EQ(spec.inputSchema.jsonString(),
            R"j({"properties":{"num_results":{"description":"number of results to return (default 5)",)j"
            R"j("maximum":10,"minimum":1,"type":"integer"},"query":{"description":"the search query",)j"
            R"j("type":"string"}},"required":["query"],"type":"object"})j");
  EXPECT_FALSE(tool.isReadOnly());
}

TEST(WebSearchTool, ReadsTheQueryAndTheCount) {
  auto search = std::make_shared<ScriptedSearch>(std::vector<SearchResult>{});
  // Empty results use up budget too. The loop and the padded query make ten searches, so a maximum
  // of 100 keeps the budget notice out of these answers.
  WebSearchTool tool(search, std::make_shared<SearchBudget>(100));
  // Values below 1 and values that are not whole numbers fall back to the default 5 instead of
  // being clamped or converted: -3 gives 5, not 1, and the string "7" gives 5, not 7. Only too
  // large a number is clamped, so 25 gives 10.
  const std::pair<JSONValue, std::int64_t> counts[] = {
      {0, 5}, {-3, 5}, {2.5, 5}, {"7", 5}, {nullptr, 5}, {25, 10}, {10, 10}, {1, 1}, {7, 7},
  };
  for (const auto& [value, count] : counts) {
    JSONObject input{{"query", "q"}};
    // A null in the table means the key is left out, so that row checks the default for a missing
    // field; a JSON null itself is not sent.
    if (!value.isNull()) input["num_results"] = value;
    EXPECT_EQ(tool.run(input, ToolContext{}, {}), text(msg::noResults("q")));
    EXPECT_EQ(search->counts.back(), count) << value.jsonString();
  }
  // Trimming covers the ideographic space U+3000 as well as ASCII whitespace, and leaves the space
  // between the two words alone.
  EXPECT_EQ(tool.run(JSONObject{{"query", " \n\t padded query \u3000\n"}}, ToolContext{}, {}),
            text("No results for \"padded query\"."));
  EXPECT_EQ(search->queries.back(), "padded query");

  const std::size_t searches = search->counts.size();
  // Blank after trimming, wrong type, missing key, and an input that is not an object at all: the
  // four share one error text.
  for (const JSONValue& bad : {JSONValue(JSONObject{{"query", " \n "}}), JSONValue(JSONObject{{"query", 3}}),
                               JSONValue(JSONObject{}), JSONValue("query")}) {
    EXPECT_EQ(tool.run(bad, ToolContext{}, {}), ToolOutput::error(std::string(msg::emptyQuery))) << bad.jsonString();
  }
  // An unchanged count shows that the bad inputs were refused before the provider was called.
  EXPECT_EQ(search->counts.size(), searches);
}

TEST(WebSearchTool, SetUpProblemsComeFirst) {
  // With a maximum of 0, a budget check made first would answer with the exhausted notice. Getting
  // the set-up error instead proves the order, and the empty input below shows that it also
  // precedes the query check.
  auto budget = std::make_shared<SearchBudget>(0);
  WebSearchTool problem(std::string("web_search.provider \"bing\" is not known"), budget);
  EXPECT_EQ(problem.run(JSONObject{}, ToolContext{}, {}),
            ToolOutput::error("web_search.provider \"bing\" is not known"));
  WebSearchTool none(std::shared_ptr<const SearchProvider>(), budget);
  EXPECT_EQ(none.run(JSONObject{{"query", "q"}}, ToolContext{}, {}), ToolOutput::error(std::string(msg::noProvider)));
}

TEST(WebSearchTool, TheBudgetCountsSuccessfulSearchesOnly) {
  // Each call below builds a new tool, so the count can carry over only through this shared budget
  // object.
  auto budget = std::make_shared<SearchBudget>(2);
  const JSONObject input{{"query", "q"}};
  auto empty = std::make_shared<ScriptedSearch>(std::vector<SearchResult>{});
  auto failing = std::make_shared<ScriptedSearch>(
      std::unexpected(WebSearchError(SearchFailure{"brave", SearchFailure::Kind::network, "HTTP 500", 500})));
  auto cancelled = std::make_shared<ScriptedSearch>(std::unexpected(WebSearchError(ModelError(Cancellation{}))));
  WebSearchTool(failing, budget).run(input, ToolContext{}, {});
  WebSearchTool(cancelled, budget).run(input, ToolContext{}, {});
  EXPECT_EQ(budget->used(), 0);
  WebSearchTool(empty, budget).run(input, ToolContext{}, {});  // finding nothing still counts
  WebSearchTool(empty, budget).run(input, ToolContext{}, {});
  EXPECT_EQ(budget->used(), 2);

  // Used up: a notice, not an error, and no search.
  const std::size_t searches = empty->queries.size();
  const ToolOutput notice = WebSearchTool(empty, budget).run(input, ToolContext{}, {});
  EXPECT_EQ(notice, text("Web search budget for this session is exhausted (2/2). Continue with the information "
                         "already gathered; if more searches are truly needed, ask the user to raise "
                         "web_search.max_per_session."));
  EXPECT_EQ(empty->queries.size(), searches);
  // Raising the maximum lets the session search again; a maximum of 0 refuses every call.
  budget->setMax(3);
  // Raising the maximum keeps the count: 2 of 3 are used, so one more search goes through and
  // used() reaches 3.
  EXPECT_FALSE(WebSearchTool(empty, budget).run(input, ToolContext{}, {}).isError);
  EXPECT_EQ(budget->used(), 3);
  auto zero = std::make_shared<SearchBudget>(0);
  EXPECT_EQ(WebSearchTool(empty, zero).run(input, ToolContext{}, {}), text(msg::budgetExhausted(0, 0)));
  EXPECT_EQ(SearchBudget().max(), 20);
}

TEST(WebSearchTool, ResultText) {
  // The heading names the provider of the first result only, so "searxng" does not show up in the
  // text. An empty snippet drops its line, while an empty title or URL still prints one, as the
  // next check shows.
  const std::vector<SearchResult> chain{{"First", "https://a.example", "about a", "tavily"},
                                        {"Second", "https://b.example", "", "searxng"}};
  EXPECT_EQ(WebSearchTool::resultText(chain),
            "(via tavily)\n1. First\n   https://a.example\n   about a\n2. Second\n   https://b.example\n");
  EXPECT_EQ(WebSearchTool::resultText({{"", "", "", std::nullopt}}), "1. \n   \n");
  auto search = std::make_shared<ScriptedSearch>(chain);
  EXPECT_EQ(WebSearchTool(search, std::make_shared<SearchBudget>()).run(JSONObject{{"query", "q"}}, ToolContext{}, {}),
            text(WebSearchTool::resultText(chain)));
}

TEST(WebSearchTool, FailureTexts) {
  using Kind = SearchFailure::Kind;
  // The failure's own detail is shown for key and network, but the quota row replaces it with
  // advice not to retry. Cancellation is the one text without the "websearch:" prefix.
  const std::pair<WebSearchError, std::string> cases[] = {
      {SearchFailure{"brave", Kind::key, "invalid API key (HTTP 401)", 401},
       "websearch: brave: invalid API key (HTTP 401)"},
      {SearchFailure{"tavily", Kind::quota, "rate limited or quota exhausted (HTTP 429)", 429},
       "websearch: tavily: quota or rate limit — do not retry now; continue with the information already gathered"},
      {SearchFailure{"relay", Kind::network, "HTTP 503", 503},
       "websearch: relay: HTTP 503 — continue without web search"},
      {SearchError{}, "websearch: the search key was rejected — sign in again"},
      {ModelError(Cancellation{}), "cancelled"},
      {ModelError(OtherError{"account", "not signed in"}), "websearch: not signed in — continue without web search"},
  };
  for (const auto& [error, expected] : cases) {
    auto search = std::make_shared<ScriptedSearch>(std::unexpected(error));
    EXPECT_EQ(
        WebSearchTool(search, std::make_shared<SearchBudget>()).run(JSONObject{{"query", "q"}}, ToolContext{}, {}),
        ToolOutput::error(expected));
  }
}

TEST(WebSearchTool, SearchesThroughABackendEndToEnd) {
  test::HTTPServer server;
  server.respond(test::Response::json(
      200, R"({"results":[{"title":"Docs","url":"https://docs.example","snippet":"The docs."}]})"));
  auto relay = WebSearchTool::overRelay(
      SearchRelay(server.baseURL(), std::string("k"), {"tavily"},
                  SearchHTTP(std::make_shared<CurlHTTPClient>(5s, SearchHTTP::maxBody + 1))),
      1);
  // The server's reply names no provider for the result, so the text has no "(via ...)" heading.
  EXPECT_EQ(relay->run(JSONObject{{"query", "docs"}, {"num_results", 3}}, ToolContext{}, {}),
            text("1. Docs\n   https://docs.example\n   The docs.\n"));
  // The tool's num_results travels to the backend as max_results.
  EXPECT_EQ(server.requests().at(0).body, R"({"max_results":3,"query":"docs"})");
  // The first search used up the maximum of 1 given to overRelay, so this call is answered without
  // an error and without a second request.
  EXPECT_FALSE(relay->run(JSONObject{{"query", "again"}}, ToolContext{}, {}).isError);  // the budget notice
  EXPECT_EQ(server.requestCount(), 1u);
}

}  // namespace
}  // namespace quv
