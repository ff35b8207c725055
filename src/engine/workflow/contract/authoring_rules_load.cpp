// AuthoringRules::load: the strict decoder of the rules file, with the decoder's fixed texts.
#include <utility>

#include "engine/base/text.h"
#include "engine/workflow/contract/authoring_rules.h"
#include "engine/workflow/json/jschema.h"
#include "engine/workflow/json/jsonv_decode.h"
#include "engine/workflow/json/jsonv_python.h"

namespace quv::workflow {
namespace {

using Decoded = std::expected<void, std::string>;
// Opens most shape errors; the name of the offending field is appended to it.
constexpr std::string_view kCannot = "json: cannot unmarshal into Go struct field ";

std::string unknownField(std::string_view name) { return "json: unknown field \"" + std::string(name) + "\""; }

// One entry object (or "research") with a string member and a list-of-strings member.
struct Entry {
  // The neutral names let one decoder serve every entry: text holds "type", "field" or
  // "symbolic_repository", and list holds the string array that goes with it.
  std::string text;
  std::vector<std::string> list;
};

// Member names are checked before any value, so an unknown member is reported ahead of a wrong
// type. An absent member is no error here and leaves its half of the entry empty; whether that is
// acceptable is left to Decoder::finish.
std::expected<Entry, std::string> decodeEntry(const JObject& object, std::string_view textName,
                                              std::string_view listName, std::string_view field) {
  // The field is appended without "AuthoringRules.", unlike the shape errors of decodeEntries, so
  // a bad "type" inside issue_required ends in just "issue_required".
  const std::string typeError = std::string(kCannot) + std::string(field);
  for (const auto& member : object.members()) {
    const std::string lower = text::lowercased(member.key);
    if (lower != textName && lower != listName) return std::unexpected(unknownField(member.key));
  }
  Entry entry;
  if (const JV* text = object[textName]) {
    if (!text->string()) return std::unexpected(typeError);
    entry.text = *text->string();
  }
  if (const JV* list = object[listName]) {
    if (!list->array()) return std::unexpected(typeError);
    for (const JV& item : *list->array()) {
      // One non-string element, null included, rejects the whole entry; nothing is skipped or
      // converted.
      if (!item.string()) return std::unexpected(typeError);
      entry.list.push_back(*item.string());
    }
  }
  return entry;
}

// An array whose elements are all objects, each decoded as an entry.
std::expected<std::vector<Entry>, std::string> decodeEntries(const JV& value, std::string_view field,
                                                             std::string_view textName, std::string_view listName) {
  const std::string shapeError = std::string(kCannot) + "AuthoringRules." + std::string(field);
  const JArray* array = value.array();
  if (!array) return std::unexpected(shapeError);
  // All elements are tested before any is decoded, so a non-object in last place is reported ahead
  // of an unknown member in the first entry.
  for (const JV& item : *array)
    if (!item.object()) return std::unexpected(shapeError);
  std::vector<Entry> entries;
  for (const JV& item : *array) {
    auto entry = decodeEntry(*item.object(), textName, listName, field);
    if (!entry) return std::unexpected(std::move(entry).error());
    entries.push_back(std::move(*entry));
  }
  return entries;
}

// The list of one kind of entry, replaced by the entries of `value`.
template <typename Item>
Decoded replaceEntries(std::vector<Item>& list, const JV& value, std::string_view field, std::string_view textName,
                       std::string_view listName) {
  // Decoding finishes before the list is touched, so a failure leaves the old entries in place.
  // Clearing makes a later member replace an earlier one: of "issue_required" and "Issue_Required"
  // in one file, the second wins and nothing is merged.
  auto entries = decodeEntries(value, field, textName, listName);
  if (!entries) return std::unexpected(std::move(entries).error());
  list.clear();
  // Aggregate initialization goes by position, so Required, Forbidden and CrossField must each
  // keep their string first and their list second.
  for (auto& entry : *entries) list.push_back(Item{std::move(entry.text), std::move(entry.list)});
  return {};
}

// Collects the rules while the file's members are fed in one at a time. Call member for each of
// them and then finish; until finish succeeds the rules may be incomplete or hold repeated types.
struct Decoder {
  AuthoringRules rules;
  std::string format;

