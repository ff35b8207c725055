// Fixed: the constant patterns and tables the contract check shares: the title shape and the forms of
// criterion ids, semantic revisions and content bindings (ICU patterns compiled once, on first use, and
// kept here), and the lists of required members, versions and allowed values.
#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/regex.h"

namespace quv::workflow::Fixed {

// "[Prefix] component: summary", whole text.
inline constexpr std::string_view titleShapePattern = R"(\A\[([^\]]+)\] ([a-z0-9][a-z0-9-]*): ([^\n]+)\z)";
inline constexpr std::string_view criterionIDPattern = R"(\AAC-[1-9][0-9]*\z)";
inline constexpr std::string_view semanticRevisionPattern = R"(\Ar[1-9][0-9]*\z)";
inline constexpr std::string_view contentBindingPattern = R"(\Asha256:[0-9a-f]{64}\z)";

const Regex& titleShape();
const Regex& criterionID();
const Regex& semanticRevision();
const Regex& contentBinding();

// Whether one of the patterns above accepts the whole text, or the regex kit's error (its time limit).
std::expected<bool, RegexError> matchWhole(const Regex& pattern, std::string_view text);
// As matchWhole, a match cut off by the time limit counting as none.
bool matches(const Regex& pattern, std::string_view text);

// The three groups of a title of the fixed shape.
struct TitleParts {
  std::string prefix;     // between the square brackets
  std::string component;  // lower-case ASCII letters, digits and hyphens, not beginning with a hyphen
  std::string summary;    // after ": ", no line feed
  friend bool operator==(const TitleParts&, const TitleParts&) = default;
};
// The parts of a title of that shape, nothing for another text, or the regex kit's error.
std::expected<std::optional<TitleParts>, RegexError> searchTitle(std::string_view text);
// As searchTitle, an error counting as no match.
std::optional<TitleParts> title(std::string_view text);

// The dispositions of a stale binding that keep it in force.
inline constexpr std::array<std::string_view, 3> activeStale = {"stale", "reauthorize", "blocked"};

// A binding's category and the words that name it, searched in this order.
struct BindingTokens {
  std::string_view category;
  std::span<const std::string_view> tokens;
};
inline constexpr std::array<std::string_view, 1> contractTokens = {"contract"};
inline constexpr std::array<std::string_view, 3> authorizationTokens = {"f3", "authorization",
                                                                        "change authorization"};
inline constexpr std::array<std::string_view, 2> evidenceTokens = {"evidence", "verification"};
inline constexpr std::array<BindingTokens, 3> bindingTokens = {{
    {"contract", contractTokens},
    {"authorization", authorizationTokens},
    {"evidence", evidenceTokens},
}};

inline constexpr std::array<std::string_view, 10> requiredTop = {
    "schema_version", "issue_id", "title",    "classification", "planning",
    "scope",          "acceptance_criteria", "workflow", "evidence", "governance"};
inline constexpr std::array<std::string_view, 4> supportedSchemaVersions = {"1.0.0", "1.1.0", "1.2.0", "1.3.0"};
inline constexpr std::array<std::string_view, 3> releasePaths = {"normal", "hotfix", "emergency"};
inline constexpr std::array<std::string_view, 3> decisionStatesV130 = {"pending", "approved", "rejected"};
inline constexpr std::array<std::string_view, 4> forbiddenLineageFields = {"owner", "change_targets", "f3",
                                                                           "human_change_authorization"};
inline constexpr std::array<std::string_view, 7> revisionKinds = {
    "baseline", "amendment", "rebaseline", "reopen", "split", "consolidation", "migration"};
inline constexpr std::array<std::string_view, 6> staleDispositions = {
    "preserve", "stale", "revalidate", "reauthorize", "blocked", "not-applicable"};

}  // namespace quv::workflow::Fixed
