/*
 * Maps each feedback kind to its stored name, the service's name and a label; the first two differ
 * for suggestions, so they are not interchangeable.
 */
#include "core/settings/feedback_kind.h"

#include "core/settings/quv_strings.h"

namespace quv::feedback_kind {

std::string_view rawValue(FeedbackKind kind) { return kind == FeedbackKind::bug ? "bug" : "suggestion"; }

std::optional<FeedbackKind> fromRaw(std::string_view text) {
  for (FeedbackKind kind : allCases) {
    if (rawValue(kind) == text) return kind;
  }
  return std::nullopt;
}

std::string_view apiKind(FeedbackKind kind) { return kind == FeedbackKind::bug ? "bug" : "improvement"; }

FeedbackKind fromAPIKind(std::string_view text) {
  // Even the stored name "suggestion" gives bug here, as only the service's word is matched.
  return text == "improvement" ? FeedbackKind::suggestion : FeedbackKind::bug;
}

std::string label(FeedbackKind kind) {
  return QuvStrings::t(kind == FeedbackKind::bug ? "common.support.form.kind.bug" : "common.support.form.kind.suggestion",
                       {}, "ko");
}

}  // namespace quv::feedback_kind
