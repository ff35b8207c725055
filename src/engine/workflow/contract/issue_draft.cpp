/*
 * Converts the authoring fields document between JSON bytes and a typed list, keeping the member
 * order both ways, and reads the issue type out of a contract. Reading goes from the outside in
 * and stops at the first structural problem, but members that are not text are gathered so that
 * one error names them all.
 */
#include "engine/workflow/contract/issue_draft.h"

#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/json_indent.h"
#include "engine/workflow/json/jsonv_decode.h"

namespace quv::workflow::IssueDraft {
namespace {

std::unexpected<IssueDraftError> failure(std::string message) {
  return std::unexpected(IssueDraftError{std::move(message)});
}

}  // namespace

std::expected<Fields, IssueDraftError> readFields(std::string_view bytes) {
  auto value = JSONV::decode(bytes);
  if (!value) return failure("fields document is not JSON: " + value.error().describe());
  const JObject* document = value->object();
  if (!document) return failure("fields document is not an object");
  // A lookup yields a null pointer for an absent key, so each one is tested before its value is
  // used.
  const JV* type = (*document)["issue_type"];
  if (!type || !type->string() || type->string()->empty()) return failure("fields document has no issue_type");
  const JV* members = (*document)["fields"];
  if (!members || !members->object()) return failure("fields document has no fields object");
  Fields result{*type->string(), {}};
  std::vector<std::string> bad;
  for (const auto& member : members->object()->members()) {
    if (const std::string* text = member.value.string())
      result.fields.push_back({member.key, *text});
    else
      bad.push_back(member.key);
  }
  if (!bad.empty()) {
    // With bad = a, b, c the message starts: field "a" is not text (nor "b", "c"). The good fields
    // read so far are dropped, so a caller gets the whole document or none of it.
    std::string message = "field " + JSchema::goQuote(bad.front()) + " is not text";
    if (bad.size() > 1) message += " (nor " + quoteJoin({bad.begin() + 1, bad.end()}) + ")";
    message +=
        " \u2014 every field value is one Markdown string; write a list as \"- AC-1: \u2026\\n- AC-2: \u2026\", "
        "not a JSON array or object";
    return failure(std::move(message));
  }
  return result;
}

std::string fieldsDocument(std::string_view type, const std::vector<IssueField>& fields) {
  std::string out = "{\n  \"issue_type\": ";
  JSONIndent::appendString(out, type);
  out += ",\n  \"fields\": {\n";
  for (std::size_t i = 0; i < fields.size(); ++i) {
    out += "    ";
    JSONIndent::appendString(out, fields[i].name);
    out += ": ";
    JSONIndent::appendString(out, fields[i].text);
    // The last member takes no comma, since JSON forbids a trailing one; an empty list still
    // closes as a valid empty object.
    out += i + 1 < fields.size() ? ",\n" : "\n";
  }
  out += "  }\n}\n";
  return out;
}

std::string contractType(const JObject& contract) {
  const JV* classification = contract["classification"];
  if (!classification || !classification->object()) return {};
  const JV* type = (*classification->object())["type"];
  return type && type->string() ? *type->string() : std::string();
}

}  // namespace quv::workflow::IssueDraft
