// The texts the WebSearch tool answers with, in one place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quv::web_search_messages {

// The "up to 10" here has to agree with the schema maximum and the clamp in WebSearchTool::run,
// which both stop at 10.
inline constexpr std::string_view description =
    "Search the web and return up to 10 results (title, URL, snippet). Use to find documentation, current "
    "information and pages worth reading.";
inline constexpr std::string_view queryDescription = "the search query";
// The default of 5 is applied by WebSearchTool::run, not by the schema, so the two must change
// together.
inline constexpr std::string_view countDescription = "number of results to return (default 5)";

inline constexpr std::string_view noProvider = "websearch: no provider configured";
inline constexpr std::string_view emptyQuery = "websearch: query must not be empty";
inline constexpr std::string_view cancelled = "cancelled";

// The count used comes first, so 20 searches against a maximum of 20 read "(20/20)". After the
// maximum is lowered the first number can be the larger one, as in "(7/5)".
inline std::string budgetExhausted(std::int64_t used, std::int64_t max) {
  return "Web search budget for this session is exhausted (" + std::to_string(used) + "/" + std::to_string(max) +
         "). Continue with the information already gathered; if more searches are truly needed, ask the user to "
         "raise web_search.max_per_session.";
}
inline std::string noResults(std::string_view query) { return "No results for \"" + std::string(query) + "\"."; }

// networkFailure builds on this text, so a change of wording here shows up in both messages.
inline std::string keyFailure(std::string_view provider, std::string_view detail) {
  return "websearch: " + std::string(provider) + ": " + std::string(detail);
}
// Takes no detail: the reader gets only the provider's name and the instruction not to retry.
inline std::string quotaFailure(std::string_view provider) {
  return "websearch: " + std::string(provider) +
         ": quota or rate limit — do not retry now; continue with the information already gathered";
}
inline std::string networkFailure(std::string_view provider, std::string_view detail) {
  return keyFailure(provider, detail) + " — continue without web search";
}
inline std::string otherFailure(std::string_view text) {
  return "websearch: " + std::string(text) + " — continue without web search";
}

}  // namespace quv::web_search_messages
