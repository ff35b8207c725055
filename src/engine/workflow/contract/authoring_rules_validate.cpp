// AuthoringRules::validate, required and forbiddenDetail: a fields document judged against the rules.
#include <algorithm>

#include "engine/workflow/contract/authoring_rules.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_repr.h"

namespace quv::workflow {
namespace {

// Shared by validate, which writes the code, and forbiddenDetail, which cuts the prefix off to get
// the field name back.
constexpr std::string_view kForbiddenPrefix = "sufficiency_forbidden_pattern:";

const std::string* stringMember(const JObject& fields, std::string_view name) {
  const JV* value = fields[name];
  return value ? value->string() : nullptr;
}

// The value's text stripped, or nothing when the member is not a string or strips to nothing.
std::optional<std::string> filled(const JObject& fields, std::string_view name) {
  const std::string* text = stringMember(fields, name);
  if (!text) return std::nullopt;
  std::string stripped = JSONV::strip(*text);
  if (stripped.empty()) return std::nullopt;
  return stripped;
}

// The first literal that is empty or occurs in the text.
const std::string* firstHeld(const std::vector<std::string>& literals, std::string_view text) {
  // An empty literal matches whatever the text is, even empty text. Otherwise this is a plain
  // case-sensitive substring search, and list order decides which literal is returned.
  for (const auto& literal : literals)
    if (literal.empty() || text.find(literal) != std::string_view::npos) return &literal;
  return nullptr;
}

}  // namespace

const std::vector<std::string>* AuthoringRules::required(std::string_view type) const {
  // The returned pointer refers into issueRequired, so it lasts only while these rules exist and
  // that list is unchanged.
  const auto entry = std::ranges::find(issueRequired, type, &Required::type);
  return entry == issueRequired.end() ? nullptr : &entry->fields;
}

std::vector<std::string> AuthoringRules::validate(const JV& issueType, const JObject& fields) const {
  // A non-string type is looked up as the empty string, which loaded rules never contain because
  // finish refuses empty types.
  const std::string type = issueType.string() ? *issueType.string() : std::string();
  const std::vector<std::string>* requiredFields = issueType.isNull() ? nullptr : required(type);
  // An unknown type ends the judgement: no other code accompanies it.
  if (!requiredFields) return {"unknown_issue_type"};
  std::vector<std::string> codes;
  for (const auto& name : *requiredFields) {
    const JV* value = fields[name];
    // Absent, null and whitespace-only values are missing. A value of another type, such as 0,
    // false or an empty array, counts as present.
    const bool missing = !value || value->isNull() || (value->string() && JSONV::strip(*value->string()).empty());
    if (missing) codes.push_back("missing:" + name);
  }
  for (const auto& entry : forbiddenPatterns) {
    const std::string* text = stringMember(fields, entry.field);
    // Gives one code per entry however many of its literals occur; forbiddenDetail names the
    // first.
    if (text && firstHeld(entry.literals, *text)) codes.push_back(std::string(kForbiddenPrefix) + entry.field);
  }
  for (const auto& entry : crossFieldDuplicates) {
    const auto first = filled(fields, entry.field);
    // A blank field is never a duplicate, so two empty fields raise nothing. Both sides are
    // compared stripped, so "x " repeats "x".
    if (!first) continue;
    for (const auto& other : entry.dependsOn)
      if (filled(fields, other) == first) codes.push_back("cross_field_duplicate:" + entry.field + ":" + other);
  }
  if (type == "research") {
    // filled only decides whether the check applies, and its success also guarantees that
    // stringMember is not null. The comparison uses the unstripped text, so a correct name with a
    // space around it is still reported.
    if (filled(fields, "artifact_repository") && *stringMember(fields, "artifact_repository") != symbolicRepository)
      codes.push_back("research_artifact_repository_unresolved");
    if (filled(fields, "exact_relative_path_filename")) {
      const std::string& path = *stringMember(fields, "exact_relative_path_filename");
      // "/a/b.md" and "a/b/" are reported, "a/b.md" is not. The raw text is tested, so a slash
      // behind a leading space is not seen as leading.
      if (path.starts_with('/') || path.ends_with('/')) codes.push_back("research_exact_relative_path_filename_invalid");
    }
    if (filled(fields, "artifact_role") && std::ranges::find(artifactRoles, *stringMember(fields, "artifact_role")) ==
                                               artifactRoles.end())
      codes.push_back("research_artifact_role_invalid");
  }
  return codes;
}

std::string AuthoringRules::forbiddenDetail(const JObject& fields, std::string_view code) const {
  if (!code.starts_with(kForbiddenPrefix)) return {};
  const std::string_view field = code.substr(kForbiddenPrefix.size());
  const std::string* value = stringMember(fields, field);
  // An absent or non-string field is searched as empty text, which only an empty literal can
  // match.
  const std::string_view text = value ? std::string_view(*value) : std::string_view();
  for (const auto& entry : forbiddenPatterns) {
    // Several entries may name the same field; the search goes on until one of them has a literal
    // that is held.
    if (entry.field != field) continue;
    if (const std::string* literal = firstHeld(entry.literals, text))
      return JSchema::goQuote(*literal) + " 포함 — 이 필드에는 이 문구를 쓰지 않는다(빼거나 더 구체적인 말로 바꾼다)";
  }
  return {};
}

}  // namespace quv::workflow
