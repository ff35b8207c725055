// IssueMessages: the Korean sentence of every finding code of the issue checks. A code may carry a suffix
// after its first colon (a schema keyword, an error class, a version, a binding name), shown after the
// sentence.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace quv::workflow::IssueMessages {

// The sentence of a code that the table does not hold.
inline constexpr std::string_view unknownSentence = "검증 실패";

using Entry = std::pair<std::string_view, std::string_view>;  // code, sentence

// Every code with its sentence, grouped by topic as the checks meet them.
std::span<const Entry> entries();
// The same, by code; made once on first use and read-only afterwards.
const std::unordered_map<std::string_view, std::string_view>& table();

// The sentence of the part before the first colon (unknownSentence when the table lacks it), then ": " and
// the rest when the rest is not empty. The lookup is exact: no trimming, no case folding.
std::string message(std::string_view code);

}  // namespace quv::workflow::IssueMessages
