// The kinds of feedback a bug report can have, with the kind the bug-report service takes for each.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quv {

enum class FeedbackKind { bug, suggestion };

namespace feedback_kind {

inline constexpr std::array<FeedbackKind, 2> allCases{FeedbackKind::bug, FeedbackKind::suggestion};
// "bug" or "suggestion".
std::string_view rawValue(FeedbackKind kind);
std::optional<FeedbackKind> fromRaw(std::string_view text);
// The service's kind: "bug" or "improvement".
std::string_view apiKind(FeedbackKind kind);
// Exactly "improvement" is a suggestion; every other text is a bug.
FeedbackKind fromAPIKind(std::string_view text);
// The Korean label ("버그", "제안") from the message tables.
std::string label(FeedbackKind kind);

}  // namespace feedback_kind
}  // namespace quv