  Decoded member(std::string_view name, const JV& value);
  Decoded finish() const;
};

Decoded Decoder::member(std::string_view name, const JV& value) {
  // Matching uses the lowercased name, but an unknown member is reported with the spelling the
  // file used.
  const std::string lower = text::lowercased(name);
  if (lower == "format") {
    if (!value.string())
      return std::unexpected("json: cannot unmarshal " + JSONV::typeName(value) +
                             " into Go struct field AuthoringRules.format of type string");
    format = *value.string();
  } else if (lower == "description") {
    // The description is checked for being a string or null and then dropped. "source" is accepted
    // with a value of any type and also ignored.
    if (!value.string() && !value.isNull()) return std::unexpected(std::string(kCannot) + "AuthoringRules.description");
  } else if (lower == "source") {
  } else if (lower == "issue_required") {
    return replaceEntries(rules.issueRequired, value, "issue_required", "type", "fields");
  } else if (lower == "forbidden_patterns") {
    return replaceEntries(rules.forbiddenPatterns, value, "forbidden_patterns", "field", "literals");
  } else if (lower == "cross_field_duplicates") {
    return replaceEntries(rules.crossFieldDuplicates, value, "cross_field_duplicates", "field", "depends_on");
  } else if (lower == "research") {
    if (!value.object()) return std::unexpected(std::string(kCannot) + "AuthoringRules.research");
    // A research object lacking one of its members passes here with that part empty, and is then
    // refused by finish as incomplete.
    auto entry = decodeEntry(*value.object(), "symbolic_repository", "artifact_roles", "research");
    if (!entry) return std::unexpected(std::move(entry).error());
    rules.symbolicRepository = std::move(entry->text);
    rules.artifactRoles = std::move(entry->list);
  } else {
    return std::unexpected(unknownField(name));
  }
  return {};
}

Decoded Decoder::finish() const {
  // Tested first, so a file of another format is reported as such and not as incomplete. A file
  // with no format member fails here too, with the empty string shown as its format.
  if (format != AuthoringRules::format)
    return std::unexpected("format " + JSchema::goQuote(format) + ", want " + JSchema::goQuote(AuthoringRules::format));
  // Forbidden patterns and cross-field duplicates may be absent; only these three parts are
  // mandatory.
  if (rules.issueRequired.empty() || rules.symbolicRepository.empty() || rules.artifactRoles.empty())
    return std::unexpected(std::string("incomplete rules"));
  for (std::size_t i = 0; i < rules.issueRequired.size(); ++i) {
    const auto& entry = rules.issueRequired[i];
    bool repeated = false;
    // Repeats are refused because AuthoringRules::required stops at the first entry for a type, so
    // a second would never take effect. With the types "a", "b", "a", the entry at index 2 matches
    // index 0 and fails. The comparison is case-sensitive.
    for (std::size_t j = 0; j < i; ++j) repeated = repeated || rules.issueRequired[j].type == entry.type;
    if (entry.type.empty() || entry.fields.empty() || repeated)
      return std::unexpected("issue_required entry " + JSchema::goQuote(entry.type) + " is empty or repeated");
  }
  return {};
}

}  // namespace

std::expected<AuthoringRules, AuthoringRules::Failure> AuthoringRules::load(const IssueCheckSources& sources) {
  const std::string& path = sources.authoringRules;
  // An unset reader and a reader that returns nothing end in the same "file does not exist"
  // failure.
  const std::optional<std::string> bytes = sources.read ? sources.read(path) : std::nullopt;
  if (!bytes) return std::unexpected(Failure{"open " + path + ": file does not exist"});
  auto fail = [&](std::string text) { return std::unexpected(Failure{path + ": " + text}); };
  auto value = JSONV::decode(*bytes);
  if (!value) return fail(value.error().describe());
  const JObject* object = value->object();
  if (!object)
    return fail("json: cannot unmarshal " + JSONV::typeName(*value) + " into Go value of type issuecheck.AuthoringRules");
  // Members are decoded in the order the object lists them and the first failure ends the load, so
  // one error is reported at a time.
  Decoder decoder;
  for (const auto& member : object->members())
    if (auto decoded = decoder.member(member.key, member.value); !decoded) return fail(std::move(decoded).error());
  if (auto finished = decoder.finish(); !finished) return fail(std::move(finished).error());
  // The explicit move is needed: a member of a local object is not moved implicitly on return and
  // would be copied.
  return std::move(decoder.rules);
}

}  // namespace quv::workflow
